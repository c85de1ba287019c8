#include "SamplingManager.h"

#include "Global.h"
#include "SamplingTask.h"

#include <QMutexLocker>
#include <QThreadPool>

SamplingManager::SamplingManager()
    : pool(new QThreadPool(this)) {
    pool->setMaxThreadCount(3);
    Global::shared()->registerWorkerPool(pool);
}

SamplingManager::~SamplingManager() {
    {
        QMutexLocker lock(&mutex);
        pending.reset();
        cancelledUpTo = ++counter;
    }
    pool->waitForDone();
}

qint64 SamplingManager::requestSample(const SamplingRequest& request) {
    QMutexLocker lock(&mutex);
    SamplingRequest numbered = request;
    numbered.requestId = ++counter;
    pending = numbered;
    if (runningIds.size() < pool->maxThreadCount())
        tryStartNextTask();
    return numbered.requestId;
}

void SamplingManager::cancelAll() {
    QMutexLocker lock(&mutex);
    pending.reset();
    // The counter skips one, so no later request carries a number from before the cancel.
    cancelledUpTo = ++counter;
}

void SamplingManager::onTaskFinished(const SamplingResult& result) {
    qint64 cancelled = 0;
    {
        QMutexLocker lock(&mutex);
        cancelled = cancelledUpTo;
    }
    // Emitted without the mutex: a receiver may send the next request at once.
    if (result.requestId > cancelled)
        emit sampleReady(result);
    QMutexLocker lock(&mutex);
    runningIds.remove(result.requestId);
    tryStartNextTask();
}

void SamplingManager::tryStartNextTask() {
    if (!pending || runningIds.size() >= pool->maxThreadCount())
        return;
    SamplingRequest request = std::move(*pending);
    pending.reset();
    runningIds.insert(request.requestId);
    auto* task = new SamplingTask(request);
    connect(task, &SamplingTask::resultReady, this, &SamplingManager::onTaskFinished);
    pool->start(task, 0);
}
