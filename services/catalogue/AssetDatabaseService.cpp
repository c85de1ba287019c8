#include "AssetDatabaseService.h"

#include "AdditionIntake.h"
#include "BatchLedger.h"
#include "CatalogueCapacity.h"
#include "CatalogueEntries.h"
#include "CatalogueFiles.h"
#include "CatalogueHead.h"
#include "CatalogueLoad.h"
#include "CatalogueWriter.h"
#include "ClearedCatalogue.h"
#include "FolderWalk.h"
#include "Global.h"
#include "ImageLoading.h"
#include "KeptAside.h"
#include "LeftoverCleaner.h"
#include "MiscServices.h"
#include "PendingCatalogueRead.h"
#include "StartupAnnouncement.h"
#include "ThumbnailQueue.h"
#include "ThumbnailTask.h"
#include "writing/FileInUse.h"

#include <QDateTime>
#include <QDir>
#include <QRunnable>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace {

const QString kDatabaseFileName = QStringLiteral("database.json");

// How long changed records wait to be saved: the thumbnails on view come in a burst, and go with one save.
constexpr int kRecordSaveDelayMilliseconds = 500;
// How many photographs the head of database.json gives the strip while the whole file is read: more than the
// widest strip shows, with the margin it asks thumbnails for around them.
constexpr int kHeadAssets = 64;

} // namespace

using CatalogueFiles::rawWorkingFolder;
using CatalogueFiles::removeFileIfPresent;
using CatalogueFiles::thumbnailFileIn;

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
    intakeThread = new QThreadPool(this);
    intakeThread->setMaxThreadCount(1);
    additions = new AdditionIntake(
        intakeThread, [this](quint64 number, qsizetype more) { return growAnIndexFor(number, more); },
        [this](quint64 number, const FileIntake::Piece& piece) { onPieceArrived(number, piece); }, this);
    // Its queued additions are dropped, and a running one is waited for, before the services it uses go.
    Global::shared()->registerWorkerPool(intakeThread);

    // Read on the intake's thread, so that the window is up while a catalogue of 200,000 is parsed; an addition
    // asked for meanwhile runs after it on the same thread, and its files arrive after the catalogue.
    const auto pending = std::make_shared<PendingCatalogueRead>();
    pendingRead = pending;
    intakeThread->start(QRunnable::create([this, pending, path = getDatabaseFilePath(), limits] {
        // The first photographs go ahead, read from the first bytes of the file: the strip shows their cells while
        // the rest is read.
        if (QList<AssetData> first = CatalogueHead::read(path, kHeadAssets); !first.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, first = std::move(first)] { takeHead(first); }, Qt::QueuedConnection);
        pending->finish(CatalogueLoad::readCatalogue(path, limits));
        QMetaObject::invokeMethod(
            this, [this] { adoptPendingRead(false); }, Qt::QueuedConnection);
    }));
}

AssetDatabaseService::~AssetDatabaseService() {
    // An addition still being walked stops at its next file; what it sends dies with this object.
    additions->stopAll();
    intakeThread->clear();
    intakeThread->waitForDone();
    // Queued tasks never start; running ones finish, and their queued results die with this object.
    threadPool->clear();
    threadPool->waitForDone();
    // The last change reaches the disk; its report has no one left to tell.
    writer->waitForDone();
}

void AssetDatabaseService::waitForWrites() {
    adoptPendingRead(true);
    writer->waitForDone();
    leftovers->waitForDone();
}

void AssetDatabaseService::waitForLoad() {
    adoptPendingRead(true);
}

const KeptAside::Notice& AssetDatabaseService::keptFileNotice() {
    adoptPendingRead(true);
    return notice;
}

const QList<AssetData>& AssetDatabaseService::getAssets() {
    adoptPendingRead(true);
    return entries.list();
}

void AssetDatabaseService::adoptPendingRead(bool wait) {
    const std::shared_ptr<PendingCatalogueRead> pending = pendingRead;
    if (!pending)
        return;
    std::optional<CatalogueRead> read = pending->take(wait);
    if (!read)
        return;
    pendingRead.reset();
    adoptCatalogue(std::move(*read));
    // The head's photographs are the catalogue's own now, but for those the whole read did not give: their
    // thumbnails stay, since they may be those of a catalogue the user restores.
    for (const AssetData& asset : std::as_const(head))
        if (entries.holdsId(asset.id))
            headIds.remove(asset.id);
    head = {};
    loaded = true;
    emit catalogueLoaded();
}

