#pragma once

#include "AdditionIntake.h"
#include "AssetData.h"
#include "BatchLedger.h"
#include "CatalogueCapacity.h"
#include "CatalogueEntries.h"
#include "CatalogueFiles.h"
#include "CatalogueLoad.h"
#include "FileIntake.h"
#include "FolderWalk.h"
#include "ImageServicesWrapper.h"
#include "KeptAside.h"
#include "StartupAnnouncement.h"
#include "ThumbnailQueue.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class CatalogueWriter;
class LeftoverCleaner;
class PendingCatalogueRead;
class QThreadPool;

// The catalogue of image files the user has added: kept in database.json, one cached JPEG thumbnail per asset
// made on a private pool, every change announced by a signal and saved at once. Lives on the GUI thread; the
// constructor loads the catalogue but starts no work until initializeAndLoad().
//
// The saves after changes, and the removal of the files of removed assets, run on a writer thread of their own, so
// that a catalogue of thousands never holds up the window: a change costs the window its bookkeeping in memory,
// whatever the disk does. A save that fails leaves the catalogue in memory as it is; it is logged, announced with
// saveFailed(), and the next change saves the whole catalogue again.
//
// Nothing that grows with the catalogue holds up the window either: database.json is read on a thread of its own
// (the constructor starts the read; catalogueLoaded() tells when the catalogue is there), the files of an addition
// are found and looked at there too and arrive in pieces, and a removal touches only the entries it removes.
//
// Threads. Every public function, every slot and every signal of the service runs on the GUI thread; so do the
// rooms it keeps its work in, none of which emits anything itself:
//  - CatalogueEntries: the catalogue in memory and its indexes, touched only here;
//  - CatalogueLoad: the read of database.json, made on the intake's thread (the constructor's read, through
//    PendingCatalogueRead, which the GUI thread takes, waiting for it where a caller needs the catalogue) or on the
//    GUI thread (loadDatabase); a read touches nothing of the running catalogue, which takes what it found whole.
//    CatalogueHead reads the first photographs there first, from the first bytes of the file;
//  - AdditionIntake: the additions, whose files FileIntake finds on the intake's thread (one thread, after the
//    read, in the order they were asked for) and whose pieces reach the GUI thread one a turn of the event loop;
//  - StartupAnnouncement: the catalogue announced at start-up some assets a turn, additions held meanwhile;
//  - ThumbnailQueue and BatchLedger: the thumbnails waiting and running, and the batches they belong to. The tasks
//    run on the service's pool and touch only their own copy of the asset; their results come back as queued calls.
//    The ledger's lock is the service's only lock, held around its tables alone and never while a signal is emitted;
//  - CatalogueWriter: the saves and file removals, on the writer's thread, in the order asked for; a Clear all hands
//    it the whole catalogue it took (ClearedCatalogue), to be freed there;
//  - LeftoverCleaner: what a killed run left, removed on a thread of its own once the catalogue has been read.
// The destructor stops an addition at its next file and waits for it, drops queued thumbnail tasks and waits for the
// running ones, and waits for the writer: the last change reaches the disk.
class AssetDatabaseService : public QObject {
    Q_OBJECT
public:
    // The image format (and file extension) of the thumbnail cache.
    static constexpr const char* CACHE_FORMAT = CatalogueFiles::thumbnailFormat;

    // The catalogue grows to the limits given; by default the ones every start reads back.
    explicit AssetDatabaseService(const CatalogueCapacity& limits = CatalogueCapacity());
    ~AssetDatabaseService() override;
    AssetDatabaseService(const AssetDatabaseService&) = delete;
    AssetDatabaseService& operator=(const AssetDatabaseService&) = delete;

    // Reads database.json now, on the calling thread, in place of the catalogue held.
    void loadDatabase();
    // Announces the catalogue; waits for the catalogue's read first.
    void initializeAndLoad();
    // Adds the files and folders on the intake's thread: returns at once, and the files arrive in pieces, announced
    // with assetAdded as they come, in order, after those of every earlier addition; one batch and one save for the
    // whole addition once its last piece is in.
    void addUrls(const QList<QUrl>& urls);
    // Adds the files at once, or, while an addition is still arriving, after it.
    void addFilePaths(const QList<QString>& paths);
    // Whether the catalogue has been read (the constructor reads it on the intake's thread).
    bool isLoaded() const { return loaded; }
    // Returns once the catalogue has been read.
    void waitForLoad();
    // Whether an addition's files are still being looked for or are still arriving.
    bool isTakingFiles() const { return !additions->isEmpty(); }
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
    // Waits for the catalogue's read.
    const KeptAside::Notice& keptFileNotice();

    // Why the last thumbnail load of the asset failed, in a sentence; empty when it did not fail or nothing is known.
    QString failureReason(const QString& assetId) const;

    // True while an addition's thumbnails are still being made: its end reports the files it could not take.
    bool addingFiles();

    // The catalogue in its order; waits for the catalogue's read.
    const QList<AssetData>& getAssets();

