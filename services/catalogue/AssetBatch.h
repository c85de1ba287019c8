#pragma once

#include "AssetData.h"

#include <QList>
#include <QSet>
#include <QString>

// The bookkeeping of one addition (or of the start-up load): the thumbnail tasks that have not reported yet and
// the assets whose tasks have, by outcome, in the order they finished. An addition's files arrive in pieces: until
// the last has, the batch does not end, however many of its tasks have reported.
struct AssetBatch {
    QSet<QString> pendingIds;
    QList<AssetData> succeeded;
    QList<AssetData> failed;
    bool arriving = false;
};
