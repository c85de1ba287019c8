#include "Global.h"

#include "AssetDatabaseService.h"
#include "ColorServicesWrapper.h"
#include "DisplayService.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SamplingManager.h"
#include "SettingsService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>

namespace {

// Stores the new service first, then deletes the one it replaces, so the member is never null in between.
template <typename Service>
void replace(Service*& member) {
    Service* previous = member;
    member = new Service;
    delete previous;
}

// Clears the member before its service is deleted: code that runs during the deletion finds no half-gone service.
template <typename Service>
void release(Service*& member) {
    Service* service = member;
    member = nullptr;
    delete service;
}

// Runs when the application object goes, at the end of main: the worker tasks are done before static
// destruction begins, so none of them can meet a service, or any other process-wide object it uses (tables built
// on first use, Qt's plugin loaders), that is already gone. The program's own end has drained them already; this
// is for every other way out of main.
void drainSharedWorkerPools() {
    Global::shared()->endProgram(QDeadlineTimer(Global::exitWaitMs));
}

} // namespace

Global* Global::shared() {
    static Global global;
    return &global;
}

void Global::initialize() {
    static const bool drainRegistered = [] {
        qAddPostRoutine(drainSharedWorkerPools);
        return true;
    }();
    Q_UNUSED(drainRegistered);
    // What an export left in its working folder when the process was killed: no export of this process can have
    // begun yet, and each file may be as large as its export. They would pile up across crashes until Clean up.
    MiscServices::removeFolderContents(MiscServices::vistrelLocation(VT_Export));
    replace(displayService);
    replace(profileService);  // scans every profile source
    replace(settingsService); // takes its default colour spaces from the catalogue; saves on the first run
    if (assetDatabaseService)
        assetDatabaseService->waitForWrites(); // its last change is on the disk before the new one reads it
    replace(assetDatabaseService);             // loads database.json; starts no work yet
    replace(imageServicesWrapper);
    replace(colorServicesWrapper);
    replace(samplingManager);
}

void Global::registerWorkerPool(QThreadPool* pool) {
    if (pool && !workerPools.contains(pool))
        workerPools.append(pool);
}

void Global::adoptWorkerPool(QThreadPool* pool) {
    if (!pool || adoptedPools.contains(pool))
        return;
    pool->setParent(nullptr);
    adoptedPools.append(pool);
    registerWorkerPool(pool);
}

bool Global::retireWorkerPool(QThreadPool* pool, int waitMs, const QString& warning) {
    if (!pool)
        return true;
    pool->clear();
    if (ending.loadAcquire()) {
        if (pool->activeThreadCount() == 0)
            return true;
        adoptWorkerPool(pool);
        return false;
    }
    if (pool->waitForDone(waitMs))
        return true;
    if (warning.isEmpty())
        qWarning().noquote() << "Worker tasks still running" << waitMs
                             << "ms after their owner went; the end of the program waits for them.";
    else
        qWarning().noquote() << warning;
    adoptWorkerPool(pool);
    return false;
}

bool Global::drainWorkerPools(int timeoutMs) {
    // Clear every pool before waiting on any, so no queued task of another pool starts while we wait.
    for (const QPointer<QThreadPool>& pool : std::as_const(workerPools))
        if (pool)
            pool->clear();
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    bool drained = true;
    for (const QPointer<QThreadPool>& pool : std::as_const(workerPools))
        if (pool)
            drained = pool->waitForDone(deadline.isForever() ? -1 : int(deadline.remainingTime())) && drained;
    return drained;
}

void Global::beginEnd() {
    ending.storeRelease(1);
}

// The wait has a bound: a task that does not end (a HEIC decode, which cannot be cancelled, or a read that hangs on
// a file system that no longer answers) must not keep the process alive after its window closed, nor keep a later
// start waiting.
void Global::endProgram(const QDeadlineTimer& deadline, int status) {
    beginEnd();
    const bool drained = drainWorkerPools(deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime())));
    // The catalogue's last change reaches the disk while everything it uses still exists.
    if (assetDatabaseService)
        assetDatabaseService->waitForWrites();
    if (drained)
        return;
    qWarning().noquote() << "Worker tasks still running" << Global::exitWaitMs
                         << "ms after the window closed; ending without waiting for them.";
    // Only the program's own output: a task may hold the lock of another stream (one blocked reading), for good.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

Global::~Global() {
    drainWorkerPools();
    qDeleteAll(adoptedPools);
    adoptedPools.clear();
    release(displayService);
    release(samplingManager);
    release(colorServicesWrapper);
    release(imageServicesWrapper);
    release(profileService);
    release(assetDatabaseService);
    release(settingsService);
}