void AssetDatabaseService::takeHead(const QList<AssetData>& first) {
    // Read too late: the whole catalogue is already there.
    if (loaded)
        return;
    head = first;
    for (const AssetData& asset : first)
        headIds.insert(asset.id);
    emit catalogueHeadRead(first);
}

QString AssetDatabaseService::thumbnailCachePath(const QString& assetId) {
    return CatalogueFiles::thumbnailCachePath(assetId);
}

QString AssetDatabaseService::getThumbnailCachePath(const QString& assetId) const {
    return thumbnailCachePath(assetId);
}

QString AssetDatabaseService::getDatabaseFilePath() const {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath(kDatabaseFileName);
}

bool AssetDatabaseService::isValidAssetId(const QString& assetId) {
    return CatalogueEntries::isValidAssetId(assetId);
}

void AssetDatabaseService::loadDatabase() {
    // The read the constructor started goes first, so that it cannot land after this one.
    adoptPendingRead(true);
    // A save still on its way must not land after the file was read (or moved aside).
    writer->waitForDone();
    adoptCatalogue(CatalogueLoad::readCatalogue(getDatabaseFilePath(),
                                                CatalogueCapacity(capacity.assetLimit(), capacity.byteLimit())));
}

void AssetDatabaseService::adoptCatalogue(CatalogueRead&& read) {
    entries.adopt(std::move(read.assets), std::move(read.pathIndex), std::move(read.idIndex));
    // Numbered afresh: what the start-up had still to announce of the catalogue this one replaces is gone.
    startup.forgetRest();
    failureReasons.clear();
    savingBlocked = read.savingBlocked;
    notice = read.notice;
    capacity = read.capacity;
    if (read.saved)
        onDatabaseSaved(read.saveSucceeded, read.saveError);
    // Once the catalogue is known, whatever the file gave, so are the leftovers of a killed run.
    removeLeftovers(std::move(read.catalogued));
}

void AssetDatabaseService::removeLeftovers(std::optional<QStringList> catalogued) {
    // Without a catalogue read from its file, the cached thumbnails may be those of one the user restores.
    leftovers->start(MiscServices::vistrelLocation(VT_Config), MiscServices::vistrelLocation(VT_ImageThumbnails),
                     catalogued);
}

void AssetDatabaseService::saveDatabase() {
    // Never the empty catalogue of a read still under way in place of the file.
    adoptPendingRead(true);
    if (savingBlocked) {
        qWarning().noquote() << "[AssetDB] Not saving: the damaged database.json is still in place.";
        return;
    }
    // Written here, after every save the writer still has: an older catalogue never lands after this one.
    writer->waitForDone();
    QString error;
    const bool written = CatalogueWriter::writeDatabase(getDatabaseFilePath(), entries.list(), &error);
    onDatabaseSaved(written, error);
}

