#include "ExportManager.h"

#include "ExportTask.h"
#include "Global.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

const int exportResultMetaTypeId = qRegisterMetaType<ExportResult>("ExportResult");
const int exportJobListMetaTypeId = qRegisterMetaType<QList<ExportJob>>("QList<ExportJob>");

} // namespace

ExportManager::ExportManager(QObject* parent, int shutdownWaitMs)
    : QObject(parent)
    , threadPool(new QThreadPool(this))
    , cancelFlag(new QAtomicInt(0))
    , freeSlots{0, 1, 2}
    , signer(&ExportSigning::signWithContentCredentials)
    , shutdownWaitMs(shutdownWaitMs) {
    Q_UNUSED(exportResultMetaTypeId);
    Q_UNUSED(exportJobListMetaTypeId);
    threadPool->setMaxThreadCount(kSlots);
    // Its tasks load, convert and save through the registry's services: the registry waits for them before any
    // service goes at exit.
    Global::shared()->registerWorkerPool(threadPool);
}

ExportManager::~ExportManager() {
    cancelFlag->storeRelease(1);
    {
        QMutexLocker lock(&mutex);
        pendingJobs.clear();
    }
    if (threadPool->waitForDone(shutdownWaitMs)) {
        return;
    }
    // A task still busy (a long RAW development, a file being written) must not hold the window's closing: the
    // registry takes the pool over and waits for its tasks before it releases the services they use, so none of
    // them runs on after the services are gone. Their results reach no one; the manager is gone.
    qWarning() << "[Export] Export tasks still running" << shutdownWaitMs
               << "ms after cancelling; the services will wait for them before they go.";
    Global::shared()->adoptWorkerPool(threadPool);
    threadPool = nullptr;
}

void ExportManager::setSigner(ExportSigner newSigner) {
    QMutexLocker lock(&mutex);
    signer = std::move(newSigner);
}

void ExportManager::startExport(const QList<ExportJob>& jobs) {
    {
        QMutexLocker lock(&mutex);
        if (activeCount > 0 || !pendingJobs.isEmpty()) {
            qWarning() << "ExportManager::startExport called while an export is already in progress.";
            return;
        }
        finishedCount.storeRelaxed(0);
        totalCount = int(jobs.size());
        succeededCount = 0;
        failedCount = 0;
        cancelFlag->storeRelease(0);
        if (!jobs.isEmpty()) {
            pendingJobs = jobs;
        }
    }
    if (jobs.isEmpty()) {
        emit exportFinished(0, 0);
        return;
    }
    const int starts = std::min<int>(int(jobs.size()), threadPool->maxThreadCount());
    for (int i = 0; i < starts; ++i) {
        QMetaObject::invokeMethod(this, "startNextJob", Qt::QueuedConnection);
    }
}

void ExportManager::cancelExport() {
    cancelFlag->storeRelease(1);
    QMutexLocker lock(&mutex);
    pendingJobs.clear();
}

void ExportManager::startNextJob() {
    QMutexLocker lock(&mutex);
    if (pendingJobs.isEmpty() || freeSlots.isEmpty() || cancelFlag->loadAcquire() != 0) {
        return;
    }
    ExportJob job = pendingJobs.takeFirst();
    job.cancelFlag = cancelFlag;
    job.slotId = freeSlots.takeFirst();
    ++activeCount;
    // The task gets no pixmap: it would be copied and dropped on its pool thread.
    slotThumbnails.insert(job.slotId, job.thumbnail);
    job.thumbnail = QPixmap();
    auto* task = new ExportTask(job, signer);
    connect(task, &ExportTask::resultReady, this, &ExportManager::onTaskFinished);
    connect(task, &ExportTask::stepChanged, this, &ExportManager::onTaskStepChanged);
    threadPool->start(task);
}

void ExportManager::onTaskFinished(const ExportResult& result) {
    bool ended = false;
    bool pending = false;
    int remainingJobs = 0;
    int n = 0;
    int succeeded = 0;
    int failed = 0;
    int total = 0;
    {
        QMutexLocker lock(&mutex);
        freeSlots.append(result.slotId);
        std::sort(freeSlots.begin(), freeSlots.end());
        slotThumbnails.remove(result.slotId);
        --activeCount;
        n = finishedCount.fetchAndAddOrdered(1) + 1;
        if (result.success) {
            ++succeededCount;
        } else if (!result.cancelled) {
            ++failedCount;
        }
        ended = n == totalCount || (cancelFlag->loadAcquire() == 1 && pendingJobs.isEmpty() && activeCount == 0);
        pending = !pendingJobs.isEmpty();
        remainingJobs = activeCount + int(pendingJobs.size());
        succeeded = succeededCount;
        failed = failedCount;
        total = totalCount;
    }
    emit slotFinished(result.slotId, remainingJobs);
    if (!result.success && !result.cancelled) {
        emit exportFailed(result.sourcePath, result.errorMessage, result.errorType);
    }
    emit progressUpdated(n, total);
    if (ended) {
        emit exportFinished(succeeded, failed);
    } else if (pending) {
        QMetaObject::invokeMethod(this, "startNextJob", Qt::QueuedConnection);
    }
}

void ExportManager::onTaskStepChanged(int slotId, const QString& sourcePath, const QString& stepMessage) {
    emit updateSlot(slotId, sourcePath, stepMessage, slotThumbnails.value(slotId));
}
