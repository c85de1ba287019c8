// A source's content credentials judged as the standard judges them, through the C interface: sources made with
// the forge, each given to the library as the parent ingredient of a signing, and what the ingredient records and
// what the new store carries. The expected codes are the standard's; those the reference implementation gives for
// the same sources are the same unless a case says otherwise.
#include "ForgedSources.h"
#include "IndependentReaders.h"
#include "IngredientProvenance.h"
#include "Jumbf.h"
#include "LibraryFixtures.h"
#include "ManifestForge.h"
#include "MemoryStream.h"
#include "StandInAuthority.h"
#include "StandInTimeStampAuthority.h"
#include "StreamReader.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace LibraryFixtures;
using ManifestForge::Manifest;
namespace Jumbf = C2pa::Jumbf;

namespace {

// What the ingredient records, as "code url" (url without "self#jumbf="), the links that match left out: they
// only repeat what the other codes imply.
QStringList recorded(const Signing& signing) {
    QStringList statuses;
    for (const QCborValue status : ingredientOf(signing.store).value(QStringLiteral("validationStatus")).toArray()) {
        const QString code = status.toMap().value(QStringLiteral("code")).toString();
        if (code != QLatin1String("assertion.hashedURI.match"))
            statuses.append(
                code + QLatin1Char(' ') +
                status.toMap().value(QStringLiteral("url")).toString().remove(QStringLiteral("self#jumbf=")));
    }
    return statuses;
}

const QString kOriginal = QStringLiteral("/c2pa/urn:uuid:original");
// What a source records whose store readers cannot take at all (C2PA 2.1, 15.5: a manifest store that cannot be
// parsed is no manifest store): that there is none, and why; no finding of what is not there.
const QString kNoStore = QStringLiteral("general.error /c2pa");
const QString kUpdate = QStringLiteral("/c2pa/urn:uuid:update");
const QString kEdit = QStringLiteral("/c2pa/urn:uuid:edit");

QString at(const QString& code, const QString& manifest, const QString& part = {}) {
    return code + QLatin1Char(' ') + manifest + (part.isEmpty() ? QString() : QLatin1Char('/') + part);
}

// What a valid original and a valid edit of it record of themselves.
const QString kOriginalSigned = at("claimSignature.validated", kOriginal, "c2pa.signature");
const QString kOriginalBound = at("assertion.dataHash.match", kOriginal, "c2pa.assertions/c2pa.hash.data");
const QString kEditSigned = at("claimSignature.validated", kEdit, "c2pa.signature");
const QString kEditBound = at("assertion.dataHash.match", kEdit, "c2pa.assertions/c2pa.hash.data");

// The manifests the signed store carries besides its own.
int carried(const Signing& signing) {
    return int(manifestsOf(signing.store).size()) - 1;
}

// The forge's original manifest with one change, after the manifests given.
QByteArray originalWith(const std::function<void(Manifest&)>& change, const QList<QByteArray>& earlier = {}) {
    Manifest manifest = ForgedSources::original();
    change(manifest);
    return ManifestForge::png(earlier, manifest).png;
}

Manifest unsignedOriginal() {
    Manifest manifest = ForgedSources::original();
    manifest.signature = Manifest::Signature::Zeros;
    return manifest;
}

struct Case {
    const char* name;
    QByteArray source;
    QStringList statuses;
    int carried;
};

void expectRecorded(const Case& c, const SigningInput& input = {}) {
    SCOPED_TRACE(c.name);
    const Signing signing = signWithIngredient(c.source, "png", input);
    ASSERT_GT(signing.result, 0) << signing.error;
    EXPECT_EQ(recorded(signing), c.statuses) << recorded(signing).join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(carried(signing), c.carried);
}

} // namespace

