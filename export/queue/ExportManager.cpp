#include "ExportManager.h"

#include "ExportSigningCheckTask.h"
#include "ExportTask.h"
#include "Global.h"
#include "ProcessMemory.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

// A cached thumbnail is a small JPEG of ours, but the cache is a folder like any other: read on the window's thread,
// only a regular file of a bounded size is read (a pipe in its place would never end the read), and one that
// declares a large picture is not decoded for a progress row.
QPixmap progressThumbnail(const QString& path) {
    constexpr int kLargestSide = 1024;
    constexpr qint64 kLargestFile = qint64(4) << 20;
    QByteArray bytes = RegularFile(path, kLargestFile).readAll();
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargestSide || size.height() > kLargestSide)
        return {};
    return QPixmap::fromImage(reader.read());
}

const int exportResultMetaTypeId = qRegisterMetaType<ExportResult>("ExportResult");
const int exportJobListMetaTypeId = qRegisterMetaType<QList<ExportJob>>("QList<ExportJob>");

} // namespace

ExportManager::ExportManager(QObject* parent, int shutdownWaitMs)
    : QObject(parent)
    , threadPool(new QThreadPool(this))
    , cancelFlag(new QAtomicInt(0))
    , freeSlots{0, 1, 2}
    , signer(&ExportSigning::signWithContentCredentials)
    , signingCheck(&ExportSigning::checkContentCredentials)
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
    // A task still busy (a long RAW development, a file being written) must not hold the window's closing: the
    // registry takes the pool over and waits for its tasks before it releases the services they use, so none of
    // them runs on after the services are gone. Their results reach no one; the manager is gone.
    const QString warning = QStringLiteral("[Export] Export tasks still running %1 ms after cancelling; the services "
                                           "will wait for them before they go.")
                                .arg(shutdownWaitMs);
    if (!Global::shared()->retireWorkerPool(threadPool, shutdownWaitMs, warning))
        threadPool = nullptr;
}

void ExportManager::setSigner(ExportSigner newSigner) {
    QMutexLocker lock(&mutex);
    signer = std::move(newSigner);
    // The default check asks the installation's service, which another signer does not use.
    signingCheck = nullptr;
}

void ExportManager::setSigningCheck(ExportSigningCheck check) {
    QMutexLocker lock(&mutex);
    signingCheck = std::move(check);
}

void ExportManager::startExport(const QList<ExportJob>& jobs) {
    bool check = false;
    {
        QMutexLocker lock(&mutex);
        if (activeCount > 0 || !pendingJobs.isEmpty() || checkingSigning) {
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
        // Whether the signed jobs can be signed is asked once, before any job is converted: a run that cannot sign
        // would otherwise convert every image only to fail each one at its end.
        check = signingCheck && std::any_of(jobs.cbegin(), jobs.cend(), [](const ExportJob& j) { return j.embedC2pa; });
        checkingSigning = check;
    }
    if (jobs.isEmpty()) {
        emit exportFinished(0, 0);
        return;
    }
    if (check) {
        auto* task = new ExportSigningCheckTask(signingCheck, cancelFlag);
        connect(task, &ExportSigningCheckTask::checked, this, &ExportManager::onSigningChecked);
        threadPool->start(task);
        return;
    }
    startPendingJobs(int(jobs.size()));
}

void ExportManager::startPendingJobs(int pending) {
    const int starts = std::min<int>(pending, threadPool->maxThreadCount());
    for (int i = 0; i < starts; ++i) {
        QMetaObject::invokeMethod(this, "startNextJob", Qt::QueuedConnection);
    }
}

void ExportManager::onSigningChecked(const QString& problem) {
    int refused = 0;
    int pending = 0;
    bool ended = false;
    int succeeded = 0;
    int failed = 0;
    {
        QMutexLocker lock(&mutex);
        checkingSigning = false;
        if (cancelFlag->loadAcquire() == 0 && !problem.isEmpty()) {
            const qsizetype before = pendingJobs.size();
            pendingJobs.removeIf([](const ExportJob& j) { return j.embedC2pa; });
            refused = int(before - pendingJobs.size());
            failedCount += refused;
            finishedCount.fetchAndAddOrdered(refused);
        }
        pending = int(pendingJobs.size());
        // A cancelled check has dropped the pending jobs already; nothing runs that could end the run later.
        ended = activeCount == 0 && (pending == 0 || cancelFlag->loadAcquire() != 0);
        succeeded = succeededCount;
        failed = failedCount;
    }
    if (refused > 0) {
        qWarning().noquote() << "[Export Failure]" << refused << "signed exports not started:" << problem;
        emit signingUnavailable(problem, refused);
    }
    if (ended) {
        emit exportFinished(succeeded, failed);
        return;
    }
    startPendingJobs(pending);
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
    if (job.thumbnail.isNull() && !job.thumbnailFile.isEmpty())
        job.thumbnail = progressThumbnail(job.thumbnailFile);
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
    // A failed job is no export done: the count is of the jobs that ended as asked, exported or cancelled.
    emit progressUpdated(n - failed, total);
    if (ended) {
        emit exportFinished(succeeded, failed);
        // The run's pictures and bands were freed on the pool's threads; what their arenas keep goes back.
        ProcessMemory::giveBack();
    } else if (pending) {
        QMetaObject::invokeMethod(this, "startNextJob", Qt::QueuedConnection);
    }
}

void ExportManager::onTaskStepChanged(int slotId, const QString& sourcePath, const QString& stepMessage) {
    emit updateSlot(slotId, sourcePath, stepMessage, slotThumbnails.value(slotId));
}
