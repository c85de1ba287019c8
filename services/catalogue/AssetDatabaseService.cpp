#include "AssetDatabaseService.h"

#include "CatalogueCapacity.h"
#include "CatalogueReader.h"
#include "CatalogueWriter.h"
#include "FolderWalk.h"
#include "Global.h"
#include "ImageLoading.h"
#include "KeptAside.h"
#include "LeftoverCleaner.h"
#include "MiscServices.h"
#include "RegularFile.h"
#include "ThumbnailTask.h"
#include "writing/FileInUse.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtDebug>

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace {

const QString kDatabaseFileName = QStringLiteral("database.json");

// How long one turn of the event loop announces catalogued assets at start-up: a catalogue of 100,000 goes out in a
// few dozen turns, and the window answers between them.
constexpr qint64 kAnnounceMilliseconds = 30;
// How long changed records wait to be saved: the thumbnails on view come in a burst, and go with one save.
constexpr int kRecordSaveDelayMilliseconds = 500;

QString rawWorkingFolder() {
    return MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/");
}

QString thumbnailFileIn(const QString& folder, const QString& assetId) {
    return folder + assetId + QLatin1Char('.') + QLatin1String(AssetDatabaseService::CACHE_FORMAT);
}

void removeFileIfPresent(const QString& path) {
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

AssetDatabaseService::AssetDatabaseService(const CatalogueCapacity& limits)
    : capacity(limits) {
    qRegisterMetaType<AssetData>("AssetData");
    qRegisterMetaType<QList<AssetData>>("QList<AssetData>");
    threadPool = new QThreadPool(this);
    threadPool->setMaxThreadCount(QThread::idealThreadCount() / 2 + 1);
    // Drained with the other worker pools before any service its tasks use is deleted.
    Global::shared()->registerWorkerPool(threadPool);
    // Not drained that way: a save that waits is a change the user made, and must reach the disk.
    writer = new CatalogueWriter(getDatabaseFilePath(), this);
    connect(writer, &CatalogueWriter::saved, this, &AssetDatabaseService::onDatabaseSaved);
    leftovers = new LeftoverCleaner(this);
    loadDatabase();
}

AssetDatabaseService::~AssetDatabaseService() {
    // Queued tasks never start; running ones finish, and their queued results die with this object.
    threadPool->clear();
    threadPool->waitForDone();
    // The last change reaches the disk; its report has no one left to tell.
    writer->waitForDone();
}

void AssetDatabaseService::waitForWrites() {
    writer->waitForDone();
    leftovers->waitForDone();
}

QString AssetDatabaseService::thumbnailCachePath(const QString& assetId) {
    return thumbnailFileIn(MiscServices::vistrelLocation(VT_ImageThumbnails), assetId);
}

QString AssetDatabaseService::getThumbnailCachePath(const QString& assetId) const {
    return thumbnailCachePath(assetId);
}

QString AssetDatabaseService::getDatabaseFilePath() const {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath(kDatabaseFileName);
}

bool AssetDatabaseService::isValidAssetId(const QString& assetId) {
    // What QUuid::toString(QUuid::WithoutBraces) writes for a UUID that is not null, checked character by character:
    // every id of the catalogue is checked at each start, and a parse and a rewrite each cost far more.
    if (assetId.size() != 36)
        return false;
    bool allZero = true;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = assetId.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) {
            allZero = allZero && c == u'0';
        } else {
            return false;
        }
    }
    return !allZero;
}

void AssetDatabaseService::keepFileAside(const QString& reason) {
    const QString path = getDatabaseFilePath();
    const QString aside = KeptAside::moveAside(path);
    if (!aside.isEmpty()) {
        qWarning().noquote() << "[AssetDB]" << reason << "The file was kept as" << aside;
        notice = {KeptAside::Notice::Outcome::Replaced, aside, reason};
        return;
    }
    savingBlocked = true;
    notice = {KeptAside::Notice::Outcome::LeftInPlace, path, reason};
    qWarning().noquote() << "[AssetDB]" << reason
                         << "The file could not be moved aside; the catalogue will not be saved.";
}

