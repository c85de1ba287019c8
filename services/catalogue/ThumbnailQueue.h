#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>

// The thumbnails waiting to be read or made, and those on the pool, by the road they came: those the strip wants
// (one the user chose first, then the rows on view), started while fewer run than the pool has threads, ahead of
// those of additions, started a few a pool thread at a time: an addition of 200,000 is not 200,000 tasks waiting
// in memory, and wishes the user has scrolled past are replaced before they cost anything. It starts nothing itself:
// the service starts each task it is handed. GUI thread only.
class ThumbnailQueue {
public:
    // Starts the task of an asset; false when there is none to start (the asset is gone, or its batch).
    using Start = std::function<bool(const QString& assetId)>;

    // The rows on view, nearest first: they replace the wishes of an earlier call that have not started.
    void wantOnView(const QList<QString>& assetIds) { viewWanted = assetIds; }
    // A thumbnail the user chose: ahead of every other wish.
    void wantFirst(const QString& assetId);
    // The thumbnail of an asset an addition brought, after those queued before.
    void queueAddition(const QString& assetId) { additionWaiting.push_back(assetId); }

    // Starts wishes while fewer than `bound` of them run.
    void startWanted(qsizetype bound, const Start& start);
    // Starts the thumbnails of additions while fewer than `bound` of them run.
    void startAdditions(qsizetype bound, const Start& start);

    // A task has reported: on which road it had come.
    struct Finished {
        bool wanted = false;
        bool addition = false;
    };
    Finished finished(const QString& assetId);

    // The assets whose tasks are on the pool.
    QSet<QString> running() const;
    // The thumbnails of additions not yet started, taken (a clearing: they never will be).
    std::deque<QString> takeWaitingAdditions();

private:
    // The wishes not started: those chosen by the user first, then those on view.
    QList<QString> refreshWanted;
    QList<QString> viewWanted;
    // The ids whose wanted thumbnail is being read or made.
    QSet<QString> wantedRunning;
    // The thumbnails of additions, in order, not yet started; and those on the pool.
    std::deque<QString> additionWaiting;
    QSet<QString> additionRunning;
};
