#pragma once

#include "BatchLedger.h"
#include "CatalogueEntries.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <deque>

// What a Clear all lets go of: the catalogue it took whole, the thumbnails of additions that will never start, the
// batch tables as they were, and where the cleared assets' files are. Handed to the writer's thread and disposed of
// there, after the saves asked for before: the names of 200,000 files, and freeing 200,000 records and their
// indexes, would each hold up the window.
struct ClearedCatalogue {
    CatalogueEntries::Taken entries;
    std::deque<QString> waitingThumbnails;
    QHash<QString, QUuid> formerBatchOfAsset;
    QList<QSet<QString>> formerPending;
    QString thumbnailFolder;
    QString rawFolder;

    // Removes the cleared assets' thumbnails and the working files of their RAW images (those once no load or export
    // uses them), frees everything held, and gives the memory the process no longer uses back to the system.
    void dispose();
};