void AssetDatabaseService::loadDatabase() {
    // Once the catalogue is known, whatever the file gave, so are the leftovers of a killed run.
    catalogueRead = false;
    const auto removeLeftoversAfterwards = qScopeGuard([this] { removeLeftovers(catalogueRead); });
    // A save still on its way must not land after the file was read (or moved aside).
    writer->waitForDone();
    assets.clear();
    pathIndex.clear();
    idIndex.clear();
    failureReasons.clear();
    capacity.reset({});
    savingBlocked = false;
    notice = KeptAside::Notice();

    RegularFile file(getDatabaseFilePath(), CatalogueCapacity::maxDatabaseBytes);
    if (file.status() == RegularFile::Status::Absent)
        return;
    const QByteArray bytes = file.readAll();
    if (bytes.isNull()) {
        qWarning().noquote() << "[AssetDB] FATAL: Failed to open database file for reading.";
        qWarning().noquote() << "[AssetDB]   Reason:" << file.reason();
        keepFileAside(QStringLiteral("database.json is not readable: %1.").arg(file.reason()));
        return;
    }
    CatalogueReader::Result read = CatalogueReader::read(bytes, capacity.assetLimit());
    if (read.outcome == CatalogueReader::Outcome::NoCatalogue) {
        keepFileAside(QStringLiteral("database.json holds no catalogue."));
        return;
    }
    if (read.outcome == CatalogueReader::Outcome::AssetsNotAList) {
        keepFileAside(QStringLiteral("The \"assets\" of database.json is not a list."));
        return;
    }

    // Every entry that names a file is kept. The id names the entry's thumbnail file, so it must be the catalogue's
    // own form and each id must be used once: the ids that already are keep their entries (and their thumbnails);
    // a UUID spelt another way (capitals, braces) is written the catalogue's way when that id is free, and every
    // other entry gets a fresh id, its thumbnail then being made again.
    int repaired = 0;
    const int dropped = int(read.leftOut);
    QSet<QString> takenIds;
    takenIds.reserve(qsizetype(read.entries.size()));
    for (const CatalogueReader::Entry& entry : read.entries)
        if (isValidAssetId(entry.id))
            takenIds.insert(entry.id);
    assets.reserve(qsizetype(read.entries.size()));
    pathIndex.reserve(qsizetype(read.entries.size()));
    idIndex.reserve(qsizetype(read.entries.size()));
    for (CatalogueReader::Entry& entry : read.entries) {
        AssetData asset;
        asset.path = std::move(entry.path);
        asset.id = std::move(entry.id);
        // idIndex holds the ids used so far.
        if (!isValidAssetId(asset.id) || idIndex.contains(asset.id)) {
            const QUuid spelt = QUuid::fromString(asset.id);
            asset.id = spelt.isNull() ? QString() : spelt.toString(QUuid::WithoutBraces);
            if (asset.id.isEmpty() || takenIds.contains(asset.id) || idIndex.contains(asset.id))
                asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // A file under the new name is no thumbnail of this entry's photograph.
            removeFileIfPresent(thumbnailCachePath(asset.id));
            ++repaired;
        }
        asset.lastModified = entry.lastModified;
        asset.fileSize = entry.fileSize;
        pathIndex.insert(asset.path, int(assets.size()));
        idIndex.insert(asset.id, int(assets.size()));
        assets.append(std::move(asset));
    }
    read = {};
    capacity.reset(assets);
    if (repaired == 0 && dropped == 0) {
        catalogueRead = true;
        return;
    }

    // The file as it was goes aside before anything is written over it; then the catalogue as repaired takes its
    // place, so that the next start finds what this one shows.
    const QString reason = QStringLiteral("database.json held %1 damaged entries: %2 repaired, %3 left out.")
                               .arg(repaired + dropped)
                               .arg(repaired)
                               .arg(dropped);
    const QString aside = KeptAside::copyAside(getDatabaseFilePath(), bytes);
    if (aside.isEmpty()) {
        savingBlocked = true;
        notice = {KeptAside::Notice::Outcome::LeftInPlace, getDatabaseFilePath(), reason};
        qWarning().noquote() << "[AssetDB]" << reason
                             << "No copy of the file could be kept; the catalogue will not be saved.";
        return;
    }
    notice = {KeptAside::Notice::Outcome::Repaired, aside, reason};
    qWarning().noquote() << "[AssetDB]" << reason << "The file as it was is kept as" << aside;
    saveDatabase();
    catalogueRead = true;
}