    // The thumbnail file of an asset id; usable from any thread.
    static QString thumbnailCachePath(const QString& assetId);
    // True for the only form of id the catalogue makes: a UUID in lower case without braces. Ids read from
    // database.json become file names, so nothing else is accepted.
    static bool isValidAssetId(const QString& assetId);

signals:
    // The catalogue has been read; emitted once, by the read the constructor started.
    void catalogueLoaded();
    // Before that, the first photographs of database.json, read from the first bytes of the file while the rest is
    // read: what a strip may show until the catalogue has been read and announced. Not emitted when the file does
    // not begin as the program writes it, or when the whole file was read first. Provisional: the catalogue
    // announced later begins with these photographs, or else the file gave other ones (it was damaged, or changed).
    // Their thumbnails may be asked for meanwhile (requestThumbnails).
    void catalogueHeadRead(QList<AssetData> firstAssets);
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
    // Takes what a read found as the catalogue. Here every load completes, the first and any later one.
    void adoptCatalogue(CatalogueRead&& read);
    // Takes the read the constructor started, once it is done: at once when asked (waiting), else from the event
    // loop.
    void adoptPendingRead(bool wait);
    // Takes the head of database.json the constructor's read found first, unless the whole catalogue came first.
    void takeHead(const QList<AssetData>& first);
    // Grows one of the indexes a piece of `more` assets of this intake adds to, if it would grow while they are
    // added. Whether it grew one.
    bool growAnIndexFor(quint64 number, qsizetype more);
    // A piece of an addition has arrived.
    void onPieceArrived(quint64 number, const FileIntake::Piece& piece);
    // Ends every addition still arriving (Clear all): what they still send is dropped. Returns the batches they
    // leave, now complete but for the tasks on the pool.
    QList<QUuid> cancelIntakes();
    // Takes a piece's new assets into the catalogue and the intake's batch (duplicates of what is catalogued or
    // has arrived are left out); returns them. Emits nothing.
    QList<AssetData> admitPiece(AdditionIntake::Intake& intake, const QList<AssetData>& found,
                                const QList<FolderWalk::Unnamed>& unnamed);
    // Announces what a piece admitted; after the last piece, reports the files not added, saves once and lets the
    // batch end.
    void finishPiece(const AdditionIntake::Intake& intake, const QList<AssetData>& added, bool last);
    // The addition's files are all in: the batch ends once its tasks have reported.
    void closeBatch(const QUuid& batchId);
    // Announces the end of a batch.
    void batchEnded(const BatchLedger::Ended& ended);
    // Announces each asset of a registered batch and queues its thumbnail. While the start-up is still being
    // announced, the assets are held until it has been: their rows come after the catalogue's, as they stand in it.
    void announceOrHold(const QList<AssetData>& batchAssets, bool isUserInitiated);
    // Announces a registered batch's assets and starts their tasks; one removed while the batch was held is done.
    void announceBatch(const QList<AssetData>& batchAssets, bool isUserInitiated);
    void startTask(const AssetData& asset, int priority);
    // Starts the thumbnails of additions while fewer than a few per pool thread are on the pool.
    void startAdditionTasks();
    // Starts the wanted thumbnails while fewer than the pool's threads run.
    void startWantedTasks();
    // Announces the catalogue at start-up, some at a time, so that the window keeps answering.
    void announceStartupAssets();
    void handleTaskCompletion(const QString& assetId, bool succeeded);
    // Hands the catalogue to the writer thread.
    void scheduleSave();
    // Takes the assets of these ids out of the catalogue, their files with them; the ids it took, in catalogue order.
    QList<QString> takeAssets(const QList<QString>& assetIds);
    // Removes, off this thread, what a killed run left: the staged files of the kept files, and, when the catalogue
    // was read from its file (whole or repaired), the cached thumbnails of photographs it does not hold (the ids it
    // holds given). Called once the catalogue's load is complete.
    void removeLeftovers(std::optional<QStringList> catalogued);

    QThreadPool* threadPool = nullptr;
    // One thread: the read of database.json, then the additions, each in the order it was asked for.
    QThreadPool* intakeThread = nullptr;
    // The catalogue in memory, with its indexes.
    CatalogueEntries entries;
    // Asset id to why its last thumbnail load failed.
    QHash<QString, QString> failureReasons;
    // The batches whose thumbnails are being made, under their lock.
    BatchLedger batchLedger;
    // The additions on their way, on the intake's thread.
    AdditionIntake* additions = nullptr;
    // The read of database.json the constructor started; null once taken.
    std::shared_ptr<PendingCatalogueRead> pendingRead;
    // The head of database.json, until the whole catalogue has been read; and the ids of its photographs the
    // catalogue does not hold (yet), whose thumbnails are kept.
    QList<AssetData> head;
    QSet<QString> headIds;
    bool loaded = false;
    ImageServicesWrapper imageServices;
    CatalogueWriter* writer = nullptr;
    // The thumbnails waiting to be read or made, and those on the pool.
    ThumbnailQueue thumbnails;
    // The announcement of the catalogue at start-up, and the additions it holds meanwhile.
    StartupAnnouncement startup;
    bool recordSavePosted = false;
    // Set when a damaged database.json could not be moved aside: saving would destroy it.
    bool savingBlocked = false;
    KeptAside::Notice notice;
    // What the catalogue holds against what a start reads back (database.json larger than that is kept aside).
    CatalogueCapacity capacity;
    LeftoverCleaner* leftovers = nullptr;
};
