#pragma once

#include "AssetData.h"
#include "CatalogueCapacity.h"
#include "KeptAside.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the read of database.json found, made on any thread: the catalogue as it is to be taken, with its indexes,
// and what the read did with a file it could not take as it was.
struct CatalogueRead {
    QList<AssetData> assets;
    QHash<QString, int> pathIndex;
    QHash<QString, quint64> idIndex; // sequence numbers are the positions at the read
    KeptAside::Notice notice;
    bool savingBlocked = false;
    // A repaired catalogue was written in place of the damaged file; how that went.
    bool saved = false;
    bool saveSucceeded = false;
    QString saveError;
    // The read catalogue counted against the limits it was read with.
    CatalogueCapacity capacity;
    // The ids of a catalogue read from its file, whole or repaired; none when the file gave no catalogue to go by.
    std::optional<QStringList> catalogued;
};

// Reads database.json into a catalogue on the calling thread, whichever it is: the entries the reader finds, their
// ids checked and repaired, a damaged file kept aside (moved, or copied before the repaired catalogue is written in
// its place). Touches nothing of the running catalogue: what it found is taken as a whole on the GUI thread.
class CatalogueLoad {
public:
    CatalogueLoad() = delete;

    // Reads and checks database.json, holding it to the limits given: the body of a load, on whichever thread.
    static CatalogueRead readCatalogue(const QString& path, const CatalogueCapacity& limits);
    // Moves an unusable database.json out of the way, so that the next save cannot overwrite it.
    static void keepFileAside(CatalogueRead& read, const QString& path, const QString& reason);
};