void AssetDatabaseService::removeLeftovers(bool catalogueKnown) {
    // Without a catalogue read from its file, the cached thumbnails may be those of one the user restores.
    std::optional<QStringList> catalogued;
    if (catalogueKnown) {
        catalogued.emplace();
        catalogued->reserve(assets.size());
        for (const AssetData& asset : std::as_const(assets))
            catalogued->append(asset.id);
    }
    leftovers->start(MiscServices::vistrelLocation(VT_Config), MiscServices::vistrelLocation(VT_ImageThumbnails),
                     catalogued);
}

void AssetDatabaseService::saveDatabase() {
    if (savingBlocked) {
        qWarning().noquote() << "[AssetDB] Not saving: the damaged database.json is still in place.";
        return;
    }
    // Written here, after every save the writer still has: an older catalogue never lands after this one.
    writer->waitForDone();
    QString error;
    const bool written = CatalogueWriter::writeDatabase(getDatabaseFilePath(), assets, &error);
    onDatabaseSaved(written, error);
}

void AssetDatabaseService::scheduleSave() {
    if (savingBlocked) {
        qWarning().noquote() << "[AssetDB] Not saving: the damaged database.json is still in place.";
        return;
    }
    writer->save(assets);
}

void AssetDatabaseService::onDatabaseSaved(bool succeeded, const QString& error) {
    if (succeeded)
        return;
    // The new catalogue did not replace the old one: the old file is whole, and this session's changes are
    // still in memory, to be saved with the next change.
    qWarning().noquote() << "[AssetDB] Failed to open database.json for writing.";
    qWarning().noquote() << "[AssetDB]   Reason:" << error;
    emit saveFailed();
}

void AssetDatabaseService::rebuildPathIndex() {
    pathIndex.clear();
    idIndex.clear();
    for (int i = 0; i < assets.size(); ++i) {
        pathIndex.insert(assets.at(i).path, i);
        idIndex.insert(assets.at(i).id, i);
    }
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
    if (!startupAssets.isEmpty()) {
        heldBatches.append({batchAssets, isUserInitiated});
        return;
    }
    announceBatch(batchAssets, isUserInitiated);
}

void AssetDatabaseService::announceBatch(const QList<AssetData>& batchAssets, bool isUserInitiated) {
    for (const AssetData& asset : batchAssets) {
        if (!idIndex.contains(asset.id)) {
            handleTaskCompletion(asset.id, false); // removed while held: left out of the batch, as a running one is
            continue;
        }
        emit assetAdded(asset, isUserInitiated);
        startTask(asset, 0);
    }
}

void AssetDatabaseService::startTask(const AssetData& asset, int priority) {
    auto* task = new ThumbnailTask(asset);
    connect(task, &ThumbnailTask::resultReady, this, &AssetDatabaseService::onThumbnailReady);
    connect(task, &ThumbnailTask::failureExplained, this,
            [this](const QString& id, const QString& reason) { failureReasons.insert(id, reason); });
    connect(task, &ThumbnailTask::loadFailed, this, &AssetDatabaseService::onThumbnailFailed);
    connect(task, &ThumbnailTask::fileChanged, this, &AssetDatabaseService::onFileChanged);
    threadPool->start(task, priority);
}

