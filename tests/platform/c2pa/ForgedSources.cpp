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

Manifest editRecording(const QByteArray& parentBox, const QCborArray& validationStatus, const QByteArray& label) {
    Manifest edit = editOf(parentBox, QStringLiteral("sha256"), label);
    QCborMap ingredient = QCborValue::fromCbor(edit.assertions[0].content).toMap();
    ingredient[QStringLiteral("validationStatus")] = validationStatus;
    edit.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient", ingredient);
    edit.assertions[1] = ManifestForge::openedActions(edit.assertions[0]);
    return edit;
}

Manifest v1ActionsEditOf(const QByteArray& parentBox, const QString& url, bool hashAsList) {
    Manifest edit = editOf(parentBox);
    QCborMap link = ManifestForge::hashedUri(url, ManifestForge::assertionBox(edit.assertions[0]));
    if (hashAsList) {
        QCborArray values;
        for (const char byte : link.value(QStringLiteral("hash")).toByteArray())
            values.append(int(static_cast<unsigned char>(byte)));
        link[QStringLiteral("hash")] = values;
    }
    const QCborMap opened{{QStringLiteral("action"), QStringLiteral("c2pa.opened")},
                          {QStringLiteral("parameters"), QCborMap{{QStringLiteral("ingredient"), link}}}};
    edit.assertions[1] = ManifestForge::actionsAssertion("c2pa.actions", {opened});
    return edit;
}

