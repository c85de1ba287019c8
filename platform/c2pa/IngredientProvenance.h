#pragma once

#include "ManifestCheck.h"
#include "StreamReader.h"

#include <QByteArray>
#include <QList>

namespace C2pa {

// What an ingredient's own content credentials bring to the manifest that uses it. The file's format is taken from
// its bytes. When the file carries a manifest store, its active manifest (the store's last) is validated
// (ManifestCheck); the store's manifests are carried into the new store, the ingredient assertion links the active
// one, and records what the validation found, failures included. A store that is there but cannot be used (damaged,
// not the file's only one, in a place or a format this library does not read, larger than kMaxStore, nested too
// deep) or that is beyond a bound of the validation is not carried; the reason is recorded instead. A file without a
// store brings nothing.
struct IngredientProvenance {
    static constexpr std::int64_t kMaxStore = 16 * 1024 * 1024;

    QList<QByteArray> manifests; // the manifest boxes to carry, in the store's order
    QByteArray activeLabel;      // the label of the linked manifest; empty when nothing is carried
    QByteArray activeHash;       // SHA-256 of the linked manifest's box without its header
    QList<ValidationStatus> statuses;

    // Throws Cancelled when cancelled says so between two steps.
    static IngredientProvenance of(const StreamReader& asset, const CancelCheck& cancelled = {});
};

} // namespace C2pa
