#include "CatalogueLoad.h"

#include "CatalogueEntries.h"
#include "CatalogueFiles.h"
#include "CatalogueReader.h"
#include "CatalogueWriter.h"
#include "RegularFile.h"

#include <QSet>
#include <QUuid>
#include <QtDebug>

#include <thread>
#include <utility>
#include <vector>

using CatalogueFiles::removeFileIfPresent;

void CatalogueLoad::keepFileAside(CatalogueRead& read, const QString& path, const QString& reason) {
    const QString aside = KeptAside::moveAside(path);
    if (!aside.isEmpty()) {
        qWarning().noquote() << "[AssetDB]" << reason << "The file was kept as" << aside;
        read.notice = {KeptAside::Notice::Outcome::Replaced, aside, reason};
        return;
    }
    read.savingBlocked = true;
    read.notice = {KeptAside::Notice::Outcome::LeftInPlace, path, reason};
    qWarning().noquote() << "[AssetDB]" << reason
                         << "The file could not be moved aside; the catalogue will not be saved.";
}

CatalogueRead CatalogueLoad::readCatalogue(const QString& path, const CatalogueCapacity& limits) {
    CatalogueRead result;
    result.capacity = limits;
    QList<AssetData>& assets = result.assets;
    QHash<QString, int>& pathIndex = result.pathIndex;
    QHash<QString, quint64>& idIndex = result.idIndex;
    const auto keepFileAside = [&result, &path](const QString& reason) {
        CatalogueLoad::keepFileAside(result, path, reason);
    };

    RegularFile file(path, CatalogueCapacity::maxDatabaseBytes);
    if (file.status() == RegularFile::Status::Absent)
        return result;
    const QByteArray bytes = file.readAll();
    if (bytes.isNull()) {
        qWarning().noquote() << "[AssetDB] FATAL: Failed to open database file for reading.";
        qWarning().noquote() << "[AssetDB]   Reason:" << file.reason();
        keepFileAside(QStringLiteral("database.json is not readable: %1.").arg(file.reason()));
        return result;
    }
    CatalogueReader::Result read = CatalogueReader::read(bytes, limits.assetLimit());
    if (read.outcome == CatalogueReader::Outcome::NoCatalogue) {
        keepFileAside(QStringLiteral("database.json holds no catalogue."));
        return result;
    }
    if (read.outcome == CatalogueReader::Outcome::AssetsNotAList) {
        keepFileAside(QStringLiteral("The \"assets\" of database.json is not a list."));
        return result;
    }

    // Every entry that names a file is kept. The id names the entry's thumbnail file, so it must be the catalogue's
    // own form and each id must be used once: the ids that already are keep their entries (and their thumbnails);
    // a UUID spelt another way (capitals, braces) is written the catalogue's way when that id is free, and every
    // other entry gets a fresh id, its thumbnail then being made again.
    std::vector<CatalogueReader::Entry>& entries = read.entries;
    const qsizetype count = qsizetype(entries.size());
    int repaired = 0;
    const int dropped = int(read.leftOut);
    const qsizetype unnamed = read.leftOutUnnamed, tooLarge = read.leftOutTooLarge, pastLimit = read.leftOutPastLimit;
    std::vector<bool> validIds(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        validIds[i] = CatalogueEntries::isValidAssetId(entries[i].id);
    // The valid ids, gathered only when an id has to be repaired: a new id must not take one of them.
    QSet<QString> takenIds;
    bool takenIdsGathered = false;
    assets.reserve(count);
    idIndex.reserve(count);
    // The index of paths is built beside the rest.
    std::thread pathIndexing([&entries, &pathIndex, count] {
        pathIndex.reserve(count);
        for (const CatalogueReader::Entry& entry : entries)
            ++pathIndex[entry.path];
    });
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CatalogueReader::Entry& entry = entries[i];
        AssetData asset;
        asset.path = entry.path;
        asset.id = entry.id;
        // idIndex holds the ids used so far. A valid id is entered by the one look-up that tells whether it was
        // used before (the entry that used it keeps it).
        bool fresh = validIds[i];
        if (fresh) {
            const qsizetype idsBefore = idIndex.size();
            quint64& slot = idIndex[asset.id];
            fresh = idIndex.size() != idsBefore;
            if (fresh)
                slot = quint64(assets.size());
        }
        if (!fresh) {
            if (!std::exchange(takenIdsGathered, true))
                for (std::size_t j = 0; j < entries.size(); ++j)
                    if (validIds[j])
                        takenIds.insert(entries[j].id);
            const QUuid spelt = QUuid::fromString(entry.id);
            asset.id = spelt.isNull() ? QString() : spelt.toString(QUuid::WithoutBraces);
            if (asset.id.isEmpty() || takenIds.contains(asset.id) || idIndex.contains(asset.id))
                asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // A file under the new name is no thumbnail of this entry's photograph.
            removeFileIfPresent(CatalogueFiles::thumbnailCachePath(asset.id));
            ++repaired;
            idIndex.insert(asset.id, quint64(assets.size()));
        } else if (entry.sizeLeftOut) {
            // A size no file has is not kept, and the next save would drop it: the user is told, the file kept.
            ++repaired;
        }
        asset.lastModified = entry.lastModified;
        asset.fileSize = entry.fileSize;
        assets.append(std::move(asset));
    }
    pathIndexing.join();
    read = {};
    result.capacity.reset(assets);
    const auto knownAsRead = [&result] {
        QStringList& ids = result.catalogued.emplace();
        ids.reserve(result.assets.size());
        for (const AssetData& asset : std::as_const(result.assets))
            ids.append(asset.id);
    };
    if (repaired == 0 && dropped == 0) {
        knownAsRead();
        return result;
    }

    // The file as it was goes aside before anything is written over it; then the catalogue as repaired takes its
    // place, so that the next start finds what this one shows.
    QString reason = QStringLiteral("database.json held %1 entries the catalogue could not take as they stand: %2 "
                                    "repaired, %3 left out.")
                         .arg(repaired + dropped)
                         .arg(repaired)
                         .arg(dropped);
    if (dropped > 0)
        reason += QStringLiteral(" Left out: %1 naming no file, %2 larger than %3 bytes, %4 past the %5 photographs "
                                 "a catalogue holds.")
                      .arg(unnamed)
                      .arg(tooLarge)
                      .arg(CatalogueReader::maxPieceBytes)
                      .arg(pastLimit)
                      .arg(limits.assetLimit());
    const QString aside = KeptAside::copyAside(path, bytes);
    if (aside.isEmpty()) {
        result.savingBlocked = true;
        result.notice = {KeptAside::Notice::Outcome::LeftInPlace, path, reason};
        qWarning().noquote() << "[AssetDB]" << reason
                             << "No copy of the file could be kept; the catalogue will not be saved.";
        return result;
    }
    result.notice = {KeptAside::Notice::Outcome::Repaired, aside, reason};
    qWarning().noquote() << "[AssetDB]" << reason << "The file as it was is kept as" << aside;
    // Nothing else writes database.json before the catalogue is taken.
    result.saved = true;
    result.saveSucceeded = CatalogueWriter::writeDatabase(path, assets, &result.saveError);
    knownAsRead();
    return result;
}
