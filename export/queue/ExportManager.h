#pragma once

#include "ExportJob.h"
#include "ExportResult.h"
#include "ExportSigning.h"

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

class QThreadPool;

// Runs one export run at a time: the jobs the export panel builds become export tasks on a private pool, at most three
// at once, each in one of the three progress rows ("slots", the lowest free one first). Reports each task's steps,
// each failure, the progress and the end of the run. Lives on the GUI thread: the panel calls it there and the tasks'
// signals arrive there as queued calls, so its slots all run on that thread. The tasks share only the cancel flag
// (an atomic) with it; the mutex guards the pending jobs, the free slots and the counters all the same, so that the
// bookkeeping stays whole should a caller ever reach it from another thread.
class ExportManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 3;
    // How long destruction waits for running tasks once they are told to stop. A task sees the flag between the
    // bands of its image and in its signing wait, but a RAW development or a file's last write runs to its end; a
    // task still running after this is handed to the service registry, which waits for it before the services go,
    // so that closing the window cannot hang.
    static constexpr int kShutdownWaitMs = 10000;

    explicit ExportManager(QObject* parent = nullptr, int shutdownWaitMs = kShutdownWaitMs);
    ~ExportManager() override;

    // The signing step of every task started from now on (the content-credential service unless replaced). A signer
    // given here comes without a signing check: give one after it with setSigningCheck.
    void setSigner(ExportSigner signer);
    // The check a run with signed jobs starts with, before any job (the installation's signing service's while the
    // tasks sign through it; an empty one checks nothing).
    void setSigningCheck(ExportSigningCheck check);

public slots:
    void startExport(const QList<ExportJob>& jobs);
    void cancelExport();

signals:
    void progressUpdated(int value, int total);
    void updateSlot(int slotId, const QString& filePath, const QString& stepMessage, const QPixmap& thumbnail);
    void slotFinished(int slotId, int remainingJobs);
    void exportFinished(int successCount, int failedCount);
    void exportFailed(const QString& filePath, const QString& error, ExportResult::C2paErrorType errorType);
    // The signed jobs of the run cannot be signed, so none of them was started: one report for all of them, with
    // the user's message. They count as failed; the run goes on with its unsigned jobs, if any.
    void signingUnavailable(const QString& message, int jobCount);

private slots:
    void startNextJob();
    void onTaskFinished(const ExportResult& result);
    void onTaskStepChanged(int slotId, const QString& sourcePath, const QString& stepMessage);
    void onSigningChecked(const QString& problem);

private:
    QThreadPool* threadPool = nullptr;
    QAtomicInt finishedCount = 0;
    int totalCount = 0;
    int succeededCount = 0;
    int failedCount = 0;
    QSharedPointer<QAtomicInt> cancelFlag;
    QMutex mutex;
    QList<ExportJob> pendingJobs;
    QList<int> freeSlots;
    int activeCount = 0;
    // The signing check of the run is under way: no job starts before it has answered.
    bool checkingSigning = false;

    // The thumbnails of the running jobs by slot: pixmaps stay on the GUI thread.
    QHash<int, QPixmap> slotThumbnails;
    ExportSigner signer;
    ExportSigningCheck signingCheck;
    int shutdownWaitMs;
    // Starts as many jobs as the pool runs at once (or fewer, when fewer are pending).
    void startPendingJobs(int pending);
};
