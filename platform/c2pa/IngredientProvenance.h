#pragma once

#include "AssetEmbedding.h"
#include "ManifestCheck.h"
#include "StreamReader.h"

#include <QByteArray>
#include <QList>

namespace C2pa {

// What an ingredient's own content credentials bring to the manifest that uses it. The file's format is taken from
// its bytes. When the file carries a manifest store, its active manifest (the store's last) is validated with every
// manifest its ingredients link (ManifestCheck); the manifests so validated whose structure every reader takes as it
// is are carried into the new store, the ingredient assertion links the active one, and records what the
// validation found of it, failures included. The manifests further down keep what their own takers recorded. An active
// manifest that is not carried is known by that record alone, and a manifest nothing links is never carried. A store
// that is there but cannot be used (damaged, not the file's only one, in a place or a format this library does not
// read, larger than kMaxStore, nested too deep) or that is beyond a bound of the validation is not carried; the reason
// is recorded instead. A file without a store brings nothing.
struct IngredientProvenance {
    static constexpr std::int64_t kMaxStore = AssetEmbedding::kMaxStore;

    QList<QByteArray> manifests; // the manifest boxes to carry, in the store's order
    QByteArray activeLabel;      // the label of the linked manifest; empty when nothing is carried
    QByteArray activeHash;       // the hash of the linked manifest's box without its header, in activeAlgorithm
    // The algorithm of the link: the linked manifest's claim's, or, where that is none C2PA allows, SHA-256 over
    // its claim alone, named in the link.
    Digest::Algorithm activeAlgorithm = Digest::Algorithm::Sha256;
    bool activeAlgorithmNamed = false;
    // What the validation found of the active manifest and of the store as a whole.
    QList<ValidationStatus> statuses;
    // What it found of the manifests further down the history that the ingredient assertions there do not record.
    QList<IngredientDelta> deltas;

    // Throws Cancelled when cancelled says so between two steps. A time stamp in the store counts only when its
    // authority chains to one of timeStampRoots (PEM).
    static IngredientProvenance of(const StreamReader& asset, const CancelCheck& cancelled = {},
                                   const QByteArray& timeStampRoots = {});
};

} // namespace C2pa
