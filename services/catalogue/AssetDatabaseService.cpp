#include "AssetDatabaseService.h"

#include "FileInUse.h"
#include "Global.h"
#include "ImageLoading.h"
#include "MiscServices.h"
#include "ThumbnailTask.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtDebug>

#include <algorithm>

namespace {

const QString kDatabaseFileName = QStringLiteral("database.json");

QString rawWorkingFilePath(const QString& rawPath) {
    return ImageLoading::rawWorkingFilePath(MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/"),
                                            rawPath);
}

void removeFileIfPresent(const QString& path) {
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

AssetDatabaseService::AssetDatabaseService() {
    qRegisterMetaType<AssetData>("AssetData");
    qRegisterMetaType<QList<AssetData>>("QList<AssetData>");
    threadPool = new QThreadPool(this);
    threadPool->setMaxThreadCount(QThread::idealThreadCount() / 2 + 1);
    // Drained with the other worker pools before any service its tasks use is deleted.
    Global::shared()->registerWorkerPool(threadPool);
    loadDatabase();
}

AssetDatabaseService::~AssetDatabaseService() {
    // Queued tasks never start; running ones finish, and their queued results die with this object.
    threadPool->clear();
    threadPool->waitForDone();
}

QString AssetDatabaseService::thumbnailCachePath(const QString& assetId) {
    return MiscServices::vistrelLocation(VT_ImageThumbnails) + assetId + QLatin1Char('.') + QLatin1String(CACHE_FORMAT);
}

QString AssetDatabaseService::getThumbnailCachePath(const QString& assetId) const {
    return thumbnailCachePath(assetId);
}

QString AssetDatabaseService::getDatabaseFilePath() const {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath(kDatabaseFileName);
}

bool AssetDatabaseService::isValidAssetId(const QString& assetId) {
    const QUuid uuid = QUuid::fromString(assetId);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == assetId;
}

void AssetDatabaseService::keepDamagedFileAside(const QString& reason) {
    const QString path = getDatabaseFilePath();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(path, aside)) {
        qWarning().noquote() << "[AssetDB]" << reason << "The file was kept as" << aside;
        return;
    }
    savingBlocked = true;
    qWarning().noquote() << "[AssetDB]" << reason
                         << "The file could not be moved aside; the catalogue will not be saved.";
}

void AssetDatabaseService::loadDatabase() {
    assets.clear();
    pathIndex.clear();
    savingBlocked = false;

    QFile file(getDatabaseFilePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[AssetDB] FATAL: Failed to open database file for reading.";
        qWarning().noquote() << "[AssetDB]   Reason:" << file.errorString();
        file.close();
        keepDamagedFileAside(QStringLiteral("database.json is not readable."));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    if (document.isNull() || !document.isObject()) {
        keepDamagedFileAside(QStringLiteral("database.json holds no catalogue."));
        return;
    }

    const QJsonArray entries = document.object().value(QStringLiteral("assets")).toArray();
    QSet<QString> seenIds;
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        AssetData asset;
        if (object.contains(QStringLiteral("id")))
            asset.id = object.value(QStringLiteral("id")).toString();
        if (object.contains(QStringLiteral("path")))
            asset.path = object.value(QStringLiteral("path")).toString();
        if (object.contains(QStringLiteral("lastModified")))
            asset.lastModified =
                QDateTime::fromString(object.value(QStringLiteral("lastModified")).toString(), Qt::ISODate);
        if (asset.id.isEmpty() || asset.path.isEmpty())
            continue;
        // The id names the thumbnail file: only the catalogue's own form, and each id once.
        if (!isValidAssetId(asset.id) || seenIds.contains(asset.id)) {
            qWarning().noquote() << "[AssetDB] Dropped a catalogue entry with an invalid or repeated id.";
            continue;
        }
        seenIds.insert(asset.id);
        assets.append(asset);
        pathIndex.insert(asset.path, int(assets.size()) - 1);
    }
}

void AssetDatabaseService::saveDatabase() {
    if (savingBlocked) {
        qWarning().noquote() << "[AssetDB] Not saving: the damaged database.json is still in place.";
        return;
    }
    QJsonArray entries;
    for (const AssetData& asset : std::as_const(assets)) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), asset.id);
        object.insert(QStringLiteral("path"), asset.path);
        object.insert(QStringLiteral("lastModified"), asset.lastModified.toString(Qt::ISODate));
        entries.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("assets"), entries);

    // The new catalogue replaces the old one only once it is whole: a crash mid-save keeps the previous file.
    QSaveFile file(getDatabaseFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "[AssetDB] Failed to open database.json for writing.";
        return;
    }
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "[AssetDB] Failed to write database.json:" << file.errorString();
        file.cancelWriting();
    }
}

void AssetDatabaseService::rebuildPathIndex() {
    pathIndex.clear();
    for (int i = 0; i < assets.size(); ++i)
        pathIndex.insert(assets.at(i).path, i);
}

