#include "CatalogueEntries.h"

#include "IndexRoom.h"
#include "SequenceIndex.h"

#include <algorithm>
#include <utility>

int CatalogueEntries::positionOf(const QString& assetId) const {
    return SequenceIndex::positionOf(idIndex, sequences, assetId);
}

void CatalogueEntries::append(const AssetData& asset) {
    ++pathIndex[asset.path];
    idIndex.insert(asset.id, nextSequence);
    sequences.append(nextSequence++);
    assets.append(asset);
}

void CatalogueEntries::removePositions(const QList<int>& positions) {
    for (const int position : positions) {
        const AssetData& asset = assets.at(position);
        idIndex.remove(asset.id);
        if (const auto held = pathIndex.find(asset.path); held != pathIndex.end() && --held.value() <= 0)
            pathIndex.erase(held);
    }
    if (positions.size() == 1) {
        assets.removeAt(positions.first());
        sequences.removeAt(positions.first());
        return;
    }
    SequenceIndex::removeAt(assets, sequences, positions);
}

void CatalogueEntries::adopt(QList<AssetData>&& read, QHash<QString, int>&& readPaths,
                             QHash<QString, quint64>&& readIds) {
    assets = std::move(read);
    pathIndex = std::move(readPaths);
    idIndex = std::move(readIds);
    sequences.clear();
    sequences.reserve(assets.size());
    for (qsizetype i = 0; i < assets.size(); ++i)
        sequences.append(quint64(i));
    nextSequence = quint64(assets.size());
}

bool CatalogueEntries::growAnIndexFor(qsizetype more) {
    return IndexRoom::growFor(pathIndex, more) || IndexRoom::growFor(idIndex, more);
}

CatalogueEntries::Taken CatalogueEntries::takeAll() {
    Taken taken;
    taken.assets = std::exchange(assets, {});
    taken.pathIndex = std::exchange(pathIndex, {});
    taken.idIndex = std::exchange(idIndex, {});
    taken.sequences = std::exchange(sequences, {});
    return taken;
}

qsizetype CatalogueEntries::positionFrom(quint64 sequence) const {
    return std::lower_bound(sequences.cbegin(), sequences.cend(), sequence) - sequences.cbegin();
}

bool CatalogueEntries::isValidAssetId(const QString& assetId) {
    // What QUuid::toString(QUuid::WithoutBraces) writes for a UUID that is not null, checked character by character:
    // every id of the catalogue is checked at each start, and a parse and a rewrite each cost far more.
    if (assetId.size() != 36)
        return false;
    bool allZero = true;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = assetId.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) {
            allZero = allZero && c == u'0';
        } else {
            return false;
        }
    }
    return !allZero;
}