// At start-up nothing is decoded: the strip asks for the thumbnails of the rows it shows (requestThumbnails), and
// the others stay in the cache's files until they come into view. The start-up batch holds no thumbnail, and ends
// once every asset has been announced.
void AssetDatabaseService::initializeAndLoad() {
    startupBatchId = QUuid::createUuid();
    if (assets.isEmpty()) {
        emit batchCompleted(startupBatchId, {}, {});
        return;
    }
    startupAssets = assets;
    startupAnnounced = 0;
    startupMissing.clear();
    announceStartupAssets();
}

void AssetDatabaseService::announceStartupAssets() {
    QElapsedTimer turn;
    turn.start();
    while (startupAnnounced < startupAssets.size()) {
        AssetData asset = startupAssets.at(startupAnnounced++);
        const int position = idIndex.value(asset.id, -1);
        if (position < 0)
            continue; // removed since the start
        asset.missing = QFileInfo::exists(asset.path) ? 0 : 1;
        assets[position].missing = asset.missing;
        if (asset.missing)
            startupMissing.append(asset);
        emit assetAdded(asset, false);
        if ((startupAnnounced & 255) == 0 && startupAnnounced < startupAssets.size() &&
            turn.elapsed() >= kAnnounceMilliseconds) {
            QTimer::singleShot(0, this, &AssetDatabaseService::announceStartupAssets);
            return;
        }
    }
    startupAssets.clear();
    QList<AssetData> missing = std::exchange(startupMissing, {});
    // Found missing, then removed (Clear all) while the rest was announced: no longer the catalogue's to report.
    missing.removeIf([this](const AssetData& asset) { return !idIndex.contains(asset.id); });
    if (!missing.isEmpty())
        emit assetsNotFoundOnStartup(missing);
    emit batchCompleted(startupBatchId, {}, {});
    for (const HeldBatch& held : std::exchange(heldBatches, {}))
        announceBatch(held.assets, held.isUserInitiated);
}

void AssetDatabaseService::requestThumbnails(const QList<QString>& assetIds) {
    viewWanted = assetIds;
    startWantedTasks();
}

void AssetDatabaseService::refreshThumbnail(const QString& assetId) {
    if (!idIndex.contains(assetId))
        return;
    refreshWanted.removeAll(assetId);
    refreshWanted.prepend(assetId);
    startWantedTasks();
}

void AssetDatabaseService::startWantedTasks() {
    // A few at a time, ahead of an addition's: what is on view now comes first, and wishes the user has scrolled
    // past are replaced before they cost anything.
    const int running = threadPool->maxThreadCount();
    while (wantedRunning.size() < running && (!refreshWanted.isEmpty() || !viewWanted.isEmpty())) {
        const QString id = !refreshWanted.isEmpty() ? refreshWanted.takeFirst() : viewWanted.takeFirst();
        const int position = idIndex.value(id, -1);
        if (position < 0 || wantedRunning.contains(id))
            continue;
        wantedRunning.insert(id);
        startTask(assets.at(position), 1);
    }
}

void AssetDatabaseService::onFileChanged(QString assetId, qint64 size, QDateTime modified) {
    const int position = idIndex.value(assetId, -1);
    if (position < 0)
        return;
    AssetData& asset = assets[position];
    if (asset.fileSize == size && asset.lastModified == modified)
        return;
    asset.fileSize = size;
    asset.lastModified = modified.toUTC();
    if (recordSavePosted)
        return;
    recordSavePosted = true;
    QTimer::singleShot(kRecordSaveDelayMilliseconds, this, [this] {
        recordSavePosted = false;
        scheduleSave();
    });
}