TEST(C2paLibraryProvenanceTest, AnUpdateManifestsParentIsValidatedWholeBeforeItsBindingCounts) {
    // An update manifest has one parentOf ingredient and no hard binding of its own, and changes no content: its
    // binding is its parent's (C2PA 2.1, 11.2 on update manifests; 15.12).
    using ForgedSources::referenceUpdate;
    const QByteArray parent = ForgedSources::boxOf(ForgedSources::original());
    const QByteArray unkOriginalSigned = ForgedSources::boxOf(unsignedOriginal());
    Manifest brokenLinks = ForgedSources::original();
    brokenLinks.editClaim = [](QCborMap& claim) {
        QCborArray links = claim.value(QStringLiteral("assertions")).toArray();
        QCborMap link = links.at(0).toMap();
        link[QStringLiteral("hash")] = QByteArray(32, 'x');
        links[0] = link;
        claim[QStringLiteral("assertions")] = links;
    };
    const QByteArray brokenParent = ForgedSources::boxOf(brokenLinks);
    Manifest edited = referenceUpdate(parent);
    edited.assertions[1] = ManifestForge::cborAssertion(
        "c2pa.actions", QCborMap{{QStringLiteral("actions"),
                                  QCborArray{QCborMap{{QStringLiteral("action"), QStringLiteral("c2pa.edited")}}}}});
    Manifest misLinked = referenceUpdate(parent);
    misLinked.assertions[0] = ManifestForge::parentIngredient(ForgedSources::boxOf(ForgedSources::original()), 2);
    // Updates whose actions break the rules on actions, and one whose ingredient keeps no validation results.
    auto updateStating = [&](const std::function<QCborArray(const ManifestForge::Assertion&)>& actions) {
        Manifest update = referenceUpdate(parent);
        update.assertions[1] = ManifestForge::actionsAssertion("c2pa.actions", actions(update.assertions[0]));
        return ManifestForge::png({parent}, update).png;
    };
    const QString opened = QStringLiteral("c2pa.opened");
    const QString metadata = QStringLiteral("c2pa.edited.metadata");
    const QByteArray openedTwice = updateStating([&](const ManifestForge::Assertion& ingredient) {
        return QCborArray{ManifestForge::action(opened, &ingredient), ManifestForge::action(opened, &ingredient),
                          ManifestForge::action(metadata)};
    });
    const QByteArray openedNothing = updateStating([&](const ManifestForge::Assertion&) {
        return QCborArray{ManifestForge::action(opened), ManifestForge::action(metadata)};
    });
    Manifest noResults = referenceUpdate(parent);
    QCborMap ingredientContent = QCborValue::fromCbor(noResults.assertions[0].content).toMap();
    ingredientContent.remove(QStringLiteral("validationResults"));
    noResults.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient.v3", ingredientContent);
    noResults.assertions[1] = ManifestForge::openedActions(noResults.assertions[0], true);
    // A claim thumbnail made of CBOR: readers take a thumbnail for an embedded file and refuse the manifest.
    Manifest cborThumbnail = referenceUpdate(parent);
    cborThumbnail.assertions.append(
        ManifestForge::cborAssertion("c2pa.thumbnail.claim", QCborMap{{QStringLiteral("format"), 1}}));
    // An update over an update that states c2pa.created, which an update manifest may not.
    Manifest creating = referenceUpdate(parent, "urn:uuid:middle");
    creating.assertions[1] = ManifestForge::actionsAssertion(
        "c2pa.actions", {ManifestForge::createdAction(), ManifestForge::action(metadata)});
    const QByteArray creatingBox = ForgedSources::boxOf(creating);
    const QString kMiddle = QStringLiteral("/c2pa/urn:uuid:middle");

    // A claim v2's ingredient links its manifest's claim signature too; readers judge it by the manifest's hash
    // alone (C2PA 2.x, validating an ingredient by the manifest hash method), and so do we.
    const QString parentLinked = at("ingredient.manifest.validated", kOriginal);
    const QString updateSigned = at("claimSignature.validated", kUpdate, "c2pa.signature");
    const QString noBinding = at("claim.hardBindings.missing", kUpdate, "c2pa.claim.v2");
    const Case cases[] = {
        {"as the reference writes one",
         ManifestForge::png({parent}, referenceUpdate(parent)).png,
         {updateSigned, parentLinked, at("assertion.dataHash.match", kOriginal, "c2pa.assertions/c2pa.hash.data")},
         2},
        {"whose parent's signature is zeros",
         ManifestForge::png({unkOriginalSigned}, referenceUpdate(unkOriginalSigned)).png,
         {updateSigned, parentLinked, noBinding},
         2},
        {"whose parent's own links do not hold",
         ManifestForge::png({brokenParent}, referenceUpdate(brokenParent)).png,
         {updateSigned, parentLinked, noBinding},
         2},
        {"whose link to its parent does not match it",
         ManifestForge::png({parent}, misLinked).png,
         {updateSigned, at("ingredient.manifest.mismatch", kOriginal), noBinding},
         2},
        {"that states an edit of the picture",
         ManifestForge::png({parent}, edited).png,
         {updateSigned, parentLinked, at("manifest.update.invalid", kUpdate)},
         2},
        // Readers record a finding on the actions as a whole at the manifest's bare label (18.12: c2pa.opened once).
        {"that states c2pa.opened twice",
         openedTwice,
         {updateSigned, QStringLiteral("assertion.action.malformed urn:uuid:update"),
          at("assertion.action.malformed", kUpdate, "c2pa.assertions/c2pa.actions"), parentLinked, kOriginalBound},
         2},
        {"whose c2pa.opened names no ingredient",
         openedNothing,
         {updateSigned, at("assertion.action.ingredientMismatch", kUpdate, "c2pa.assertions/c2pa.actions"),
          parentLinked, kOriginalBound},
         2},
        // A v3 ingredient with a manifest records what its validation found (18.13).
        {"whose ingredient records no validation results",
         ManifestForge::png({parent}, noResults).png,
         {updateSigned, at("assertion.ingredient.malformed", kUpdate, "c2pa.assertions/c2pa.ingredient.v3"),
          parentLinked, kOriginalBound},
         2},
        // A thumbnail is an embedded file (18.11); an update manifest has no claim thumbnail (11.2).
        {"with a claim thumbnail that is not an embedded file",
         ManifestForge::png({parent}, cborThumbnail).png,
         {updateSigned, at("general.error", kUpdate, "c2pa.assertions/c2pa.thumbnail.claim"), parentLinked,
          at("manifest.update.invalid", kUpdate), at("general.error", kUpdate)},
         0},
        {"over an update that states c2pa.created",
         ManifestForge::png({parent, creatingBox}, referenceUpdate(creatingBox)).png,
         // The middle update's own findings are its own: only that its binding does not count is the active one's.
         {updateSigned, at("ingredient.manifest.validated", kMiddle), noBinding},
         3},
    };
    for (const Case& c : cases)
        expectRecorded(c);
}

