#include "ManifestStoreView.h"

#include "C2paFailure.h"

#include <set>

namespace C2pa {

using namespace Jumbf;

namespace {

void checkBudget(const BoxBudget& budget) {
    if (budget.exhausted)
        throw LimitExceeded("The manifest store holds more than " + std::to_string(ManifestStoreView::kMaxBoxes) +
                            " boxes.");
}

void checkLabel(const QByteArray& label) {
    if (label.size() > ManifestStoreView::kMaxLabel)
        throw LimitExceeded("A label in the manifest store is longer than " +
                            std::to_string(ManifestStoreView::kMaxLabel) + " bytes.");
}

// Whether the superboxes inside box nest at most `levels` deep.
bool nestsWithin(const QByteArray& bytes, const BoxView& box, int levels, BoxBudget& budget) {
    if (box.type != "jumb")
        return true;
    if (levels == 0)
        return false;
    SuperBoxView inside;
    if (!parseSuperBox(bytes, box, inside, &budget)) {
        checkBudget(budget);
        return true; // not a superbox: nothing nests in it
    }
    for (const BoxView& child : inside.contents)
        if (!nestsWithin(bytes, child, levels - 1, budget))
            return false;
    return true;
}

const BoxView* firstOfType(const QList<BoxView>& boxes, const char* type) {
    for (const BoxView& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

// Whether every superbox inside the parsed superbox `box` nests at most `levels` deep below it.
bool contentsNestWithin(const QByteArray& bytes, const SuperBoxView& box, int levels, BoxBudget& budget) {
    for (const BoxView& child : box.contents)
        if (!nestsWithin(bytes, child, levels - 1, budget))
            return false;
    return true;
}

// The manifest's parts and assertions, once contentsNestWithin has looked at the whole manifest: every box read
// here was counted against the store's budget then, and is not counted again.
ManifestView readManifest(const QByteArray& bytes, const BoxView& box, const SuperBoxView& manifestBox) {
    BoxBudget* const alreadyCounted = nullptr;
    ManifestView manifest;
    manifest.label = manifestBox.label;
    manifest.update = manifestBox.typeUuid == updateManifestType;
    manifest.box = box;
    for (const BoxView& child : manifestBox.contents) {
        SuperBoxView part;
        if (child.type != "jumb" || !parseSuperBox(bytes, child, part, alreadyCounted)) {
            ++manifest.strayBoxes;
            continue;
        }
        if (part.typeUuid == assertionStoreType) {
            for (const BoxView& assertionBox : part.contents) {
                SuperBoxView assertion;
                const bool parsed =
                    assertionBox.type == "jumb" && parseSuperBox(bytes, assertionBox, assertion, alreadyCounted);
                if (!parsed || assertion.label.isEmpty())
                    continue;
                checkLabel(assertion.label);
                if (manifest.assertions.size() == ManifestStoreView::kMaxAssertions)
                    throw LimitExceeded("A manifest of the store holds more than " +
                                        std::to_string(ManifestStoreView::kMaxAssertions) + " assertions.");
                if (!manifest.assertionIndex.contains(assertion.label))
                    manifest.assertionIndex.insert(assertion.label, int(manifest.assertions.size()));
                else if (!manifest.duplicateLabels.contains(assertion.label))
                    manifest.duplicateLabels.append(assertion.label);
                manifest.assertions.append({assertion.label, assertionBox, assertion.contents, assertion.typeUuid});
            }
        } else if (part.typeUuid == claimType) {
            const BoxView* cbor = firstOfType(part.contents, "cbor");
            if (cbor && !manifest.claim) {
                manifest.claimLabel = part.label;
                manifest.claim = *cbor;
            }
            ++manifest.claims;
        } else if (part.typeUuid == signatureType) {
            const BoxView* cbor = firstOfType(part.contents, "cbor");
            if (cbor && !manifest.signature) {
                manifest.signature = *cbor;
                manifest.signatureBox = child;
            }
            ++manifest.signatures;
        } else if (part.typeUuid != credentialsType && part.typeUuid != dataBoxesType) {
            ++manifest.otherParts;
        }
    }
    return manifest;
}

} // namespace

const ManifestView::Assertion* ManifestView::assertion(const QByteArray& assertionLabel) const {
    const int at = indexOf(assertionLabel);
    return at < 0 ? nullptr : &assertions[at];
}

ManifestStoreView::ManifestStoreView(const QByteArray& bytes)
    : storeBytes(bytes) {
    BoxBudget budget{kMaxBoxes};
    QList<BoxView> top;
    SuperBoxView store;
    const bool parsed = splitBoxes(bytes, 0, bytes.size(), top, &budget) && top.size() == 1 &&
                        parseSuperBox(bytes, top.first(), store, &budget);
    checkBudget(budget);
    if (!parsed || store.typeUuid != manifestStoreType)
        throw StoreFailure("The manifest store's boxes are not well formed.");
    std::set<QByteArray> labels;
    for (const BoxView& child : store.contents) {
        SuperBoxView manifest;
        const bool isSuperBox = child.type == "jumb" && parseSuperBox(bytes, child, manifest, &budget);
        checkBudget(budget);
        // Superboxes of kinds this library does not know are passed over; a box that is no superbox at all leaves
        // the store malformed, as readers take it.
        if (!isSuperBox)
            throw StoreFailure("The manifest store holds a box that is not a well-formed superbox.");
        if (manifest.typeUuid != manifestType && manifest.typeUuid != updateManifestType)
            continue;
        checkLabel(manifest.label);
        if (list.size() == kMaxManifests)
            throw StoreFailure("The manifest store holds more than " + std::to_string(kMaxManifests) + " manifests.");
        if (manifest.label.isEmpty() || !labels.insert(manifest.label).second)
            throw StoreFailure("The manifest store's manifests are not each labelled once.");
        if (!contentsNestWithin(bytes, manifest, kMaxNesting, budget))
            throw StoreFailure("The manifest store's boxes nest deeper than " + std::to_string(kMaxNesting) +
                               " levels.");
        manifestIndex.insert(manifest.label, int(list.size()));
        list.append(readManifest(bytes, child, manifest));
    }
    if (list.isEmpty())
        throw StoreFailure("The manifest store holds no manifest.");
}

const ManifestView* ManifestStoreView::manifest(const QByteArray& label) const {
    const int at = manifestIndex.value(label, -1);
    return at < 0 ? nullptr : &list[at];
}

} // namespace C2pa
