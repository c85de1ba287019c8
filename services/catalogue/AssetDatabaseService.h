#pragma once

#include "AssetBatch.h"
#include "AssetData.h"
#include "CatalogueCapacity.h"
#include "ImageServicesWrapper.h"
#include "KeptAside.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

class CatalogueWriter;
class LeftoverCleaner;
class QThreadPool;

// The catalogue of image files the user has added: kept in database.json, one cached JPEG thumbnail per asset
// made on a private pool, every change announced by a signal and saved at once. Lives on the GUI thread; the
// constructor loads the catalogue but starts no work until initializeAndLoad().
//
// The saves after changes, and the removal of the files of removed assets, run on a writer thread of their own, so
// that a catalogue of thousands never holds up the window: a change costs the window its bookkeeping in memory,
// whatever the disk does. A save that fails leaves the catalogue in memory as it is; it is logged, announced with
// saveFailed(), and the next change saves the whole catalogue again.
class AssetDatabaseService : public QObject {
    Q_OBJECT
public:
    // The image format (and file extension) of the thumbnail cache.
    static constexpr const char* CACHE_FORMAT = "JPG";

    // The catalogue grows to the limits given; by default the ones every start reads back.
    explicit AssetDatabaseService(const CatalogueCapacity& limits = CatalogueCapacity());
    ~AssetDatabaseService() override;
    AssetDatabaseService(const AssetDatabaseService&) = delete;
    AssetDatabaseService& operator=(const AssetDatabaseService&) = delete;

    void loadDatabase();
    void initializeAndLoad();
    void addUrls(const QList<QUrl>& urls);
    void addFilePaths(const QList<QString>& paths);
    // Writes database.json now, and returns once it is written (or failed).
    void saveDatabase();
    void removeAsset(const QString& assetId);
    // Removes every asset of these ids with one save, and announces them with one assetsRemoved(); unknown ids are
    // passed over.
    void removeAssets(const QList<QString>& assetIds);
    void removeAllAssets();
    // Returns once every save and file removal asked for so far is done (what a killed run left included).
    void waitForWrites();

    // The thumbnails wanted now (the rows on view and a margin around them), nearest first. Replaces the wishes of an
    // earlier call that have not started; each is read from the cache, or made again where the file has changed,
    // and comes as assetUpdated (or thumbnailFailed). Ahead of the thumbnails of an addition.
    void requestThumbnails(const QList<QString>& assetIds);
    // Looks at the file of an asset now (the user chose it): a file changed since its thumbnail was made gets a new
    // one. The thumbnail comes as assetUpdated, either way.
    void refreshThumbnail(const QString& assetId);

    QString getThumbnailCachePath(const QString& assetId) const;
    QString getDatabaseFilePath() const;

    // What the last load did with a database.json it could not take as it was: the window tells the user once.
    const KeptAside::Notice& keptFileNotice() const { return notice; }

    // Why the last thumbnail load of the asset failed, in a sentence; empty when it did not fail or nothing is known.
    QString failureReason(const QString& assetId) const;

    // True while an addition's thumbnails are still being made: its end reports the files it could not take.
    bool addingFiles();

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
    // The assets removeAssets() took out, in catalogue order.
    void assetsRemoved(QList<QString> assetIds);
    // A save of database.json failed; the catalogue in memory is unchanged, and the next change saves it again.
    void saveFailed();
    // A thumbnail asked for with requestThumbnails() could not be had: the file cannot be read, and no thumbnail of
    // it is cached. (A thumbnail of an addition that fails is reported with its batch.)
    void thumbnailFailed(QString assetId);
    // Files of an added folder, or added alone, that the program cannot name (a name that is not UTF-8, a path too
    // long), or for which the catalogue has no room left: their paths as shown and why, in order. They are not added.
    void filesNotAdded(QStringList shownPaths, QStringList reasons);

private slots:
    void onThumbnailReady(QString assetId, QImage thumbnail);
    void onThumbnailFailed(QString assetId);
    void onDatabaseSaved(bool succeeded, const QString& error);
    void onFileChanged(QString assetId, qint64 size, QDateTime modified);

private:
    // Registers the batch, then announces each asset and starts its thumbnail task. The batch is complete in
    // the tables before the first task starts, so no result can finish it early. While the start-up is still being
    // announced, the batch is held until it has been: its rows come after the catalogue's, as they stand in it.
    void startBatch(const QUuid& batchId, const QList<AssetData>& batchAssets, bool isUserInitiated);
    // Announces a registered batch's assets and starts their tasks; one removed while the batch was held is done.
    void announceBatch(const QList<AssetData>& batchAssets, bool isUserInitiated);
    void startTask(const AssetData& asset, int priority);
    // Starts the wanted thumbnails while fewer than the pool's threads run.
    void startWantedTasks();
    // Announces the catalogue at start-up, some at a time, so that the window keeps answering.
    void announceStartupAssets();
    void handleTaskCompletion(const QString& assetId, bool succeeded);
    // Hands the catalogue to the writer thread.
    void scheduleSave();
    // Takes the assets of these ids out of the catalogue, their files with them; the ids it took, in catalogue order.
    QList<QString> takeAssets(const QList<QString>& assetIds);
    void rebuildPathIndex();
    // Moves an unusable database.json out of the way, so that the next save cannot overwrite it.
    void keepFileAside(const QString& reason);
    // Removes, off this thread, what a killed run left: the staged files of the kept files, and, when the catalogue
    // was read from its file (whole or repaired), the cached thumbnails of photographs it does not hold. Called once
    // the catalogue's load is complete.
    void removeLeftovers(bool catalogueKnown);

    QThreadPool* threadPool = nullptr;
    QList<AssetData> assets;
    QHash<QString, int> pathIndex;
    // Asset id to position in assets; rebuilt with pathIndex.
    QHash<QString, int> idIndex;
    // Asset id to why its last thumbnail load failed.
    QHash<QString, QString> failureReasons;
    QMutex batchMutex;
    QHash<QString, QUuid> batchOfAsset;
    QHash<QUuid, AssetBatch> batches;
    ImageServicesWrapper imageServices;
    CatalogueWriter* writer = nullptr;
    // The thumbnails wanted and not started: those chosen by the user first, then those on view.
    QList<QString> refreshWanted;
    QList<QString> viewWanted;
    // The ids whose wanted thumbnail is being read or made.
    QSet<QString> wantedRunning;
    // The start-up: the catalogue as it was, how far it has been announced, the missing files found so far.
    QList<AssetData> startupAssets;
    qsizetype startupAnnounced = 0;
    QList<AssetData> startupMissing;
    // Additions made while the start-up was being announced, in order.
    struct HeldBatch {
        QList<AssetData> assets;
        bool isUserInitiated = false;
    };
    QList<HeldBatch> heldBatches;
    QUuid startupBatchId;
    bool recordSavePosted = false;
    // Set when a damaged database.json could not be moved aside: saving would destroy it.
    bool savingBlocked = false;
    KeptAside::Notice notice;
    // What the catalogue holds against what a start reads back (database.json larger than that is kept aside).
    CatalogueCapacity capacity;
    LeftoverCleaner* leftovers = nullptr;
    // Set by the last load when the catalogue came from its file, whole or repaired.
    bool catalogueRead = false;
};
