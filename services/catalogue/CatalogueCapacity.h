#pragma once

#include "AssetData.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// How large the catalogue may grow. A start reads database.json only up to a bound (the file comes from outside, and
// must not cost the start unbounded memory or time), so the catalogue never grows past what that bound holds: at most
// maxAssets photographs in a file of at most maxDatabaseBytes, whatever their dates and sizes come to be. An
// addition that would pass either is refused, so every catalogue the program saves is one the next start reads.
//
// The tally counts each photograph at the most its entry may take in database.json: a later change of its date or
// size never makes the file larger than was counted.
class CatalogueCapacity {
public:
    // A million photographs whose paths are 255 bytes long take some 460 MB at the most.
    static constexpr qsizetype maxAssets = 1'000'000;
    static constexpr qint64 maxDatabaseBytes = 512LL * 1024 * 1024;

    explicit CatalogueCapacity(qsizetype assetLimit = maxAssets, qint64 byteLimit = maxDatabaseBytes);

    // Counts a photograph of this path in when the catalogue has room for it; false (and nothing counted) otherwise.
    bool take(const QString& path);
    // Counts out a photograph that was counted in.
    void giveBack(const QString& path);
    // Counts every photograph of the catalogue, as it was read, whether or not it has room for more.
    void reset(const QList<AssetData>& catalogue);

    qsizetype assetLimit() const { return maxCount; }
    qint64 byteLimit() const { return maxUsed; }
    qsizetype assets() const { return count; }
    qint64 bytes() const { return used; }

    // The most the entry of a photograph of this path may take in database.json as the program writes it: its
    // path in JSON's escaped form, the longest date and size, the indentation and the separator after it.
    static qint64 largestEntryBytes(const QString& path);
    // What database.json takes besides its entries.
    static qint64 frameBytes();
    // Why a file was not added, for the list of files not added: the limit, as the user reads it.
    QString refusal() const;

private:
    qsizetype maxCount;
    qint64 maxUsed;
    qsizetype count = 0;
    qint64 used;
};