TEST(C2paLibraryProvenanceTest, ASourcesTimeStampCountsOnlyWhenItsAuthorityIsTrusted) {
    // The signer's certificate expired ten days ago; its claim was stamped a hundred days ago.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const StandInAuthority issuer("Provenance test authority");
    StandInAuthority::Request request;
    request.notBefore = now.addDays(-400);
    request.notAfter = now.addDays(-10);
    const auto expired = issuer.issue(request);
    ASSERT_TRUE(expired);
    const ManifestForge::Signer signer = ManifestForge::signerOf(*expired);
    StandInTimeStampAuthority stamps{StandInTimeStampAuthority::Options{}};
    StandInTimeStampAuthority other{StandInTimeStampAuthority::Options{}};
    ASSERT_TRUE(stamps.isValid() && other.isValid());
    stamps.setClock(now.addDays(-100));
    auto source = [&](const std::function<void(Manifest&)>& change) {
        Manifest manifest = ForgedSources::original();
        manifest.signer = &signer;
        manifest.timeStamps = &stamps;
        change(manifest);
        return ManifestForge::png({}, manifest).png;
    };
    const QByteArray v1 = source([](Manifest&) {});
    const QByteArray v2 = source([](Manifest& manifest) { manifest.timeStampV2 = true; });
    const QByteArray otherBytes = source([](Manifest& manifest) { manifest.timeStampOverOtherBytes = true; });
    const QByteArray twoTokens = source([](Manifest& manifest) { manifest.timeStampTokens = 2; });
    stamps.setFailure(StandInTimeStampAuthority::Failure::WithoutTimeStampingUsage);
    const QByteArray notForStamping = source([](Manifest&) {});
    stamps.setFailure(StandInTimeStampAuthority::Failure::None);

    const QString signature = kOriginal + QStringLiteral("/c2pa.signature");
    const QString validated = at("claimSignature.validated", signature);
    const QString stamped = at("timeStamp.validated", signature);
    const QString untrusted = at("timeStamp.untrusted", signature);
    // The signer's certificate is judged at the time a time stamp vouches for (C2PA 2.1, 15.7 and 15.8). A claim v1
    // was made before trust was asked of a time stamp's authority (14.5.2; readers of v1 claims take its time all
    // the same): only a stamp that does not hold leaves the certificate judged now.
    const QString expiredNow = at("signingCredential.expired", signature);
    const QString bound = at("assertion.dataHash.match", kOriginal, "c2pa.assertions/c2pa.hash.data");
    const QByteArray trusted = stamps.rootPem();
    const QByteArray otherRoots = other.rootPem();
    struct StampCase {
        Case expected;
        const QByteArray* roots;
    };
    const StampCase cases[] = {
        {{"a v1 stamp by a trusted authority", v1, {validated, stamped, at("timeStamp.trusted", signature), bound}, 1},
         &trusted},
        {{"a v2 stamp by a trusted authority", v2, {validated, stamped, at("timeStamp.trusted", signature), bound}, 1},
         &trusted},
        {{"no roots to trust it by", v1, {validated, stamped, untrusted, bound}, 1}, nullptr},
        {{"the roots of another authority", v1, {validated, stamped, untrusted, bound}, 1}, &otherRoots},
        {{"a certificate not for time stamping", notForStamping, {validated, stamped, untrusted, bound}, 1}, &trusted},
        {{"a stamp of other bytes", otherBytes, {validated, at("timeStamp.mismatch", signature), expiredNow, bound}, 1},
         &trusted},
        {{"two stamps", twoTokens, {validated, at("timeStamp.malformed", signature), expiredNow, bound}, 1}, &trusted},
    };
    for (const StampCase& c : cases) {
        SigningInput input;
        input.ingredientTimeStampTrust = c.roots;
        expectRecorded(c.expected, input);
    }
}

