#pragma once

#include "AssetEmbedding.h"
#include "ManifestStoreView.h"
#include "StreamReader.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>

#include <functional>
#include <map>
#include <utility>

namespace C2pa {

// One result of a validation as C2PA records it: the status code, the JUMBF URI of what was checked, and why.
struct ValidationStatus {
    QByteArray code;
    QByteArray url;
    QByteArray explanation; // empty when the code says it all
};

// Whether the caller asked for the work to stop; read between the steps of a validation.
using CancelCheck = std::function<bool()>;

// Validates one manifest of a store against the asset that carries the store: the claim signature and its signing
// certificate, every hashed link of the claim (each assertion hashed once, found through the manifest's index,
// decoded when it is CBOR), and the hard binding over the asset's bytes, whose exclusions must be exactly where the
// asset holds the store; an update manifest's binding is its parent manifest's. Every bound is checked before the
// work it limits: beyond one the check throws LimitExceeded, and Cancelled when the cancel check says so.
class ManifestCheck {
public:
    static constexpr int kMaxReferences = 1024;                       // hashed links of one claim
    static constexpr int kMaxStatuses = 2 * kMaxReferences + 32;      // statuses of one validation
    static constexpr qsizetype kMaxClaim = 1 << 20;                   // bytes of a claim's CBOR
    static constexpr qsizetype kMaxSignature = 1 << 20;               // bytes of a claim signature's CBOR
    static constexpr qsizetype kMaxDecoded = 1 << 20;                 // bytes of an assertion decoded whole
    static constexpr std::int64_t kMaxHashed = std::int64_t(1) << 30; // bytes hashed, store and asset together

    ManifestCheck(const ManifestStoreView& store, const StreamReader& asset, const QList<ByteRange>& storeRanges,
                  CancelCheck cancelled);

    QList<ValidationStatus> run(const ManifestView& manifest);

private:
    void add(const QByteArray& code, const QByteArray& url, const QByteArray& explanation = {});
    void step() const;
    void charge(std::int64_t bytes);
    const ManifestView::Assertion* checkReference(const ManifestView& manifest, const QCborMap& reference,
                                                  const QString& claimAlgorithm);
    void checkBinding(const ManifestView& owner, const ManifestView::Assertion& binding, const QString& claimAlgorithm,
                      bool storeGrew);
    void checkUpdateBinding(const ManifestView& manifest, const QList<const ManifestView::Assertion*>& linked);

    const ManifestStoreView& store;
    const StreamReader& asset;
    const QList<ByteRange> storeRanges;
    const CancelCheck cancelled;
    QList<ValidationStatus> statuses;
    std::int64_t hashed = 0;
    // Each assertion's hash under each algorithm, and whether it decodes, computed once however often it is linked.
    std::map<std::pair<const ManifestView::Assertion*, int>, QByteArray> hashes;
    std::map<const ManifestView::Assertion*, bool> decodes;
};

} // namespace C2pa
