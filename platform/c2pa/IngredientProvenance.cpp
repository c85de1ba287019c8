#include "IngredientProvenance.h"

#include "AssetEmbedding.h"
#include "AssetFormat.h"
#include "C2paFailure.h"
#include "Digest.h"
#include "Jumbf.h"
#include "ManifestStoreView.h"

#include <cstring>
#include <optional>

namespace C2pa {

namespace {

const QByteArray kUnusable = "The ingredient's manifest store cannot be read: ";
const QByteArray kNotValidated = "The ingredient's manifest store was not validated: ";
const QByteArray kNotCarried = "The ingredient's manifests are not carried: ";

IngredientProvenance recorded(const QByteArray& explanation) {
    IngredientProvenance provenance;
    provenance.statuses.append({"general.error", "self#jumbf=/c2pa", explanation});
    return provenance;
}

// Whether the file holds a manifest store's description anywhere: the store's type UUID after a 'jumd' box type.
bool holdsStoreSomewhere(const StreamReader& file, const CancelCheck& cancelled) {
    const QByteArray signature = "jumd" + Jumbf::manifestStoreType;
    constexpr std::int64_t kBlock = 1 << 20;
    for (std::int64_t at = 0; at < file.size(); at += kBlock - signature.size()) {
        if (cancelled && cancelled())
            throw Cancelled();
        const QByteArray block = file.read(at, std::min<std::int64_t>(kBlock, file.remaining(at)));
        if (block.contains(signature))
            return true;
        if (block.size() < kBlock)
            break;
    }
    return false;
}

} // namespace

IngredientProvenance IngredientProvenance::of(const StreamReader& asset, const CancelCheck& cancelled,
                                              const QByteArray& timeStampRoots) {
    const auto format = assetFormatOf(asset);
    if (!format)
        return holdsStoreSomewhere(asset, cancelled)
                   ? recorded(kUnusable + "it is in a file of a format this library does not read.")
                   : IngredientProvenance();
    FoundStore found;
    try {
        found = AssetEmbedding::locateStore(*format, asset, kMaxStore);
    } catch (const LimitExceeded& limit) {
        return recorded(kNotValidated + limit.what());
    } catch (const StoreFailure& failure) {
        return recorded(kUnusable + failure.what());
    } catch (const Cancelled&) {
        throw;
    } catch (const C2paFailure& failure) {
        // A file whose structure cannot be walked: whatever store it may hold cannot be found where it belongs.
        return holdsStoreSomewhere(asset, cancelled) ? recorded(kUnusable + failure.what()) : IngredientProvenance();
    }
    if (found.bytes.isEmpty())
        return holdsStoreSomewhere(asset, cancelled)
                   ? recorded(kUnusable + "it is not where the file's format keeps one.")
                   : IngredientProvenance();

    IngredientProvenance provenance;
    try {
        const ManifestStoreView store(found.bytes);
        const ManifestView& active = store.manifests().last();
        ManifestCheck check(store, asset, found.ranges, cancelled, timeStampRoots);
        provenance.statuses = check.run(active);
        provenance.deltas = check.ingredientDeltas();
        // A store readers cannot take is no history to record findings of or to carry: there is none to read.
        if (!check.unusable().isEmpty())
            return recorded(kUnusable + check.unusable());
        // Only what was validated and what every reader takes as it is goes into the new store; the rest is
        // known only by what its validation recorded.
        const QList<const ManifestView*> carried = check.carriable();
        if (!carried.contains(&active)) {
            provenance.statuses.append({"general.error", "self#jumbf=/c2pa/" + active.label,
                                        kNotCarried + "it, or a manifest it links, is not one every reader reads."});
            return provenance;
        }
        // The link to it is made as readers check it: its box in the algorithm of its claim, or, where its claim
        // names one C2PA does not allow (its links naming their own), its claim in SHA-256, named in the link.
        const auto linkAlgorithm = check.linkAlgorithm(active);
        for (const ManifestView* manifest : carried)
            provenance.manifests.append(manifest->box.headerSize == 8
                                            ? store.boxBytes(manifest->box)
                                            : Jumbf::box("jumb", store.payload(manifest->box)));
        provenance.activeLabel = active.label;
        provenance.activeAlgorithm = linkAlgorithm.value_or(Digest::Algorithm::Sha256);
        provenance.activeAlgorithmNamed = !linkAlgorithm;
        // The active manifest is carried, so its claim was read.
        provenance.activeHash =
            Digest::hash(store.payloadView(linkAlgorithm ? active.box : *active.claim), provenance.activeAlgorithm);
    } catch (const LimitExceeded& limit) {
        return recorded(kNotValidated + limit.what());
    } catch (const StoreFailure& failure) {
        return recorded(kUnusable + failure.what());
    }
    return provenance;
}

} // namespace C2pa