TEST(C2paLibraryProvenanceTest, EveryManifestTheActiveOneLinksIsValidatedAndOnlyThoseAreCarried) {
    // Each ingredient's manifest is validated in turn, from the active manifest down (C2PA 2.1, 15.11); what an
    // ingredient's record holds is its own active manifest's findings (18.13: validationResults.activeManifest), the
    // deeper ones staying with the manifests that took them in.
    const QByteArray parent = ForgedSources::boxOf(ForgedSources::original());
    const QByteArray unsignedParent = ForgedSources::boxOf(unsignedOriginal());
    Manifest misLinked = ForgedSources::editOf(unsignedParent);
    QCborMap ingredient = QCborValue::fromCbor(misLinked.assertions[0].content).toMap();
    QCborMap link = ingredient.value(QStringLiteral("c2pa_manifest")).toMap();
    link[QStringLiteral("hash")] = QByteArray(32, 'y');
    ingredient[QStringLiteral("c2pa_manifest")] = link;
    misLinked.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient", ingredient);
    misLinked.assertions[1] = ManifestForge::openedActions(misLinked.assertions[0]);
    // Three generations: the first unsigned.
    const QByteArray middle = ForgedSources::boxOf(ForgedSources::editOf(unsignedParent, "sha256", "urn:uuid:middle"));
    // Two manifests that link each other (the second link cannot know the first's hash).
    Manifest placeholder = ForgedSources::original("urn:uuid:edit");
    const QByteArray loop =
        ForgedSources::boxOf(ForgedSources::editOf(ForgedSources::boxOf(placeholder), "sha256", "urn:uuid:loop"));
    // Manifests nothing links: an empty one and a valid one.
    const QByteArray empty = Jumbf::superBox(Jumbf::manifestType, "urn:uuid:empty", {});
    const QByteArray unrelated = ForgedSources::boxOf(ForgedSources::original("urn:uuid:unrelated"));

    const QString editSigned = at("claimSignature.validated", kEdit, "c2pa.signature");
    const QString editBound = at("assertion.dataHash.match", kEdit, "c2pa.assertions/c2pa.hash.data");
    const QString middleUri = QStringLiteral("/c2pa/urn:uuid:middle");
    const QString loopUri = QStringLiteral("/c2pa/urn:uuid:loop");
    const Case cases[] = {
        {"its ingredient's link does not match, and the linked signature is zeros",
         ManifestForge::png({unsignedParent}, misLinked).png,
         {editSigned, at("ingredient.manifest.mismatch", kOriginal), editBound},
         2},
        // Readers hash a linked manifest's box in the algorithm of its own claim (or, the older way, its claim in
        // the link's): a link made in another does not hold for them.
        {"its ingredient is linked in SHA-512",
         ManifestForge::png({parent}, ForgedSources::editOf(parent, QStringLiteral("sha512"))).png,
         {editSigned, at("ingredient.manifest.mismatch", kOriginal), editBound},
         2},
        {"the first of three generations is unsigned",
         ManifestForge::png({unsignedParent, middle}, ForgedSources::editOf(middle)).png,
         {editSigned, at("ingredient.manifest.validated", middleUri), editBound},
         3},
        // Readers refuse a store whose ingredients link round in a loop (15.11 validates each ingredient's manifest
        // in turn, which a loop never ends): neither manifest is carried.
        {"two manifests link each other", ManifestForge::png({loop}, ForgedSources::editOf(loop)).png, {kNoStore}, 0},
        {"manifests nothing links",
         ManifestForge::png({empty, unrelated}, ForgedSources::original()).png,
         {kNoStore},
         0},
    };
    for (const Case& c : cases)
        expectRecorded(c);
}