void AssetDatabaseService::addUrls(const QList<QUrl>& urls) {
    const QList<QString> extensions = imageServices.getSupportedExtensions(true, true);

    QList<QString> paths;
    QList<FolderWalk::Unnamed> unnamed;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // The path's bytes as the file system holds them: a name that is not UTF-8 text comes percent-encoded.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        const QString path = url.toLocalFile();
        if (path.isEmpty() || bytes.isEmpty())
            continue;
        struct stat status {};
        if (const QString why = FolderWalk::unnamedReason(bytes); !why.isEmpty()) {
            if (::stat(bytes.constData(), &status) == 0 || errno == ENAMETOOLONG)
                if (S_ISDIR(status.st_mode) || extensions.contains(FolderWalk::suffixOf(bytes)))
                    unnamed.append({QString::fromUtf8(bytes), why});
            continue;
        }
        const QFileInfo info(path);
        if (info.isDir()) {
            // The walk lists links by their own names; one to a pipe, a device or a folder named like an image is
            // refused by addFilePaths. Files it cannot name are reported, not left out without a word.
            FolderWalk::Result found = FolderWalk::walk(path, extensions);
            paths.append(found.paths);
            unnamed.append(found.unnamed);
        } else if (info.exists() && extensions.contains(info.suffix().toLower())) {
            paths.append(path);
        }
    }
    if (!unnamed.isEmpty()) {
        QStringList names;
        QStringList reasons;
        for (const FolderWalk::Unnamed& file : std::as_const(unnamed)) {
            qWarning().noquote() << "[AssetDB] Not added:" << file.shownPath << "-" << file.reason;
            names.append(file.shownPath);
            reasons.append(file.reason);
        }
        emit filesNotAdded(names, reasons);
    }
    addFilePaths(paths);
}

void AssetDatabaseService::addFilePaths(const QList<QString>& paths) {
    if (paths.isEmpty())
        return;
    QList<AssetData> added;
    QStringList refused;
    for (const QString& path : paths) {
        if (pathIndex.contains(path))
            continue;
        // Only regular files are images: reading a pipe or a device never ends. A file that is not there at all is
        // still added, and reported with the batch's failures.
        if (const QString why = RegularFile::notRegular(path); !why.isEmpty()) {
            qWarning().noquote() << "[AssetDB] Not added:" << path << "-" << why;
            continue;
        }
        // A catalogue past its bounds would not be read back by the next start: what does not fit is not added.
        if (!capacity.take(path)) {
            refused.append(path);
            continue;
        }
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        const QFileInfo file(path);
        // In UTC: database.json then holds times that are read back without the time zone's rules (a local time
        // costs some microseconds to read, and a catalogue holds 100,000 of them).
        asset.lastModified = file.fileTime(QFileDevice::FileModificationTime).toUTC();
        asset.fileSize = file.exists() ? file.size() : -1;
        assets.append(asset);
        pathIndex.insert(path, int(assets.size()) - 1);
        idIndex.insert(asset.id, int(assets.size()) - 1);
        added.append(asset);
    }
    if (!refused.isEmpty()) {
        qWarning().noquote() << "[AssetDB] Not added:" << refused.size() << "files; the catalogue holds"
                             << assets.size() << "photographs, as many as it may.";
        emit filesNotAdded(refused, QStringList(refused.size(), capacity.refusal()));
    }
    if (added.isEmpty())
        return;
    startBatch(QUuid::createUuid(), added, true);
    scheduleSave();
}

void AssetDatabaseService::onThumbnailReady(QString assetId, QImage thumbnail) {
    // An asset removed while its task ran had its thumbnail deleted before the task wrote it; nothing will
    // ever read that file again.
    if (!idIndex.contains(assetId))
        removeFileIfPresent(thumbnailCachePath(assetId));
    failureReasons.remove(assetId);
    const bool wanted = wantedRunning.remove(assetId);
    emit assetUpdated(assetId, QPixmap::fromImage(thumbnail));
    handleTaskCompletion(assetId, true);
    if (wanted)
        startWantedTasks();
}

