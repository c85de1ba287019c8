#pragma once

#include "SamplingRequest.h"
#include "SamplingResult.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <optional>

class QThreadPool;

// Runs the colour samples of the sampling point on a pool of three threads and keeps at most one request waiting,
// the newest: while the point is dragged the work stays bounded and the latest position is measured next.
class SamplingManager : public QObject {
    Q_OBJECT
public:
    SamplingManager();
    ~SamplingManager() override;

    QThreadPool* threadPool() const { return pool; }

signals:
    void sampleReady(const SamplingResult& result);

public slots:
    // Numbers the request and makes it the pending one, replacing one still waiting; returns its number, which
    // its result will carry.
    qint64 requestSample(const SamplingRequest& request);
    // Drops the pending request; results of requests sent before are not delivered.
    void cancelAll();
    void onTaskFinished(const SamplingResult& result);

private:
    // Mutex held.
    void tryStartNextTask();

    QThreadPool* pool = nullptr;
    QMutex mutex;
    QSet<qint64> runningIds;
    std::optional<SamplingRequest> pending;
    qint64 counter = 0;
    // Results with a number up to this one were asked for before the last cancelAll.
    qint64 cancelledUpTo = 0;
};