void AssetDatabaseService::scheduleSave() {
    adoptPendingRead(true);
    if (savingBlocked) {
        qWarning().noquote() << "[AssetDB] Not saving: the damaged database.json is still in place.";
        return;
    }
    writer->save(entries.list());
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

void AssetDatabaseService::announceOrHold(const QList<AssetData>& batchAssets, bool isUserInitiated) {
    if (startup.isAnnouncing()) {
        startup.hold(batchAssets, isUserInitiated);
        return;
    }
    announceBatch(batchAssets, isUserInitiated);
}

void AssetDatabaseService::announceBatch(const QList<AssetData>& batchAssets, bool isUserInitiated) {
    for (const AssetData& asset : batchAssets) {
        if (!entries.holdsId(asset.id)) {
            handleTaskCompletion(asset.id, false); // removed while held: left out of the batch, as a running one is
            continue;
        }
        emit assetAdded(asset, isUserInitiated);
        thumbnails.queueAddition(asset.id);
    }
    startAdditionTasks();
}

void AssetDatabaseService::startAdditionTasks() {
    // A few tasks a pool thread at a time: an addition of 200,000 is not 200,000 tasks waiting in memory, and the
    // thumbnails on view, asked for meanwhile, go ahead of what waits.
    thumbnails.startAdditions(qsizetype(threadPool->maxThreadCount()) * 2, [this](const QString& id) {
        if (!batchLedger.holds(id))
            return false; // its thumbnail came on another road (the rows on view), or the catalogue was cleared
        const int position = entries.positionOf(id);
        if (position < 0) {
            handleTaskCompletion(id, false); // removed since: left out of its batch
            return false;
        }
        startTask(entries.at(position), 0);
        return true;
    });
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
    // The window asks once the catalogue has been read (catalogueLoaded); anyone else waits for the read here.
    adoptPendingRead(true);
    startup.begin(entries);
    if (entries.isEmpty()) {
        emit batchCompleted(startup.batchId(), {}, {});
        for (const StartupAnnouncement::HeldBatch& held : startup.takeHeld())
            announceBatch(held.assets, held.isUserInitiated);
        return;
    }
    announceStartupAssets();
}

void AssetDatabaseService::announceStartupAssets() {
    if (!startup.announceTurn(entries, [this](const AssetData& asset) { emit assetAdded(asset, false); })) {
        QTimer::singleShot(0, this, &AssetDatabaseService::announceStartupAssets);
        return;
    }
    const QList<AssetData> missing = startup.takeMissing(entries);
    if (!missing.isEmpty())
        emit assetsNotFoundOnStartup(missing);
    emit batchCompleted(startup.batchId(), {}, {});
    for (const StartupAnnouncement::HeldBatch& held : startup.takeHeld())
        announceBatch(held.assets, held.isUserInitiated);
}

void AssetDatabaseService::requestThumbnails(const QList<QString>& assetIds) {
    thumbnails.wantOnView(assetIds);
    startWantedTasks();
}

void AssetDatabaseService::refreshThumbnail(const QString& assetId) {
    if (!entries.holdsId(assetId))
        return;
    thumbnails.wantFirst(assetId);
    startWantedTasks();
}

void AssetDatabaseService::startWantedTasks() {
    // A few at a time, ahead of an addition's: what is on view now comes first, and wishes the user has scrolled
    // past are replaced before they cost anything.
    thumbnails.startWanted(threadPool->maxThreadCount(), [this](const QString& id) {
        const int position = entries.positionOf(id);
        if (position >= 0) {
            startTask(entries.at(position), 1);
            return true;
        }
        // Before the catalogue has been read, the photographs of its head are the ones shown.
        const auto first =
            std::find_if(head.cbegin(), head.cend(), [&id](const AssetData& asset) { return asset.id == id; });
        if (first == head.cend())
            return false;
        startTask(*first, 1);
        return true;
    });
}

void AssetDatabaseService::onFileChanged(QString assetId, qint64 size, QDateTime modified) {
    const int position = entries.positionOf(assetId);
    if (position < 0)
        return;
    AssetData& asset = entries.recordAt(position);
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
    additions->start([urls, extensions](const FileIntake::Stop& stopped, const FileIntake::Deliver& deliver) {
        FileIntake::takeUrls(urls, extensions, stopped, deliver);
    });
}

void AssetDatabaseService::addFilePaths(const QList<QString>& paths) {
    if (paths.isEmpty())
        return;
    adoptPendingRead(true);
    if (!additions->isEmpty()) {
        // After the addition still arriving, as they were asked for after it.
        additions->start([paths](const FileIntake::Stop& stopped, const FileIntake::Deliver& deliver) {
            FileIntake::takePaths(paths, stopped, deliver);
        });
        return;
    }
    QList<AssetData> found;
    for (const QString& path : paths) {
        if (entries.holdsPath(path))
            continue;
        if (std::optional<AssetData> record = FileIntake::recordOf(path))
            found.append(std::move(*record));
    }
    AdditionIntake::Intake intake;
    const QList<AssetData> added = admitPiece(intake, found, {});
    finishPiece(intake, added, true);
}

bool AssetDatabaseService::growAnIndexFor(quint64 number, qsizetype more) {
    if (entries.growAnIndexFor(more))
        return true;
    const AdditionIntake::Intake* intake = additions->find(number);
    return batchLedger.growFor(intake ? intake->batchId : QUuid(), more);
}

void AssetDatabaseService::onPieceArrived(quint64 number, const FileIntake::Piece& piece) {
    AdditionIntake::Intake* at = additions->find(number);
    if (!at)
        return; // ended by a clearing
    AdditionIntake::Intake intake = *at;
    const QList<AssetData> added = admitPiece(intake, piece.assets, piece.unnamed);
    // Nothing was emitted yet: the intake is still where it was. A receiver of what follows may add or clear.
    if (piece.last)
        additions->finish(number);
    else
        *at = intake;
    finishPiece(intake, added, piece.last);
}

QList<AssetData> AssetDatabaseService::admitPiece(AdditionIntake::Intake& intake, const QList<AssetData>& found,
                                                  const QList<FolderWalk::Unnamed>& unnamed) {
    intake.unnamed.append(unnamed);
    // Left out: what is catalogued, which includes what arrived earlier of this addition and of those before it.
    QList<AssetData> added;
    added.reserve(found.size());
    for (const AssetData& asset : found) {
        if (entries.holdsPath(asset.path))
            continue;
        // A catalogue past its bounds would not be read back by the next start: what does not fit is not added.
        if (!capacity.take(asset.path)) {
            intake.refused.append(asset.path);
            continue;
        }
        entries.append(asset);
        added.append(asset);
    }
    if (added.isEmpty())
        return added;
    intake.addedAny = true;
    batchLedger.admit(intake.batchId, added);
    return added;
}

void AssetDatabaseService::finishPiece(const AdditionIntake::Intake& intake, const QList<AssetData>& added, bool last) {
    if (!added.isEmpty())
        announceOrHold(added, true);
    if (!last)
        return;
    if (!intake.unnamed.isEmpty() || !intake.refused.isEmpty()) {
        QStringList names;
        QStringList reasons;
        for (const FolderWalk::Unnamed& file : std::as_const(intake.unnamed)) {
            qWarning().noquote() << "[AssetDB] Not added:" << file.shownPath << "-" << file.reason;
            names.append(file.shownPath);
            reasons.append(file.reason);
        }
        if (!intake.refused.isEmpty()) {
            qWarning().noquote() << "[AssetDB] Not added:" << intake.refused.size() << "files; the catalogue holds"
                                 << entries.size() << "photographs, as many as it may.";
            names.append(intake.refused);
            reasons.append(QStringList(intake.refused.size(), capacity.refusal()));
        }
        emit filesNotAdded(names, reasons);
    }
    // One save for the whole addition, once its last file is in.
    if (intake.addedAny)
        scheduleSave();
    if (!intake.batchId.isNull())
        closeBatch(intake.batchId);
}

void AssetDatabaseService::closeBatch(const QUuid& batchId) {
    if (std::optional<BatchLedger::Ended> ended = batchLedger.close(batchId))
        batchEnded(*ended);
}

void AssetDatabaseService::batchEnded(const BatchLedger::Ended& ended) {
    emit batchCompleted(ended.batchId, ended.succeeded, ended.failed);
    // What the addition's thumbnails and records used on the way goes back to the system, as after a clearing.
    writer->removeFiles({}, true);
}

QList<QUuid> AssetDatabaseService::cancelIntakes() {
    const QList<QUuid> ended = additions->cancelAll();
    batchLedger.stopArriving(ended);
    return ended;
}

void AssetDatabaseService::onThumbnailReady(QString assetId, QImage thumbnail) {
    // An asset removed while its task ran had its thumbnail deleted before the task wrote it; nothing will
    // ever read that file again.
    if (!entries.holdsId(assetId) && !headIds.contains(assetId))
        removeFileIfPresent(thumbnailCachePath(assetId));
    failureReasons.remove(assetId);
    const ThumbnailQueue::Finished road = thumbnails.finished(assetId);
    emit assetUpdated(assetId, QPixmap::fromImage(thumbnail));
    handleTaskCompletion(assetId, true);
    if (road.wanted)
        startWantedTasks();
    if (road.addition)
        startAdditionTasks();
}

void AssetDatabaseService::onThumbnailFailed(QString assetId) {
    // Every file that cannot be opened is named in the log, with why.
    const int position = entries.positionOf(assetId);
    if (position >= 0)
        qWarning().noquote() << "[AssetDB] Cannot open" << entries.at(position).path << "-"
                             << failureReasons.value(assetId, QStringLiteral("no reason given"));
    const ThumbnailQueue::Finished road = thumbnails.finished(assetId);
    if (!batchLedger.holds(assetId) && (position >= 0 || headIds.contains(assetId)))
        emit thumbnailFailed(assetId);
    handleTaskCompletion(assetId, false);
    if (road.wanted)
        startWantedTasks();
    if (road.addition)
        startAdditionTasks();
}

bool AssetDatabaseService::addingFiles() {
    return !batchLedger.isEmpty() || !additions->isEmpty();
}

QString AssetDatabaseService::failureReason(const QString& assetId) const {
    return failureReasons.value(assetId);
}

void AssetDatabaseService::handleTaskCompletion(const QString& assetId, bool succeeded) {
    if (std::optional<BatchLedger::Ended> ended = batchLedger.complete(assetId, succeeded, entries))
        batchEnded(*ended);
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
    QList<int> positions;
    for (const QString& id : assetIds)
        if (const int position = entries.positionOf(id); position >= 0)
            positions.append(position);
    if (positions.isEmpty())
        return {};
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    QList<QString> removed;
    QStringList files;
    const QString rawFolder = rawWorkingFolder();
    const QString thumbnailFolder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    for (const int position : std::as_const(positions)) {
        const AssetData& asset = entries.at(position);
        removed.append(asset.id);
        capacity.giveBack(asset.path);
        files.append(thumbnailFileIn(thumbnailFolder, asset.id));
        // A load or an export may be developing or reading the RAW working file right now: it goes when they are
        // done.
        if (imageServices.isRawType(asset.path))
            FileInUse::removeWhenUnused(ImageLoading::rawWorkingFilePath(rawFolder, asset.path));
    }
    // Only the entries removed are touched: nothing is rebuilt, whatever the catalogue's size.
    for (const int position : std::as_const(positions))
        failureReasons.remove(entries.at(position).id);
    entries.removePositions(positions);
    scheduleSave();
    writer->removeFiles(files, removed.size() > 1);
    return removed;
}

void AssetDatabaseService::removeAllAssets() {
    if (entries.isEmpty())
        return;
    // Additions still arriving end here: the user asked for an empty catalogue.
    const QList<QUuid> endedBatches = cancelIntakes();
    // Only what belongs to the catalogue: its thumbnails and the working files of its RAW images. The rest of
    // the cache (profiles, export temporaries, files being developed) is in use by other work. Besides the
    // thumbnails of these assets, whatever the thumbnail folder held before this moment goes (what earlier
    // sessions left there); a thumbnail made after the clearing stays.
    const QDateTime clearedAt = QDateTime::currentDateTimeUtc();
    ClearedCatalogue cleared;
    cleared.thumbnailFolder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    cleared.rawFolder = rawWorkingFolder();

    // The thumbnails of additions that have not started never will; the batches keep only the tasks on the pool,
    // and end when those have reported (or now, when none runs).
    const QSet<QString> running = thumbnails.running();
    cleared.waitingThumbnails = thumbnails.takeWaitingAdditions();
    BatchLedger::Cleared batchesLeft = batchLedger.keepOnly(running, startup.batchId());
    cleared.formerBatchOfAsset = std::move(batchesLeft.formerBatchOfAsset);
    cleared.formerPending = std::move(batchesLeft.formerPending);
    const QList<QUuid> completed = std::move(batchesLeft.completed);
    Q_UNUSED(endedBatches);

    cleared.entries = entries.takeAll();
    failureReasons.clear();
    capacity.reset({});
    scheduleSave();
    emit allAssetsCleared();
    // After the signal: by then the rows, and their thumbnails, are gone, and their memory can go back. The names of
    // the files are made on the writer's thread, and what the catalogue held is freed there: for 200,000 records
    // either would hold up the window.
    writer->removeFilesOlderThan(cleared.thumbnailFolder, clearedAt);
    writer->run([cleared = std::move(cleared)]() mutable { cleared.dispose(); });
    for (const QUuid& batchId : std::as_const(completed))
        closeBatch(batchId);
}
