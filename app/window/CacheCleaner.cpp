#include "CacheCleaner.h"

#include "CacheCleaningTask.h"
#include "Global.h"
#include "writing/FileInUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QThreadPool>

namespace {

bool isBelow(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

bool stopped(const QAtomicInt* stop) {
    return stop && stop->loadAcquire() != 0;
}

} // namespace

CacheCleaner::CacheCleaner(QObject* parent)
    : QObject(parent)
    , pool(new QThreadPool(this)) {
    pool->setMaxThreadCount(1);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        static const bool watched = [application] {
            QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                             [] { CacheCleaningTask::quitting().storeRelease(1); });
            return true;
        }();
        Q_UNUSED(watched);
    }
}

CacheCleaner::~CacheCleaner() {
    // The user asked for the cache to be emptied: a cleaning still running when its dialog goes finishes all the
    // same, in the registry's care, unseen.
    if (running)
        Global::shared()->adoptWorkerPool(pool);
}

void CacheCleaner::clean(const QString& folder, const QStringList& keptFolders, const QAtomicInt* stop) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    QStringList doomed;
    while (files.hasNext() && !stopped(stop)) {
        const QString path = QDir::cleanPath(files.next());
        if (!isBelow(path, keptFolders))
            doomed.append(path);
    }
    // A file that a load, a thumbnail or an export is writing or reading goes once that work is done with it.
    for (const QString& path : std::as_const(doomed)) {
        if (stopped(stop))
            break;
        FileInUse::removeWhenUnused(path);
    }
    QDir().mkpath(folder);
}

bool CacheCleaner::start(const QString& folder, const QStringList& keptFolders) {
    if (running)
        return false;
    running = true;
    // Drained with the other worker pools at the end of the program, which a cleaning then running does not delay:
    // it stops at its next file.
    Global::shared()->registerWorkerPool(pool);
    auto* task = new CacheCleaningTask(folder, keptFolders);
    connect(task, &CacheCleaningTask::done, this, [this] {
        running = false;
        emit finished();
    });
    pool->start(task);
    return true;
}
