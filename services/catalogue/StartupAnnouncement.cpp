#include "StartupAnnouncement.h"

#include "CatalogueEntries.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <utility>

namespace {

// How long one turn of the event loop announces catalogued assets at start-up: a catalogue of 200,000 goes out in a
// hundred turns or so, and the window answers between them (a click opens its photograph meanwhile).
constexpr qint64 kAnnounceMilliseconds = 10;

} // namespace

void StartupAnnouncement::begin(const CatalogueEntries& catalogue) {
    startupBatchId = QUuid::createUuid();
    if (catalogue.isEmpty())
        return;
    announcing = true;
    next = catalogue.firstSequence();
    end = catalogue.nextSequenceNumber();
    missing.clear();
}

bool StartupAnnouncement::announceTurn(CatalogueEntries& catalogue,
                                       const std::function<void(const AssetData&)>& announce) {
    QElapsedTimer turn;
    turn.start();
    int announced = 0;
    while (true) {
        // Looked up again after each announcement: a receiver may have removed assets, which moves the others.
        const qsizetype position = catalogue.positionFrom(next);
        if (position == catalogue.size() || catalogue.sequenceAt(position) >= end)
            break;
        next = catalogue.sequenceAt(position) + 1;
        AssetData asset = catalogue.at(position);
        asset.missing = QFileInfo::exists(asset.path) ? 0 : 1;
        catalogue.recordAt(position).missing = asset.missing;
        if (asset.missing)
            missing.append(asset);
        announce(asset);
        if ((++announced & 255) == 0 && turn.elapsed() >= kAnnounceMilliseconds)
            return false;
    }
    announcing = false;
    return true;
}

QList<AssetData> StartupAnnouncement::takeMissing(const CatalogueEntries& catalogue) {
    QList<AssetData> found = std::exchange(missing, {});
    // Found missing, then removed (Clear all) while the rest was announced: no longer the catalogue's to report.
    found.removeIf([&catalogue](const AssetData& asset) { return !catalogue.holdsId(asset.id); });
    return found;
}

void StartupAnnouncement::hold(const QList<AssetData>& batchAssets, bool isUserInitiated) {
    held.append({batchAssets, isUserInitiated});
}

QList<StartupAnnouncement::HeldBatch> StartupAnnouncement::takeHeld() {
    return std::exchange(held, {});
}