TEST(C2paLibraryProvenanceTest, ADeeperManifestsFindingsAreItsOwnAndWhatItsTakerDidNotRecordIsADelta) {
    // An ingredient's validation results are its active manifest's (C2PA 2.1, 18.13: validationResults
    // .activeManifest); what a validator finds of the manifests further down and their takers did not record is an
    // ingredient delta by the URI of the ingredient assertion that took the manifest in (15.11; 18.13:
    // ingredientDeltas), never a finding of the source's own.
    using ForgedSources::Tamper;
    using ForgedSources::tamperedChain;
    const QString secondIngredient = QStringLiteral("/c2pa/urn:uuid:second/c2pa.assertions/c2pa.ingredient");
    struct DeltaCase {
        const char* name;
        QByteArray source;
        QStringList deltas; // "ingredient assertion: code url"
    };
    const DeltaCase cases[] = {
        {"a third generation whose signature does not match, as the second recorded",
         tamperedChain(Tamper::Signature),
         {}},
        {"the same, not recorded",
         tamperedChain(Tamper::Signature, false),
         {secondIngredient + ": claimSignature.mismatch /c2pa/urn:uuid:third/c2pa.signature"}},
        {"a third generation whose assertion was changed, as the second recorded",
         tamperedChain(Tamper::Assertion),
         {}},
        {"the same, not recorded",
         tamperedChain(Tamper::Assertion, false),
         {secondIngredient + ": assertion.hashedURI.mismatch /c2pa/urn:uuid:third/c2pa.assertions/c2pa.actions"}},
    };
    for (const DeltaCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.source);
        const C2pa::IngredientProvenance provenance =
            C2pa::IngredientProvenance::of(C2pa::StreamReader(stream.stream()));
        QStringList own;
        for (const C2pa::ValidationStatus& status : provenance.statuses)
            if (status.code != "assertion.hashedURI.match")
                own.append(QString::fromUtf8(status.code + ' ' + status.url).remove(QStringLiteral("self#jumbf=")));
        EXPECT_EQ(own, QStringList({QStringLiteral("claimSignature.validated /c2pa/urn:uuid:first/c2pa.signature"),
                                    QStringLiteral("ingredient.manifest.validated /c2pa/urn:uuid:second"),
                                    QStringLiteral("assertion.dataHash.match "
                                                   "/c2pa/urn:uuid:first/c2pa.assertions/c2pa.hash.data")}))
            << own.join('\n').toStdString();
        QStringList deltas;
        for (const C2pa::IngredientDelta& delta : provenance.deltas)
            for (const C2pa::ValidationStatus& status : delta.statuses)
                deltas.append(QString::fromUtf8(delta.ingredientAssertionUri + ": " + status.code + ' ' + status.url)
                                  .remove(QStringLiteral("self#jumbf=")));
        EXPECT_EQ(deltas, c.deltas) << deltas.join('\n').toStdString();
        // The whole history is carried, the tampered generation with what its taker recorded of it.
        EXPECT_EQ(provenance.manifests.size(), 3);
        EXPECT_EQ(provenance.activeLabel, "urn:uuid:first");
    }
}

TEST(C2paLibraryProvenanceTest, WhatAReaderCouldTakeTwoWaysFailsWithTheStandardsCode) {
    auto secondBox = [](const QByteArray& type, const char* label) {
        return Jumbf::superBox(type, label, {Jumbf::box("cbor", QByteArray(1, char(0xa0)))});
    };
    // A map with one more entry: the key and value encoded, added after what is there.
    auto withEntry = [](const QByteArray& map, const QString& key, const QByteArray& value) {
        QByteArray bytes = map;
        bytes[0] = char(quint8(bytes[0]) + 1);
        return bytes + QCborValue(key).toCbor() + value;
    };
    const std::shared_ptr<const ManifestForge::Signer> authority = ManifestForge::certificateAuthoritySigner();
    const QString signature = kOriginal + QStringLiteral("/c2pa.signature");
    const QString notCarried = at("general.error", kOriginal);
    const QString bound = at("assertion.dataHash.match", kOriginal, "c2pa.assertions/c2pa.hash.data");
    const Case cases[] = {
        // A manifest holds one claim and one claim signature (C2PA 2.1, 11.1).
        {"two claims",
         originalWith([&](Manifest& m) { m.extraBoxes = {secondBox(Jumbf::claimType, "c2pa.claim")}; }),
         {kNoStore},
         0},
        {"two claim signatures",
         originalWith([&](Manifest& m) { m.extraBoxes = {secondBox(Jumbf::signatureType, "c2pa.signature")}; }),
         {kNoStore},
         0},
        // Instances of an assertion are told apart by their labels' "__n" (6.4): a link cannot name one of two.
        {"two assertions of one label",
         originalWith([](Manifest& m) { m.assertions.append(m.assertions.first()); }),
         {at("claimSignature.validated", signature),
          at("assertion.missing", kOriginal, "c2pa.assertions/c2pa.actions.v2"), bound, notCarried},
         0},
        // A map that holds a key twice is no valid CBOR (RFC 8949, 5.6), which readers take no store with
        // (assertion.cbor.invalid, C2PA 2.1, 15.10).
        {"a data hash that holds its hash twice",
         originalWith([&](Manifest& m) {
             m.editBinding = [&](const QByteArray& binding) {
                 return withEntry(binding, QStringLiteral("hash"), QCborValue(QByteArray(32, 'h')).toCbor());
             };
         }),
         {kNoStore},
         0},
        {"a claim that names its algorithm twice",
         originalWith([&](Manifest& m) {
             m.encodeClaim = [&](const QCborMap& claim) {
                 return withEntry(claim.toCborValue().toCbor(), QStringLiteral("alg"),
                                  QCborValue(QStringLiteral("sha512")).toCbor());
             };
         }),
         {at("claim.cbor.invalid", kOriginal, "c2pa.claim"), notCarried},
         0},
        // A JUMBF URI names a manifest by its label (8.4): one with a '/' cannot be named.
        {"a label with a slash",
         ManifestForge::png({}, ForgedSources::original("urn:uuid:original/x")).png,
         {kNoStore},
         0},
        // A claim signer's certificate is no certificate authority's (14.5).
        {"a signer certificate with CA:TRUE",
         originalWith([&](Manifest& m) { m.signer = authority.get(); }),
         {at("claimSignature.validated", signature), at("signingCredential.invalid", signature), bound},
         1},
    };
    for (const Case& c : cases)
        expectRecorded(c);
}