QByteArray tamperedChain(Tamper tamper, bool recorded) {
    Manifest third = original("urn:uuid:third");
    third.assertions = {ManifestForge::actionsAssertion("c2pa.actions", {ManifestForge::createdAction()})};
    QByteArray thirdBox;
    QCborMap finding;
    if (tamper == Tamper::Signature) {
        third.signature = Manifest::Signature::Zeros;
        thirdBox = boxOf(third);
        finding = {{QStringLiteral("code"), QStringLiteral("claimSignature.mismatch")},
                   {QStringLiteral("url"), QStringLiteral("self#jumbf=/c2pa/urn:uuid:third/c2pa.signature")}};
    } else {
        // A letter of its action's digital source type changed after the claim was signed: still CBOR, no longer
        // what the claim's link hashed.
        thirdBox = boxOf(third);
        const qsizetype at = thirdBox.indexOf("digitalCapture");
        thirdBox[at] = 'D';
        finding = {
            {QStringLiteral("code"), QStringLiteral("assertion.hashedURI.mismatch")},
            {QStringLiteral("url"), QStringLiteral("self#jumbf=/c2pa/urn:uuid:third/c2pa.assertions/c2pa.actions")}};
    }
    const Manifest second = editRecording(thirdBox, recorded ? QCborArray{finding} : QCborArray(), "urn:uuid:second");
    const QByteArray secondBox = boxOf(second);
    return ManifestForge::png({thirdBox, secondBox}, editOf(secondBox, QStringLiteral("sha256"), "urn:uuid:first")).png;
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

    using ManifestForge::action;
    const QString opened = QStringLiteral("c2pa.opened");
    Manifest openedTwice = referenceUpdate(parent);
    openedTwice.assertions[1] = ManifestForge::actionsAssertion(
        "c2pa.actions", {action(opened, &openedTwice.assertions[0]), action(opened, &openedTwice.assertions[0])});
    Manifest cborThumbnail = referenceUpdate(parent);
    cborThumbnail.assertions.append(
        ManifestForge::cborAssertion("c2pa.thumbnail.claim", QCborMap{{QStringLiteral("format"), 1}}));
    Manifest creating = referenceUpdate(parent, "urn:uuid:middle");
    creating.assertions[1] = ManifestForge::actionsAssertion("c2pa.actions", {ManifestForge::createdAction()});
    const QByteArray creatingBox = boxOf(creating);
    Manifest extraField = original();
    extraField.editClaim = [](QCborMap& claim) { claim[QStringLiteral("com.example.field")] = 1; };
    Manifest noInstance = original();
    noInstance.claimVersion = 2;
    noInstance.editClaim = [](QCborMap& claim) { claim.remove(QStringLiteral("instanceID")); };
    Manifest notAList = original();
    notAList.assertions = {
        ManifestForge::cborAssertion("c2pa.actions.v2", QCborMap{{QStringLiteral("actions"), QCborMap()}})};
    Manifest placedParent = editV2Of(parent);
    placedParent.assertions[1] = ManifestForge::actionsAssertion(
        "c2pa.actions.v2", {action(opened, &placedParent.assertions[0]),
                            action(QStringLiteral("c2pa.placed"), &placedParent.assertions[0])});
    Manifest redacted = editV2Of(parent);
    redacted.assertions[1] = ManifestForge::actionsAssertion(
        "c2pa.actions.v2",
        {action(opened, &redacted.assertions[0]),
         QCborMap{{QStringLiteral("action"), QStringLiteral("c2pa.redacted")},
                  {QStringLiteral("parameters"),
                   QCborMap{{QStringLiteral("redacted"),
                             QStringLiteral("self#jumbf=/c2pa/urn:uuid:original/c2pa.assertions/c2pa.x")}}}}});
    Manifest unrelated = editOf(parent);
    QCborMap ingredient = QCborValue::fromCbor(unrelated.assertions[0].content).toMap();
    ingredient.remove(QStringLiteral("relationship"));
    unrelated.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient", ingredient);
    const QByteArray loop = boxOf(editOf(boxOf(original("urn:uuid:edit")), "sha256", "urn:uuid:loop"));
    Manifest unsignedOther = original("urn:uuid:other");
    unsignedOther.signature = Manifest::Signature::Absent;
    const QByteArray unsignedBox = boxOf(unsignedOther);
    Manifest md5 = original();
    md5.editClaim = [](QCborMap& claim) {
        claim[QStringLiteral("alg")] = QStringLiteral("md5");
        QCborArray links = claim.value(QStringLiteral("assertions")).toArray();
        for (qsizetype i = 0; i < links.size(); ++i) {
            QCborMap link = links.at(i).toMap();
            link[QStringLiteral("alg")] = QStringLiteral("sha256");
            links[i] = link;
        }
        claim[QStringLiteral("assertions")] = links;
    };
    return {
        {"reference-update", png({parent}, referenceUpdate(parent)).png},
        {"update-of-unsigned-parent", png({zerosBox}, referenceUpdate(zerosBox)).png},
        {"edit-of-unsigned-parent", png({zerosBox}, editOf(zerosBox)).png},
        {"edit-linked-in-sha512", png({parent}, editOf(parent, QStringLiteral("sha512"))).png},
        {"two-claims", png({}, twoClaims).png},
        {"tagged-claim", png({}, tagged).png},
        {"slash-in-label", png({}, slashed).png},
        {"stamped-v2", png({}, stamped).png},
        {"update-opened-twice", png({parent}, openedTwice).png},
        {"update-cbor-thumbnail", png({parent}, cborThumbnail).png},
        {"update-over-creating-update", png({parent, creatingBox}, referenceUpdate(creatingBox)).png},
        {"claim-v1-extra-field", png({}, extraField).png},
        {"claim-v2-without-instance", png({}, noInstance).png},
        {"actions-not-a-list", png({}, notAList).png},
        {"edit-v2-placed-parent", png({parent}, placedParent).png},
        {"edit-v2-redacted-unlisted", png({parent}, redacted).png},
        {"ingredient-without-relationship", png({parent}, unrelated).png},
        {"links-in-a-loop", png({loop}, editOf(loop)).png},
        {"chain-third-signature-recorded", tamperedChain(Tamper::Signature)},
        {"chain-third-assertion-unrecorded", tamperedChain(Tamper::Assertion, false)},
        {"data-hash-linked-in-another-manifest",
         ManifestForge::pngBoundThrough(original("urn:uuid:holder"), original("urn:uuid:active")).png},
        {"unsigned-manifest-before-active", png({unsignedBox}, original()).png},
        {"claim-md5-links-sha256", png({}, md5).png},
        {"v1-actions-ingredient-as-byte-list",
         png({parent}, v1ActionsEditOf(parent, QStringLiteral("self#jumbf=c2pa.assertions/c2pa.ingredient"), true))
             .png},
    };
}

} // namespace ForgedSources
