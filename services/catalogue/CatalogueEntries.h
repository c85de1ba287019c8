#pragma once

#include "AssetData.h"

#include <QHash>
#include <QList>
#include <QString>

// The catalogue in memory: the assets in their order (that of database.json, then of additions) and the indexes
// that find them by path and by id. An asset's position is found through its sequence number, given in catalogue
// order and never used twice, by a binary search: no index holds positions that a removal shifts, so a removal
// touches only the entries it removes, whatever the catalogue's size. GUI thread only.
class CatalogueEntries {
public:
    const QList<AssetData>& list() const { return assets; }
    qsizetype size() const { return assets.size(); }
    bool isEmpty() const { return assets.isEmpty(); }
    const AssetData& at(qsizetype position) const { return assets.at(position); }
    // The asset at a position, to change what is known of its file (not its id or path).
    AssetData& recordAt(qsizetype position) { return assets[position]; }

    // Whether an asset holds exactly this path (letter case included).
    bool holdsPath(const QString& path) const { return pathIndex.contains(path); }
    bool holdsId(const QString& assetId) const { return idIndex.contains(assetId); }
    // The position of an asset, or -1.
    int positionOf(const QString& assetId) const;

    // Appends an asset to the catalogue and its indexes.
    void append(const AssetData& asset);
    // Removes the assets at these positions (ascending, each once) from the catalogue and its indexes.
    void removePositions(const QList<int>& positions);
    // Takes a catalogue as read, with its indexes; its assets are numbered afresh from 0 in their order.
    void adopt(QList<AssetData>&& read, QHash<QString, int>&& readPaths, QHash<QString, quint64>&& readIds);
    // Gives the path or the id index room for `more` assets, one index a call, when adding them would grow it;
    // whether one grew.
    bool growAnIndexFor(qsizetype more);

    // What the catalogue held, taken whole (it is empty afterwards): to be freed away from the GUI thread.
    struct Taken {
        QList<AssetData> assets;
        QHash<QString, int> pathIndex;
        QHash<QString, quint64> idIndex;
        QList<quint64> sequences;
    };
    Taken takeAll();

    // The sequence numbers, for a walk over the catalogue in its order that survives removals meanwhile: the first
    // asset's (only when not empty), the one the next appended asset gets, the one at a position, and the position
    // of the first asset numbered `sequence` or later (size() when there is none).
    quint64 firstSequence() const { return sequences.first(); }
    quint64 nextSequenceNumber() const { return nextSequence; }
    quint64 sequenceAt(qsizetype position) const { return sequences.at(position); }
    qsizetype positionFrom(quint64 sequence) const;

    // True for the only form of id the catalogue makes: a UUID in lower case without braces. Ids read from
    // database.json become file names, so nothing else is accepted.
    static bool isValidAssetId(const QString& assetId);

private:
    QList<AssetData> assets;
    // The sequence number of each asset, in step with `assets`.
    QList<quint64> sequences;
    quint64 nextSequence = 0;
    // Path to the number of assets that hold it (database.json may hold a path twice).
    QHash<QString, int> pathIndex;
    // Asset id to its sequence number.
    QHash<QString, quint64> idIndex;
};
