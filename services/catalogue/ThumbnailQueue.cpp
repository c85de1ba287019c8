#include "ThumbnailQueue.h"

#include <utility>

void ThumbnailQueue::wantFirst(const QString& assetId) {
    refreshWanted.removeAll(assetId);
    refreshWanted.prepend(assetId);
}

void ThumbnailQueue::startWanted(qsizetype bound, const Start& start) {
    while (wantedRunning.size() < bound && (!refreshWanted.isEmpty() || !viewWanted.isEmpty())) {
        const QString id = !refreshWanted.isEmpty() ? refreshWanted.takeFirst() : viewWanted.takeFirst();
        if (wantedRunning.contains(id))
            continue;
        if (start(id))
            wantedRunning.insert(id);
    }
}

void ThumbnailQueue::startAdditions(qsizetype bound, const Start& start) {
    while (additionRunning.size() < bound && !additionWaiting.empty()) {
        const QString id = std::move(additionWaiting.front());
        additionWaiting.pop_front();
        if (start(id))
            additionRunning.insert(id);
    }
}

ThumbnailQueue::Finished ThumbnailQueue::finished(const QString& assetId) {
    Finished road;
    road.wanted = wantedRunning.remove(assetId);
    road.addition = additionRunning.remove(assetId);
    return road;
}

QSet<QString> ThumbnailQueue::running() const {
    QSet<QString> all = additionRunning;
    all.unite(wantedRunning);
    return all;
}

std::deque<QString> ThumbnailQueue::takeWaitingAdditions() {
    return std::exchange(additionWaiting, {});
}