TEST(C2paLibraryProvenanceTest, TheActionsOfAManifestAreHeldToTheStandardsRules) {
    // The rules on actions of a claim v2 (C2PA 2.1, 18.12): the first is c2pa.created (with its digital source
    // type) or c2pa.opened (of its parent), once; c2pa.placed names a componentOf ingredient; c2pa.redacted an
    // assertion its manifest's claim lists; c2pa.translated its languages.
    using ManifestForge::action;
    using ManifestForge::actionsAssertion;
    const QByteArray parent = ForgedSources::boxOf(ForgedSources::original());
    auto original = [](int claimVersion, const QList<ManifestForge::Assertion>& actions) {
        Manifest manifest = ForgedSources::original();
        manifest.claimVersion = claimVersion;
        manifest.assertions = actions;
        return ManifestForge::png({}, manifest).png;
    };
    // A claim v2 edit of the parent whose actions are c2pa.opened of it and then those given.
    auto edit = [&](const std::function<QList<ManifestForge::Assertion>(const ManifestForge::Assertion&)>& actions) {
        Manifest manifest = ForgedSources::editV2Of(parent);
        const ManifestForge::Assertion ingredient = manifest.assertions[0];
        manifest.assertions = QList{ingredient} + actions(ingredient);
        return ManifestForge::png({parent}, manifest).png;
    };
    auto openedThen = [&](const QCborArray& more) {
        return [more](const ManifestForge::Assertion& ingredient) {
            QCborArray actions{action(QStringLiteral("c2pa.opened"), &ingredient)};
            for (const QCborValue next : more)
                actions.append(next);
            return QList{actionsAssertion("c2pa.actions.v2", actions)};
        };
    };
    const QCborMap redacted{{QStringLiteral("action"), QStringLiteral("c2pa.redacted")},
                            {QStringLiteral("parameters"),
                             QCborMap{{QStringLiteral("redacted"),
                                       QStringLiteral("self#jumbf=/c2pa/urn:uuid:original/c2pa.assertions/c2pa.x")}}}};
    const QString edited = QStringLiteral("c2pa.edited");
    const QString editActions = kEdit + QStringLiteral("/c2pa.assertions/c2pa.actions.v2");
    // What the edit records before and after what its actions come to.
    const QStringList editOf[] = {{kEditSigned}, {at("ingredient.manifest.validated", kOriginal), kEditBound}};
    const Case cases[] = {
        {"a first action that is neither c2pa.created nor c2pa.opened",
         original(2, {actionsAssertion("c2pa.actions.v2", {action(edited)})}),
         {kOriginalSigned, QStringLiteral("assertion.action.malformed urn:uuid:original"), kOriginalBound},
         1},
        {"c2pa.created without a digital source type",
         original(2, {actionsAssertion("c2pa.actions.v2", {action(QStringLiteral("c2pa.created"))})}),
         {kOriginalSigned, at("assertion.action.malformed", kOriginal, "c2pa.assertions/c2pa.actions.v2"),
          kOriginalBound},
         1},
        {"c2pa.placed of the parent", edit([](const ManifestForge::Assertion& ingredient) {
             return QList{actionsAssertion("c2pa.actions.v2", {action(QStringLiteral("c2pa.opened"), &ingredient),
                                                               action(QStringLiteral("c2pa.placed"), &ingredient)})};
         }),
         editOf[0] + QStringList{QStringLiteral("assertion.action.ingredientMismatch ") + editActions} + editOf[1], 2},
        {"c2pa.opened in a second actions assertion too", edit([&](const ManifestForge::Assertion& ingredient) {
             return openedThen({})(ingredient) +
                    QList{actionsAssertion("c2pa.actions.v2__1", {action(QStringLiteral("c2pa.opened"), &ingredient)})};
         }),
         editOf[0] +
             QStringList{QStringLiteral("assertion.action.malformed urn:uuid:edit"),
                         QStringLiteral("assertion.action.malformed ") + editActions + QStringLiteral("__1")} +
             editOf[1],
         2},
        {"c2pa.redacted of an assertion the claim of its manifest does not list", edit(openedThen({redacted})),
         editOf[0] + QStringList{QStringLiteral("assertion.notRedacted ") + editActions} + editOf[1], 2},
        {"c2pa.translated without its languages", edit(openedThen({action(QStringLiteral("c2pa.translated"))})),
         editOf[0] + QStringList{QStringLiteral("assertion.action.malformed ") + editActions} + editOf[1], 2},
        // A claim v1 was made before these rules: only its single actions assertion is asked of it.
        {"a claim v1 with two actions assertions",
         original(1, {actionsAssertion("c2pa.actions", {ManifestForge::createdAction()}),
                      actionsAssertion("c2pa.actions__1", {action(edited)})}),
         {kOriginalSigned, QStringLiteral("assertion.action.malformed urn:uuid:original"), kOriginalBound},
         1},
        {"a claim v1 whose first action is c2pa.edited",
         original(1, {actionsAssertion("c2pa.actions", {action(edited), ManifestForge::createdAction()})}),
         {kOriginalSigned, kOriginalBound},
         1},
    };
    for (const Case& c : cases)
        expectRecorded(c);
}

