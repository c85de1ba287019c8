#include "ManifestStoreView.h"

#include "C2paFailure.h"

#include <set>

namespace C2pa {

using namespace Jumbf;

namespace {

// Whether the superboxes inside box nest at most `levels` deep.
bool nestsWithin(const QByteArray& bytes, const BoxView& box, int levels) {
    if (box.type != "jumb")
        return true;
    if (levels == 0)
        return false;
    SuperBoxView inside;
    if (!parseSuperBox(bytes, box, inside))
        return true; // not a superbox: nothing nests in it
    for (const BoxView& child : inside.contents)
        if (!nestsWithin(bytes, child, levels - 1))
            return false;
    return true;
}

const BoxView* firstOfType(const QList<BoxView>& boxes, const char* type) {
    for (const BoxView& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

ManifestView readManifest(const QByteArray& bytes, const BoxView& box, const SuperBoxView& manifestBox) {
    ManifestView manifest;
    manifest.label = manifestBox.label;
    manifest.update = manifestBox.typeUuid == updateManifestType;
    manifest.box = box;
    for (const BoxView& child : manifestBox.contents) {
        SuperBoxView part;
        if (child.type != "jumb" || !parseSuperBox(bytes, child, part))
            continue;
        if (part.typeUuid == assertionStoreType) {
            for (const BoxView& assertionBox : part.contents) {
                SuperBoxView assertion;
                if (assertionBox.type == "jumb" && parseSuperBox(bytes, assertionBox, assertion) &&
                    !assertion.label.isEmpty())
                    manifest.assertions.append({assertion.label, assertionBox, assertion.contents});
            }
        } else if (part.typeUuid == claimType && !manifest.claim) {
            if (const BoxView* cbor = firstOfType(part.contents, "cbor")) {
                manifest.claimLabel = part.label;
                manifest.claim = *cbor;
            }
        } else if (part.typeUuid == signatureType && !manifest.signature) {
            if (const BoxView* cbor = firstOfType(part.contents, "cbor"))
                manifest.signature = *cbor;
        }
    }
    return manifest;
}

} // namespace

const ManifestView::Assertion* ManifestView::assertion(const QByteArray& assertionLabel) const {
    for (const Assertion& entry : assertions)
        if (entry.label == assertionLabel)
            return &entry;
    return nullptr;
}

ManifestStoreView::ManifestStoreView(const QByteArray& bytes)
    : storeBytes(bytes) {
    QList<BoxView> top;
    SuperBoxView store;
    if (!splitBoxes(bytes, 0, bytes.size(), top) || top.size() != 1 || !parseSuperBox(bytes, top.first(), store) ||
        store.typeUuid != manifestStoreType)
        throw StoreFailure("The manifest store's boxes are not well formed.");
    std::set<QByteArray> labels;
    for (const BoxView& child : store.contents) {
        SuperBoxView manifest;
        if (child.type != "jumb" || !parseSuperBox(bytes, child, manifest) ||
            (manifest.typeUuid != manifestType && manifest.typeUuid != updateManifestType))
            continue;
        if (list.size() == kMaxManifests)
            throw StoreFailure("The manifest store holds more than " + std::to_string(kMaxManifests) +
                               " manifests.");
        if (manifest.label.isEmpty() || !labels.insert(manifest.label).second)
            throw StoreFailure("The manifest store's manifests are not each labelled once.");
        if (!nestsWithin(bytes, child, kMaxNesting))
            throw StoreFailure("The manifest store's boxes nest deeper than " + std::to_string(kMaxNesting) +
                               " levels.");
        list.append(readManifest(bytes, child, manifest));
    }
    if (list.isEmpty())
        throw StoreFailure("The manifest store holds no manifest.");
}

const ManifestView* ManifestStoreView::manifest(const QByteArray& label) const {
    for (const ManifestView& entry : list)
        if (entry.label == label)
            return &entry;
    return nullptr;
}

} // namespace C2pa
