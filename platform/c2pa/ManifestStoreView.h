#pragma once

#include "Jumbf.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <optional>

namespace C2pa {

// One manifest of a store as its boxes lay it out; nothing in it is checked beyond the boxes' lengths. What a reader
// could take more than one way is kept for the validation to refuse: a second claim or claim signature, a label
// given to more than one assertion, a label that a URI cannot name.
struct ManifestView {
    QByteArray label;
    bool update = false; // an update manifest
    Jumbf::BoxView box;  // the manifest's superbox in the store's bytes
    struct Assertion {
        QByteArray label;
        Jumbf::BoxView box; // the assertion's superbox
        QList<Jumbf::BoxView> contents;
        QByteArray typeUuid; // of its content: CBOR, JSON, an embedded file
    };
    QList<Assertion> assertions;
    QHash<QByteArray, int> assertionIndex;      // where each label is in assertions
    QByteArray claimLabel;                      // "c2pa.claim" or "c2pa.claim.v2"; empty when there is no claim
    std::optional<Jumbf::BoxView> claim;        // the (first) claim's CBOR box
    std::optional<Jumbf::BoxView> signature;    // the (first) claim signature's CBOR box
    std::optional<Jumbf::BoxView> signatureBox; // its superbox
    int claims = 0;                             // claim superboxes in the manifest
    int signatures = 0;                         // claim signature superboxes in the manifest
    QList<QByteArray> duplicateLabels;          // labels that more than one assertion has
    int strayBoxes = 0;                         // boxes in it that are no well-formed superbox
    int otherParts = 0;                         // superboxes of kinds C2PA does not give a manifest's parts
    // Whether a JUMBF URI can name the manifest: its label holds no '/'.
    bool addressable() const { return !label.contains('/'); }

    const Assertion* assertion(const QByteArray& assertionLabel) const;
    // The place of an assertion in assertions; -1 when there is none of that label.
    int indexOf(const QByteArray& assertionLabel) const { return assertionIndex.value(assertionLabel, -1); }
};

// A manifest store read from its bytes: the manifests in the order the store lists them (the active one last), each
// uniquely labelled, with their assertions, claim and signature. Every box length is checked against its
// container, superboxes nest no deeper than the store's own structure needs, and the numbers of manifests, of
// assertions in each, of boxes in all and the length of every label are bounded; the store's contents are not
// validated here.
class ManifestStoreView {
public:
    static constexpr int kMaxManifests = 64;
    static constexpr int kMaxNesting = 8;
    static constexpr int kMaxAssertions = 1024; // in one manifest
    static constexpr int kMaxLabel = 1024;      // bytes of a manifest's or an assertion's label
    static constexpr int kMaxBoxes = 1 << 17;   // boxes read out of the whole store

    // Throws StoreFailure for bytes that are no such store, LimitExceeded for a store beyond the bounds.
    explicit ManifestStoreView(const QByteArray& bytes);

    const QByteArray& bytes() const { return storeBytes; }
    const QList<ManifestView>& manifests() const { return list; }
    const ManifestView* manifest(const QByteArray& label) const;
    // A box's bytes, and what its hashed references cover: the box without its own header.
    QByteArray boxBytes(const Jumbf::BoxView& box) const { return storeBytes.mid(box.offset, box.size); }
    QByteArray payload(const Jumbf::BoxView& box) const {
        return storeBytes.mid(box.payloadOffset(), box.payloadSize());
    }
    // The same without a copy, valid while this view lives.
    QByteArrayView payloadView(const Jumbf::BoxView& box) const {
        return QByteArrayView(storeBytes.constData() + box.payloadOffset(), box.payloadSize());
    }

private:
    QByteArray storeBytes;
    QList<ManifestView> list;
    QHash<QByteArray, int> manifestIndex;
};

} // namespace C2pa