TEST(C2paLibraryProvenanceTest, WhatReadersRefuseToReadIsRecordedAndNotCarried) {
    auto withActions = [&](const QCborValue& actions) {
        return originalWith([actions](Manifest& m) {
            m.assertions = {
                ManifestForge::cborAssertion("c2pa.actions.v2", QCborMap{{QStringLiteral("actions"), actions}})};
        });
    };
    const QByteArray parent = ForgedSources::boxOf(ForgedSources::original());
    auto editWhoseIngredient = [&](const std::function<void(QCborMap&)>& change) {
        Manifest edit = ForgedSources::editOf(parent);
        QCborMap ingredient = QCborValue::fromCbor(edit.assertions[0].content).toMap();
        change(ingredient);
        edit.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient", ingredient);
        edit.assertions[1] = ManifestForge::openedActions(edit.assertions[0]);
        return ManifestForge::png({parent}, edit).png;
    };
    Manifest extraField = ForgedSources::original();
    extraField.editClaim = [](QCborMap& claim) { claim[QStringLiteral("com.example.field")] = 1; };
    const QByteArray extraFieldBox = ForgedSources::boxOf(extraField);

    const QString notCarried = at("general.error", kOriginal);
    const QString malformedActions = at("assertion.action.malformed", kOriginal, "c2pa.assertions/c2pa.actions.v2");
    const QString malformedIngredient = at("assertion.ingredient.malformed", kEdit, "c2pa.assertions/c2pa.ingredient");
    const Case cases[] = {
        // A claim holds the fields of its version's schema (C2PA 2.1, 10.2); readers take no store whose claim does
        // not.
        {"a claim v1 with a field outside its schema", ManifestForge::png({}, extraField).png, {kNoStore}, 0},
        {"a linked claim v1 with a field outside its schema",
         ManifestForge::png({extraFieldBox}, ForgedSources::editOf(extraFieldBox)).png,
         {kNoStore},
         0},
        {"a claim v1 that lists created_assertions too",
         originalWith([](Manifest& m) {
             m.editClaim = [](QCborMap& claim) {
                 claim[QStringLiteral("created_assertions")] = claim.value(QStringLiteral("assertions"));
             };
         }),
         {kNoStore},
         0},
        {"a claim v2 without an instance ID",
         originalWith([](Manifest& m) {
             m.claimVersion = 2;
             m.editClaim = [](QCborMap& claim) { claim.remove(QStringLiteral("instanceID")); };
         }),
         {kNoStore},
         0},
        // Actions are a list of maps, each naming its action, and a claim v2's list is not empty (18.12).
        {"actions that are not a list", withActions(ManifestForge::createdAction()), {kNoStore}, 0},
        {"an action without a name",
         withActions(QCborArray{QCborMap{{QStringLiteral("digitalSourceType"), QStringLiteral("x")}}}),
         {kNoStore},
         0},
        {"a claim v2 whose actions list is empty",
         originalWith([](Manifest& m) {
             m.claimVersion = 2;
             m.assertions = {ManifestForge::actionsAssertion("c2pa.actions.v2", {})};
         }),
         {kNoStore},
         0},
        // An ingredient names its relationship, and before v3 its title, format and (v1) instance ID (18.13).
        {"an ingredient without a relationship",
         editWhoseIngredient([](QCborMap& ingredient) { ingredient.remove(QStringLiteral("relationship")); }),
         {kNoStore},
         0},
        {"a v1 ingredient without an instance ID",
         editWhoseIngredient([](QCborMap& ingredient) { ingredient.remove(QStringLiteral("instanceID")); }),
         {kNoStore},
         0},
        // A thumbnail is an embedded file (18.11).
        {"a claim thumbnail that is not an embedded file",
         originalWith([](Manifest& m) {
             m.assertions.append(
                 ManifestForge::cborAssertion("c2pa.thumbnail.claim", QCborMap{{QStringLiteral("format"), 1}}));
         }),
         {kOriginalSigned, at("general.error", kOriginal, "c2pa.assertions/c2pa.thumbnail.claim"), kOriginalBound,
          notCarried},
         0},
        {"a claim thumbnail that is an embedded file",
         originalWith([](Manifest& m) { m.assertions.append(ManifestForge::embeddedFile("c2pa.thumbnail.claim")); }),
         {kOriginalSigned, kOriginalBound},
         1},
    };
    for (const Case& c : cases)
        expectRecorded(c);
}

