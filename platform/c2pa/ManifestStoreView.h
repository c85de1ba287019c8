#pragma once

#include "Jumbf.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace C2pa {

// One manifest of a store as its boxes lay it out; nothing in it is checked beyond the boxes' lengths.
struct ManifestView {
    QByteArray label;
    bool update = false; // an update manifest
    Jumbf::BoxView box;  // the manifest's superbox in the store's bytes
    struct Assertion {
        QByteArray label;
        Jumbf::BoxView box; // the assertion's superbox
        QList<Jumbf::BoxView> contents;
    };
    QList<Assertion> assertions;
    QByteArray claimLabel;                   // "c2pa.claim" or "c2pa.claim.v2"; empty when there is no claim
    std::optional<Jumbf::BoxView> claim;     // the claim's CBOR box
    std::optional<Jumbf::BoxView> signature; // the claim signature's CBOR box

    const Assertion* assertion(const QByteArray& assertionLabel) const;
};

// A manifest store read from its bytes: the manifests in the order the store lists them (the active one last), each
// uniquely labelled, with their assertions, claim and signature. Every box length is checked against its
// container, superboxes nest no deeper than the store's own structure needs, and the number of manifests is
// bounded; the store's contents are not validated here.
class ManifestStoreView {
public:
    static constexpr int kMaxManifests = 64;
    static constexpr int kMaxNesting = 8;

    // Throws StoreFailure for bytes that are no such store.
    explicit ManifestStoreView(const QByteArray& bytes);

    const QByteArray& bytes() const { return storeBytes; }
    const QList<ManifestView>& manifests() const { return list; }
    const ManifestView* manifest(const QByteArray& label) const;
    // A box's bytes, and what its hashed references cover: the box without its own header.
    QByteArray boxBytes(const Jumbf::BoxView& box) const { return storeBytes.mid(box.offset, box.size); }
    QByteArray payload(const Jumbf::BoxView& box) const {
        return storeBytes.mid(box.payloadOffset(), box.payloadSize());
    }

private:
    QByteArray storeBytes;
    QList<ManifestView> list;
};

} // namespace C2pa
