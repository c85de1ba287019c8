#include "BatchLedger.h"

#include "CatalogueEntries.h"
#include "IndexRoom.h"

#include <QMutexLocker>

#include <utility>

bool BatchLedger::holds(const QString& assetId) {
    QMutexLocker lock(&mutex);
    return batchOfAsset.contains(assetId);
}

bool BatchLedger::isEmpty() {
    QMutexLocker lock(&mutex);
    return batches.isEmpty();
}

void BatchLedger::admit(QUuid& batchId, const QList<AssetData>& added) {
    // Stored before any of its results can be handled: they are delivered only through the event loop.
    QMutexLocker lock(&mutex);
    if (batchId.isNull()) {
        batchId = QUuid::createUuid();
        AssetBatch batch;
        batch.arriving = true;
        batches.insert(batchId, batch);
    }
    const auto batch = batches.find(batchId);
    for (const AssetData& asset : added) {
        batchOfAsset.insert(asset.id, batchId);
        if (batch != batches.end())
            batch->pendingIds.insert(asset.id);
    }
}

bool BatchLedger::growFor(const QUuid& batchId, qsizetype more) {
    QMutexLocker lock(&mutex);
    if (IndexRoom::growFor(batchOfAsset, more))
        return true;
    if (batchId.isNull())
        return false;
    const auto batch = batches.find(batchId);
    return batch != batches.end() && IndexRoom::growFor(batch->pendingIds, more);
}

std::optional<BatchLedger::Ended> BatchLedger::close(const QUuid& batchId) {
    QMutexLocker lock(&mutex);
    const auto found = batches.find(batchId);
    if (found == batches.end())
        return std::nullopt;
    found->arriving = false;
    if (!found->pendingIds.isEmpty())
        return std::nullopt;
    Ended ended{batchId, found->succeeded, found->failed};
    batches.erase(found);
    return ended;
}

void BatchLedger::stopArriving(const QList<QUuid>& batchIds) {
    QMutexLocker lock(&mutex);
    for (const QUuid& batchId : batchIds)
        if (const auto found = batches.find(batchId); found != batches.end())
            found->arriving = false;
}

std::optional<BatchLedger::Ended> BatchLedger::complete(const QString& assetId, bool succeeded,
                                                        const CatalogueEntries& catalogue) {
    QMutexLocker lock(&mutex);
    const auto entry = batchOfAsset.constFind(assetId);
    if (entry == batchOfAsset.constEnd())
        return std::nullopt;
    const QUuid batchId = entry.value();
    batchOfAsset.erase(entry);
    const auto found = batches.find(batchId);
    if (found == batches.end())
        return std::nullopt;
    AssetBatch& batch = found.value();
    batch.pendingIds.remove(assetId);
    const int position = catalogue.positionOf(assetId);
    if (position >= 0)
        (succeeded ? batch.succeeded : batch.failed).append(catalogue.at(position));
    if (!batch.pendingIds.isEmpty() || batch.arriving)
        return std::nullopt;
    Ended ended{batchId, batch.succeeded, batch.failed};
    // Removed before the signal: a receiver that adds files again must not find this batch half gone.
    batches.erase(found);
    return ended;
}

BatchLedger::Cleared BatchLedger::keepOnly(const QSet<QString>& running, const QUuid& startupBatchId) {
    Cleared cleared;
    QMutexLocker lock(&mutex);
    QHash<QString, QUuid> kept;
    for (const QString& id : running)
        if (const auto entry = batchOfAsset.constFind(id); entry != batchOfAsset.constEnd())
            kept.insert(id, entry.value());
    cleared.formerBatchOfAsset = std::exchange(batchOfAsset, kept);
    for (auto batch = batches.begin(); batch != batches.end(); ++batch) {
        QSet<QString> pending;
        for (auto entry = kept.cbegin(); entry != kept.cend(); ++entry)
            if (entry.value() == batch.key())
                pending.insert(entry.key());
        cleared.formerPending.append(std::exchange(batch->pendingIds, pending));
        if (pending.isEmpty() && !batch->arriving && batch.key() != startupBatchId)
            cleared.completed.append(batch.key());
    }
    return cleared;
}
