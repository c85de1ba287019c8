#include "ForgedSources.h"

#include "Jumbf.h"
#include "StandInTimeStampAuthority.h"

#include <QCborArray>
#include <QCborValue>

namespace ForgedSources {

using ManifestForge::Manifest;

Manifest original(const QByteArray& label) {
    Manifest manifest;
    manifest.label = label;
    manifest.assertions = {ManifestForge::actionsAssertion("c2pa.actions.v2", {ManifestForge::createdAction()})};
    return manifest;
}

Manifest referenceUpdate(const QByteArray& parentBox, const QByteArray& label) {
    Manifest update;
    update.label = label;
    update.update = true;
    update.claimVersion = 2;
    const ManifestForge::Assertion ingredient = ManifestForge::parentIngredient(parentBox, 2);
    update.assertions = {ingredient, ManifestForge::openedActions(ingredient, true),
                         ManifestForge::cborAssertion("c2pa.time-stamp", QCborMap())};
    return update;
}

Manifest editOf(const QByteArray& parentBox, const QString& linkAlgorithm, const QByteArray& label) {
    Manifest edit;
    edit.label = label;
    const ManifestForge::Assertion ingredient = ManifestForge::parentIngredient(parentBox, 1, linkAlgorithm);
    edit.assertions = {ingredient, ManifestForge::openedActions(ingredient)};
    return edit;
}

Manifest editV2Of(const QByteArray& parentBox, const QByteArray& label) {
    Manifest edit;
    edit.label = label;
    edit.claimVersion = 2;
    const ManifestForge::Assertion ingredient = ManifestForge::parentIngredient(parentBox, 2);
    edit.assertions = {ingredient, ManifestForge::openedActions(ingredient)};
    return edit;
}

QByteArray boxOf(const Manifest& manifest) {
    return ManifestForge::png({}, manifest).manifests.last();
}

QList<std::pair<const char*, QByteArray>> seeds() {
    using ManifestForge::png;
    const QByteArray parent = boxOf(original());
    Manifest zeros = original();
    zeros.signature = Manifest::Signature::Zeros;
    const QByteArray zerosBox = boxOf(zeros);
    Manifest twoClaims = original();
    twoClaims.extraBoxes = {C2pa::Jumbf::superBox(C2pa::Jumbf::claimType, "c2pa.claim",
                                                  {C2pa::Jumbf::box("cbor", QByteArray(1, char(0xa0)))})};
    Manifest tagged = original();
    tagged.encodeClaim = [](const QCborMap& claim) { return QCborValue(QCborTag(24), claim).toCbor(); };
    Manifest slashed = original("urn:uuid:a/b");
    static const StandInTimeStampAuthority timeStamps{StandInTimeStampAuthority::Options{}};
    Manifest stamped = original();
    stamped.timeStamps = &timeStamps;
    stamped.timeStampV2 = true;
    return {
        {"reference-update", png({parent}, referenceUpdate(parent)).png},
        {"update-of-unsigned-parent", png({zerosBox}, referenceUpdate(zerosBox)).png},
        {"edit-of-unsigned-parent", png({zerosBox}, editOf(zerosBox)).png},
        {"edit-linked-in-sha512", png({parent}, editOf(parent, QStringLiteral("sha512"))).png},
        {"two-claims", png({}, twoClaims).png},
        {"tagged-claim", png({}, tagged).png},
        {"slash-in-label", png({}, slashed).png},
        {"stamped-v2", png({}, stamped).png},
    };
}

} // namespace ForgedSources