void AssetDatabaseService::onThumbnailFailed(QString assetId) {
    // Every file that cannot be opened is named in the log, with why.
    const int position = idIndex.value(assetId, -1);
    if (position >= 0)
        qWarning().noquote() << "[AssetDB] Cannot open" << assets.at(position).path << "-"
                             << failureReasons.value(assetId, QStringLiteral("no reason given"));
    const bool wanted = wantedRunning.remove(assetId);
    bool inBatch = false;
    {
        QMutexLocker lock(&batchMutex);
        inBatch = batchOfAsset.contains(assetId);
    }
    if (!inBatch && idIndex.contains(assetId))
        emit thumbnailFailed(assetId);
    handleTaskCompletion(assetId, false);
    if (wanted)
        startWantedTasks();
}

bool AssetDatabaseService::addingFiles() {
    QMutexLocker lock(&batchMutex);
    return !batches.isEmpty();
}

QString AssetDatabaseService::failureReason(const QString& assetId) const {
    return failureReasons.value(assetId);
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
    const int position = idIndex.value(assetId, -1);
    if (position >= 0)
        (succeeded ? batch.succeeded : batch.failed).append(assets.at(position));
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
    // A copy: the id given may be the one in the catalogue's own list, which the removal replaces.
    const QString id = assetId;
    if (takeAssets({id}).isEmpty())
        return;
    emit assetRemoved(id);
}

void AssetDatabaseService::removeAssets(const QList<QString>& assetIds) {
    const QList<QString> removed = takeAssets(assetIds);
    if (!removed.isEmpty())
        emit assetsRemoved(removed);
}

QList<QString> AssetDatabaseService::takeAssets(const QList<QString>& assetIds) {
    QSet<QString> doomed;
    for (const QString& id : assetIds)
        if (idIndex.contains(id))
            doomed.insert(id);
    if (doomed.isEmpty())
        return {};
    QList<QString> removed;
    QStringList files;
    QList<AssetData> kept;
    kept.reserve(assets.size() - doomed.size());
    const QString rawFolder = rawWorkingFolder();
    const QString thumbnailFolder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    for (const AssetData& asset : std::as_const(assets)) {
        if (!doomed.contains(asset.id)) {
            kept.append(asset);
            continue;
        }
        removed.append(asset.id);
        failureReasons.remove(asset.id);
        capacity.giveBack(asset.path);
        files.append(thumbnailFileIn(thumbnailFolder, asset.id));
        // A load or an export may be developing or reading the RAW working file right now: it goes when they are
        // done.
        if (imageServices.isRawType(asset.path))
            FileInUse::removeWhenUnused(ImageLoading::rawWorkingFilePath(rawFolder, asset.path));
    }
    assets = std::move(kept);
    rebuildPathIndex();
    scheduleSave();
    writer->removeFiles(files, removed.size() > 1);
    return removed;
}

void AssetDatabaseService::removeAllAssets() {
    if (assets.isEmpty())
        return;
    // Only what belongs to the catalogue: its thumbnails and the working files of its RAW images. The rest of
    // the cache (profiles, export temporaries, files being developed) is in use by other work. Besides the
    // thumbnails of these assets, whatever the thumbnail folder held before this moment goes (what earlier
    // sessions left there); a thumbnail made after the clearing stays.
    const QDateTime clearedAt = QDateTime::currentDateTimeUtc();
    const QString thumbnailFolder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    const QString rawFolder = rawWorkingFolder();
    QStringList files;
    for (const AssetData& asset : std::as_const(assets)) {
        files.append(thumbnailFileIn(thumbnailFolder, asset.id));
        if (imageServices.isRawType(asset.path))
            FileInUse::removeWhenUnused(ImageLoading::rawWorkingFilePath(rawFolder, asset.path));
    }
    assets.clear();
    pathIndex.clear();
    idIndex.clear();
    failureReasons.clear();
    capacity.reset({});
    scheduleSave();
    emit allAssetsCleared();
    // After the signal: by then the rows, and their thumbnails, are gone, and their memory can go back.
    writer->removeFilesOlderThan(thumbnailFolder, clearedAt);
    writer->removeFiles(files, true);
}
