#pragma once

#include "AssetBatch.h"
#include "AssetData.h"
#include "ImageServicesWrapper.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <QUuid>

class QThreadPool;

// The catalogue of image files the user has added: kept in database.json, one cached JPEG thumbnail per asset
// made on a private pool, every change announced by a signal and saved at once. Lives on the GUI thread; the
// constructor loads the catalogue but starts no work until initializeAndLoad().
class AssetDatabaseService : public QObject {
    Q_OBJECT
public:
    // The image format (and file extension) of the thumbnail cache.
    static constexpr const char* CACHE_FORMAT = "JPG";

    AssetDatabaseService();
    ~AssetDatabaseService() override;
    AssetDatabaseService(const AssetDatabaseService&) = delete;
    AssetDatabaseService& operator=(const AssetDatabaseService&) = delete;

    void loadDatabase();
    void initializeAndLoad();
    void addUrls(const QList<QUrl>& urls);
    void addFilePaths(const QList<QString>& paths);
    void saveDatabase();
    void removeAsset(const QString& assetId);
    void removeAllAssets();

    QString getThumbnailCachePath(const QString& assetId) const;
    QString getDatabaseFilePath() const;

    // The catalogue in its order.
    const QList<AssetData>& getAssets() const { return assets; }

    // The thumbnail file of an asset id; usable from any thread.
    static QString thumbnailCachePath(const QString& assetId);
    // True for the only form of id the catalogue makes: a UUID in lower case without braces. Ids read from
    // database.json become file names, so nothing else is accepted.
    static bool isValidAssetId(const QString& assetId);

signals:
    void assetAdded(AssetData assetData, bool isUserInitiated);
    void assetUpdated(QString assetId, QPixmap thumbnail);
    void assetRemoved(QString assetId);
    void allAssetsCleared();
    void batchCompleted(QUuid batchId, QList<AssetData> successfulAssets, QList<AssetData> failedAssets);
    void assetsNotFoundOnStartup(QList<AssetData> missingAssets);

private slots:
    void onThumbnailReady(QString assetId, QImage thumbnail);
    void onThumbnailFailed(QString assetId);

private:
    // Registers the batch, then announces each asset and starts its thumbnail task. The batch is complete in
    // the tables before the first task starts, so no result can finish it early.
    void startBatch(const QUuid& batchId, const QList<AssetData>& batchAssets, bool isUserInitiated);
    void handleTaskCompletion(const QString& assetId, bool succeeded);
    void rebuildPathIndex();
    // Moves an unusable database.json out of the way, so that the next save cannot overwrite it.
    void keepDamagedFileAside(const QString& reason);

    QThreadPool* threadPool = nullptr;
    QList<AssetData> assets;
    QHash<QString, int> pathIndex;
    QMutex batchMutex;
    QHash<QString, QUuid> batchOfAsset;
    QHash<QUuid, AssetBatch> batches;
    ImageServicesWrapper imageServices;
    // Set when a damaged database.json could not be moved aside: saving would destroy it.
    bool savingBlocked = false;
};