TEST(C2paLibraryProvenanceTest, TheSignedFileStaysValidToAnIndependentReaderWhateverTheSourceHeld) {
    // The claim of a manifest the active one links, nested 128 levels deep in a field a claim may hold.
    Manifest deep = ForgedSources::original("urn:uuid:deep");
    deep.encodeClaim = [](const QCborMap& claim) {
        QCborMap rest = claim;
        rest.remove(QStringLiteral("claim_generator_info"));
        QByteArray bytes = rest.toCborValue().toCbor();
        bytes[0] = char(quint8(bytes[0]) + 1);
        return bytes + QCborValue(QStringLiteral("claim_generator_info")).toCbor() + char(0x81) + char(0xa2) +
               QCborValue(QStringLiteral("name")).toCbor() + QCborValue(QStringLiteral("forge")).toCbor() +
               QCborValue(QStringLiteral("nested")).toCbor() + QByteArray(128, char(0x81)) + char(0x01);
    };
    const QByteArray deepBox = ForgedSources::boxOf(deep);
    Manifest noSignature = ForgedSources::original("urn:uuid:unsigned");
    noSignature.signature = Manifest::Signature::Absent;
    const QByteArray noSignatureBox = ForgedSources::boxOf(noSignature);
    const QByteArray parent = ForgedSources::boxOf(ForgedSources::original());
    Manifest cborThumbnail = ForgedSources::referenceUpdate(parent);
    cborThumbnail.assertions.append(
        ManifestForge::cborAssertion("c2pa.thumbnail.claim", QCborMap{{QStringLiteral("format"), 1}}));
    struct ReaderCase {
        const char* name;
        QByteArray source;
        int carried;
    };
    const ReaderCase cases[] = {
        {"a tagged claim", originalWith([](Manifest& m) {
             m.encodeClaim = [](const QCborMap& claim) { return QCborValue(QCborTag(24), claim).toCbor(); };
         }),
         0},
        {"a linked claim nested 128 levels deep", ManifestForge::png({deepBox}, ForgedSources::editOf(deepBox)).png, 0},
        {"a linked manifest without a signature",
         ManifestForge::png({noSignatureBox}, ForgedSources::editOf(noSignatureBox)).png, 0},
        {"an empty first manifest",
         originalWith([](Manifest&) {}, {Jumbf::superBox(Jumbf::manifestType, "urn:uuid:empty", {})}), 0},
        {"two claims", originalWith([](Manifest& m) {
             m.extraBoxes = {
                 Jumbf::superBox(Jumbf::claimType, "c2pa.claim", {Jumbf::box("cbor", QByteArray(1, char(0xa0)))})};
         }),
         0},
        {"two assertions of one label", originalWith([](Manifest& m) { m.assertions.append(m.assertions.first()); }),
         0},
        {"a claim v1 with a field outside its schema", originalWith([](Manifest& m) {
             m.editClaim = [](QCborMap& claim) { claim[QStringLiteral("com.example.field")] = 1; };
         }),
         0},
        {"an update with a claim thumbnail that is not an embedded file",
         ManifestForge::png({parent}, cborThumbnail).png, 0},
    };
    QTemporaryDir folder;
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Signing signing = signWithIngredient(c.source, "png");
        ASSERT_GT(signing.result, 0) << signing.error;
        EXPECT_EQ(carried(signing), c.carried);
        const QString path = folder.filePath(QStringLiteral("signed.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(signing.output) == signing.output.size());
        file.close();
        const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(path);
        ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
        EXPECT_TRUE(report.isValid) << report.describe().toStdString();
        EXPECT_EQ(report.manifests.size(), c.carried + 1) << report.describe().toStdString();
    }
}
