#include "StoreCheck.h"

#include "Jumbf.h"
#include "ManifestStoreView.h"

namespace C2pa {

namespace {

using namespace Jumbf;

bool hasCborMap(const QByteArray& bytes, const SuperBoxView& box) {
    for (const BoxView& content : box.contents)
        if (content.type == "cbor" && content.payloadSize() > 0) {
            const auto first = static_cast<unsigned char>(bytes[content.payloadOffset()]);
            return (first >> 5) == 5; // major type 5: a map
        }
    return false;
}

bool isManifest(const QByteArray& bytes, const SuperBoxView& manifest, BoxBudget& budget) {
    bool claim = false;
    bool signature = false;
    for (const BoxView& child : manifest.contents) {
        SuperBoxView part;
        if (child.type != "jumb" || !parseSuperBox(bytes, child, part, &budget))
            continue;
        if (part.typeUuid == claimType)
            claim = claim || hasCborMap(bytes, part);
        else if (part.typeUuid == signatureType)
            signature = true;
    }
    return claim && signature;
}

} // namespace

bool isManifestStore(const QByteArray& bytes) {
    // As many boxes as a validation would read: no more are looked at here either.
    BoxBudget budget{ManifestStoreView::kMaxBoxes};
    QList<BoxView> top;
    if (!splitBoxes(bytes, 0, bytes.size(), top, &budget) || top.size() != 1)
        return false;
    SuperBoxView store;
    if (!parseSuperBox(bytes, top.first(), store, &budget) || store.typeUuid != manifestStoreType)
        return false;
    for (const BoxView& child : store.contents) {
        SuperBoxView manifest;
        if (child.type == "jumb" && parseSuperBox(bytes, child, manifest, &budget) &&
            (manifest.typeUuid == manifestType || manifest.typeUuid == updateManifestType) &&
            isManifest(bytes, manifest, budget))
            return true;
        if (budget.exhausted)
            return false;
    }
    return false;
}

} // namespace C2pa
