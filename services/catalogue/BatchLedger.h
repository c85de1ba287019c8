#pragma once

#include "AssetBatch.h"
#include "AssetData.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class CatalogueEntries;

// The bookkeeping of the batches whose thumbnails are still being made: which batch each asset's task belongs to,
// and for each batch the tasks that have not reported and the assets of those that have. A batch ends once its last
// task has reported and, for an addition, its last file has arrived; what ends is handed back, for the service to
// announce (never while the lock is held). Its lock guards the two tables and nothing else.
class BatchLedger {
public:
    // A batch that has ended, with copies of its lists.
    struct Ended {
        QUuid batchId;
        QList<AssetData> succeeded;
        QList<AssetData> failed;
    };

    // Whether an asset's task belongs to a batch.
    bool holds(const QString& assetId);
    // Whether a batch has tasks still to report, or files still to come.
    bool isEmpty();
    // Enters the assets into the batch, which is made (its files still arriving) when `batchId` is null.
    void admit(QUuid& batchId, const QList<AssetData>& added);
    // Gives the table of assets, or else the batch's pending tasks, room for `more` assets, when adding them would
    // grow it; whether one grew.
    bool growFor(const QUuid& batchId, qsizetype more);
    // The batch's files are all in: it ends now unless tasks are still to report.
    std::optional<Ended> close(const QUuid& batchId);
    // The batches' files will not all come (the additions were ended): each ends once its tasks have reported.
    void stopArriving(const QList<QUuid>& batchIds);
    // An asset's task reported: the asset (found in the catalogue, where it may no longer be) joins its batch's list
    // by outcome; the batch ends when that was its last task and its files are all in.
    std::optional<Ended> complete(const QString& assetId, bool succeeded, const CatalogueEntries& catalogue);

    // What a clearing leaves: the batches keep only the tasks of these assets (those on the pool); the rest of the
    // tables is handed back, to be freed off the GUI thread, with the batches that end for want of tasks (but for
    // the one given, the start-up's, which ends with its announcement).
    struct Cleared {
        QHash<QString, QUuid> formerBatchOfAsset;
        QList<QSet<QString>> formerPending;
        QList<QUuid> completed;
    };
    Cleared keepOnly(const QSet<QString>& running, const QUuid& startupBatchId);

private:
    QMutex mutex;
    QHash<QString, QUuid> batchOfAsset;
    QHash<QUuid, AssetBatch> batches;
};
