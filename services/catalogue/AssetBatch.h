#pragma once

#include "AssetData.h"

#include <QList>
#include <QSet>
#include <QString>

// The bookkeeping of one addition (or of the start-up load): the thumbnail tasks that have not reported yet and
// the assets whose tasks have, by outcome, in the order they finished.
struct AssetBatch {
    QSet<QString> pendingIds;
    QList<AssetData> succeeded;
    QList<AssetData> failed;
};
