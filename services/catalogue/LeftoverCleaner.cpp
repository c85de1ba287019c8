#include "LeftoverCleaner.h"

#include "AssetDatabaseService.h"
#include "Global.h"
#include "writing/FileInUse.h"
#include "writing/StagedFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRunnable>
#include <QThreadPool>
#include <QtDebug>

#include <algorithm>

namespace {

// A file's times come from the system's coarse clock, some milliseconds behind the one the moment is read from: a
// thumbnail written just after the catalogue was read must not look older than that.
constexpr qint64 kClockMarginMs = 1000;

bool stopped(const QAtomicInt& stop, const QDeadlineTimer& deadline) {
    return stop.loadAcquire() != 0 || deadline.hasExpired() || Global::shared()->isEnding();
}

// Calls take(name) for every file of the folder (hidden ones too, links as links) until it returns false.
template <typename Take>
void forEachFile(const QString& folder, Take&& take) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (files.hasNext()) {
        files.next();
        if (!take(files.fileName()))
            return;
    }
}

} // namespace

const QStringList& LeftoverCleaner::keptFiles() {
    // The catalogue's and the settings' files.
    static const QStringList files = {QStringLiteral("database.json"), QStringLiteral("config.json")};
    return files;
}

LeftoverCleaner::LeftoverCleaner(QObject* parent)
    : QObject(parent)
    , pool(new QThreadPool(this)) {
    pool->setMaxThreadCount(1);
    // Drained with the other worker pools at the end of the program, which a removal then running does not delay:
    // it stops at its next file once the program is ending.
    Global::shared()->registerWorkerPool(pool);
}

LeftoverCleaner::~LeftoverCleaner() {
    stopping.storeRelease(1);
    pool->clear();
    pool->waitForDone();
}

void LeftoverCleaner::waitForDone() {
    pool->waitForDone();
}

void LeftoverCleaner::start(const QString& keptFolder, const QString& thumbnailFolder,
                            const std::optional<QStringList>& catalogued) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-kClockMarginMs);
    pool->start(QRunnable::create([this, keptFolder, thumbnailFolder, catalogued, before] {
        const Removed removed =
            clean(keptFolder, thumbnailFolder, catalogued, before, stopping, QDeadlineTimer(removingForMs));
        if (removed.stagedFiles > 0 || removed.thumbnails > 0)
            qInfo().noquote() << "[AssetDB] Removed what an earlier run left:" << removed.stagedFiles
                              << "staged files of the kept files," << removed.thumbnails
                              << "thumbnails of photographs no longer catalogued.";
        emit finished(removed.stagedFiles, removed.thumbnails);
    }));
}

LeftoverCleaner::Removed LeftoverCleaner::clean(const QString& keptFolder, const QString& thumbnailFolder,
                                                std::optional<QStringList> catalogued, const QDateTime& before,
                                                const QAtomicInt& stop, const QDeadlineTimer& deadline) {
    Removed removed;
    const QDir kept(keptFolder);
    forEachFile(keptFolder, [&](const QString& name) {
        if (stopped(stop, deadline))
            return false;
        // A writer of this program holds its staged file from before it exists until it is renamed or removed.
        const auto staged = [&name](const QString& keptFile) { return StagedFile::isStagedNameOf(name, keptFile); };
        if (std::any_of(keptFiles().cbegin(), keptFiles().cend(), staged) &&
            FileInUse::removeWhenUnused(kept.filePath(name)))
            ++removed.stagedFiles;
        return true;
    });
    if (!catalogued)
        return removed;

    QStringList& ids = *catalogued;
    std::sort(ids.begin(), ids.end());
    const QString suffix = (QLatin1Char('.') + QLatin1String(AssetDatabaseService::CACHE_FORMAT)).toLower();
    const QDir thumbnails(thumbnailFolder);
    forEachFile(thumbnailFolder, [&](const QString& name) {
        if (stopped(stop, deadline))
            return false;
        // Letter case aside: on a file system that ignores it, another spelling names the catalogued thumbnail itself.
        const QString folded = name.toLower();
        if (folded.endsWith(suffix) &&
            std::binary_search(ids.cbegin(), ids.cend(), QStringView(folded).chopped(suffix.size())))
            return true;
        const QString path = thumbnails.filePath(name);
        const QFileInfo file(path);
        if (file.lastModified() < before && FileInUse::removeWhenUnused(path))
            ++removed.thumbnails;
        return true;
    });
    return removed;
}
