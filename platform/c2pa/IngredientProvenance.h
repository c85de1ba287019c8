#pragma once

#include "AssetFormat.h"
#include "StreamReader.h"

#include <QByteArray>
#include <QList>

namespace C2pa {

// One result of a validation as C2PA records it: the status code, the JUMBF URI of what was checked, and why.
struct ValidationStatus {
    QByteArray code;
    QByteArray url;
    QByteArray explanation; // empty when the code says it all
};

// What an ingredient's own content credentials bring to the manifest that uses it. When the ingredient's file
// carries a manifest store, its active manifest (the store's last) is validated: its claim signature against the
// certificate of its x5chain, every hashed link of its claim, and its hard binding over the ingredient's own bytes.
// The store's manifests are carried into the new store, the ingredient assertion links the active one, and records
// what the validation found, failures included. A store that cannot be taken out of the file or read as a store at
// all (damaged, larger than kMaxStore, nested too deep, too many manifests) is not carried; that is recorded
// instead. A file without a store brings nothing.
struct IngredientProvenance {
    static constexpr std::int64_t kMaxStore = 16 * 1024 * 1024;

    QList<QByteArray> manifests; // the manifest boxes to carry, in the store's order
    QByteArray activeLabel;      // the label of the linked manifest; empty when nothing is carried
    QByteArray activeHash;       // SHA-256 of the linked manifest's box without its header
    QList<ValidationStatus> statuses;

    static IngredientProvenance of(AssetFormat format, const StreamReader& asset);
};

} // namespace C2pa
