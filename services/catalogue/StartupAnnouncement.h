#pragma once

#include "AssetData.h"

#include <QList>
#include <QUuid>

#include <functional>

class CatalogueEntries;

// The announcement of the catalogue at start-up, some assets a turn of the event loop, so that the window keeps
// answering while a catalogue of 200,000 goes out. It walks the catalogue by sequence numbers, not a copy of it:
// removals meanwhile (a receiver may remove assets) only shorten the walk, and marking a file missing does not copy
// every asset of a list shared with a copy. It holds the additions made meanwhile, so that their rows come after the
// catalogue's, as they stand in it.
// GUI thread only.
class StartupAnnouncement {
public:
    // An addition made while the start-up was being announced.
    struct HeldBatch {
        QList<AssetData> assets;
        bool isUserInitiated = false;
    };

    // Begins the announcement of the catalogue as it is, under a new batch id; nothing to announce when it is empty.
    void begin(const CatalogueEntries& catalogue);
    bool isAnnouncing() const { return announcing; }
    // The start-up's batch: it holds no thumbnail, and ends once every asset has been announced.
    const QUuid& batchId() const { return startupBatchId; }
    // The catalogue was replaced, and numbered afresh: what was still to announce of the one before is gone.
    void forgetRest() { next = end; }

    // Announces the assets in catalogue order, each marked missing or not, until every one is or the turn's time is
    // up; true when every one is (the announcement is then over).
    bool announceTurn(CatalogueEntries& catalogue, const std::function<void(const AssetData&)>& announce);
    // The files found missing, but those no longer in the catalogue (removed while the rest was announced).
    QList<AssetData> takeMissing(const CatalogueEntries& catalogue);

    void hold(const QList<AssetData>& batchAssets, bool isUserInitiated);
    QList<HeldBatch> takeHeld();

private:
    bool announcing = false;
    // From the first sequence number not yet announced up to the first an addition got.
    quint64 next = 0;
    quint64 end = 0;
    QList<AssetData> missing;
    QList<HeldBatch> held;
    QUuid startupBatchId;
};