void AssetDatabaseService::startBatch(const QUuid& batchId, const QList<AssetData>& batchAssets, bool isUserInitiated) {
    {
        QMutexLocker lock(&batchMutex);
        AssetBatch batch;
        for (const AssetData& asset : batchAssets) {
            batch.pendingIds.insert(asset.id);
            batchOfAsset.insert(asset.id, batchId);
        }
        batches.insert(batchId, batch);
    }
    for (const AssetData& asset : batchAssets) {
        emit assetAdded(asset, isUserInitiated);
        auto* task = new ThumbnailTask(asset);
        connect(task, &ThumbnailTask::resultReady, this, &AssetDatabaseService::onThumbnailReady);
        connect(task, &ThumbnailTask::loadFailed, this, &AssetDatabaseService::onThumbnailFailed);
        threadPool->start(task, 0);
    }
}

void AssetDatabaseService::initializeAndLoad() {
    QList<AssetData> missingAssets;
    for (AssetData& asset : assets) {
        asset.missing = QFileInfo::exists(asset.path) ? 0 : 1;
        if (asset.missing)
            missingAssets.append(asset);
    }
    const QUuid batchId = QUuid::createUuid();
    if (assets.isEmpty())
        emit batchCompleted(batchId, {}, {});
    else
        startBatch(batchId, assets, false);
    if (!missingAssets.isEmpty())
        emit assetsNotFoundOnStartup(missingAssets);
}

void AssetDatabaseService::addUrls(const QList<QUrl>& urls) {
    const QList<QString> extensions = imageServices.getSupportedExtensions(true, true);
    QStringList nameFilters;
    for (const QString& extension : extensions)
        nameFilters.append(QStringLiteral("*.") + extension);

    QList<QString> paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isDir()) {
            QDirIterator it(path, nameFilters, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths.append(it.next());
        } else if (info.isFile() && extensions.contains(info.suffix().toLower())) {
            paths.append(path);
        }
    }
    addFilePaths(paths);
}

void AssetDatabaseService::addFilePaths(const QList<QString>& paths) {
    if (paths.isEmpty())
        return;
    QList<AssetData> added;
    for (const QString& path : paths) {
        if (pathIndex.contains(path))
            continue;
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        asset.lastModified = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
        assets.append(asset);
        pathIndex.insert(path, int(assets.size()) - 1);
        added.append(asset);
    }
    if (added.isEmpty())
        return;
    startBatch(QUuid::createUuid(), added, true);
    saveDatabase();
}

void AssetDatabaseService::onThumbnailReady(QString assetId, QImage thumbnail) {
    // An asset removed while its task ran had its thumbnail deleted before the task wrote it; nothing will
    // ever read that file again.
    const bool catalogued =
        std::any_of(assets.cbegin(), assets.cend(), [&](const AssetData& asset) { return asset.id == assetId; });
    if (!catalogued)
        removeFileIfPresent(thumbnailCachePath(assetId));
    emit assetUpdated(assetId, QPixmap::fromImage(thumbnail));
    handleTaskCompletion(assetId, true);
}

void AssetDatabaseService::onThumbnailFailed(QString assetId) {
    handleTaskCompletion(assetId, false);
}

void AssetDatabaseService::handleTaskCompletion(const QString& assetId, bool succeeded) {
    QMutexLocker lock(&batchMutex);
    const auto entry = batchOfAsset.constFind(assetId);
    if (entry == batchOfAsset.constEnd())
        return;
    const QUuid batchId = entry.value();
    batchOfAsset.erase(entry);
    const auto found = batches.find(batchId);
    if (found == batches.end())
        return;
    AssetBatch& batch = found.value();
    batch.pendingIds.remove(assetId);
    for (const AssetData& asset : std::as_const(assets)) {
        if (asset.id == assetId) {
            (succeeded ? batch.succeeded : batch.failed).append(asset);
            break;
        }
    }
    if (!batch.pendingIds.isEmpty())
        return;
    const QList<AssetData> succeededCopy = batch.succeeded;
    const QList<AssetData> failedCopy = batch.failed;
    // Removed before the signal: a receiver that adds files again must not find this batch half gone.
    batches.erase(found);
    lock.unlock();
    emit batchCompleted(batchId, succeededCopy, failedCopy);
}

void AssetDatabaseService::removeAsset(const QString& assetId) {
    int position = -1;
    for (int i = 0; i < assets.size(); ++i) {
        if (assets.at(i).id == assetId) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return;
    const AssetData asset = assets.takeAt(position);
    // A load or an export may be developing or reading the RAW working file right now: it goes when they are done.
    if (imageServices.isRawType(asset.path))
        FileInUse::removeWhenUnused(rawWorkingFilePath(asset.path));
    removeFileIfPresent(thumbnailCachePath(asset.id));
    rebuildPathIndex();
    saveDatabase();
    emit assetRemoved(assetId);
}

void AssetDatabaseService::removeAllAssets() {
    if (assets.isEmpty())
        return;
    // Only what belongs to the catalogue: its thumbnails and the working files of its RAW images. The rest of
    // the cache (profiles, export temporaries, files being developed) is in use by other work.
    QDir thumbnails(MiscServices::vistrelLocation(VT_ImageThumbnails));
    for (const QString& name : thumbnails.entryList(QDir::Files | QDir::Hidden | QDir::System))
        thumbnails.remove(name);
    for (const AssetData& asset : std::as_const(assets))
        if (imageServices.isRawType(asset.path))
            FileInUse::removeWhenUnused(rawWorkingFilePath(asset.path));
    assets.clear();
    pathIndex.clear();
    saveDatabase();
    emit allAssetsCleared();
}
