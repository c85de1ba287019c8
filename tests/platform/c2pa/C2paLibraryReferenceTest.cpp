// Stores made with the forge where readers could part ways, each given to the C2PA reference implementation and to
// us as the parent of a signing: our verdict on the store must be the reference's where the standard allows the
// reading it makes, and our signed file must be valid to the reference whatever the store held. The reference runs
// twice in all (every source, then every signed file), and the test says why it skips when the reference cannot.
#include "ForgedSources.h"
#include "IndependentReaders.h"
#include "Jumbf.h"
#include "LibraryFixtures.h"
#include "ManifestForge.h"
#include "StandInTimeStampAuthority.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace LibraryFixtures;
using IndependentReaders::nameOf;
using IndependentReaders::timeStampCodes;
using IndependentReaders::Verdict;
using ManifestForge::Manifest;
namespace Jumbf = C2pa::Jumbf;

namespace {

const QByteArray kNotCarried = "The ingredient's manifests are not carried: ";

// Our verdict, from what the signed store records of its parent: no store when the record is only that there is
// none to read; else broken when a failure was found. That the manifests are not carried is no finding on them.
Verdict ourVerdict(const Signing& signing, QStringList* failures) {
    const QCborMap ingredient = ingredientOf(signing.store);
    for (const QCborValue value : ingredient.value(QStringLiteral("validationStatus")).toArray()) {
        const QCborMap status = value.toMap();
        const QString code = status.value(QStringLiteral("code")).toString();
        if (IndependentReaders::isFailure(code) &&
            !status.value(QStringLiteral("explanation")).toString().startsWith(QLatin1String(kNotCarried)))
            failures->append(code);
    }
    if (*failures == QStringList{QStringLiteral("general.error")} &&
        !ingredient.contains(QStringLiteral("c2pa_manifest")) &&
        explanationOf(ingredient, QStringLiteral("general.error"))
            .startsWith(QLatin1String("The ingredient's manifest store cannot be read")))
        return Verdict::NoStore;
    return failures->isEmpty() ? Verdict::Intact : Verdict::Broken;
}

// The links of a claim map, each given an algorithm of its own.
QCborArray namingAlgorithm(QCborArray links, const QString& algorithm) {
    for (qsizetype i = 0; i < links.size(); ++i) {
        QCborMap link = links.at(i).toMap();
        link[QStringLiteral("alg")] = algorithm;
        links[i] = link;
    }
    return links;
}

// A claim that names `algorithm`, its links naming SHA-256 or, with bareLinks, nothing.
std::function<void(QCborMap&)> claimNaming(const QString& algorithm, bool bareLinks = false) {
    return [=](QCborMap& claim) {
        claim[QStringLiteral("alg")] = algorithm;
        for (const char* key : {"assertions", "created_assertions"})
            if (claim.contains(QLatin1String(key)) && !bareLinks)
                claim[QLatin1String(key)] =
                    namingAlgorithm(claim.value(QLatin1String(key)).toArray(), QStringLiteral("sha256"));
    };
}

// The forge's edit of the manifest in parentBox, its ingredient's link to it changed.
Manifest editLinking(const QByteArray& parentBox, const std::function<void(QCborMap&)>& changeLink) {
    Manifest edit = ForgedSources::editOf(parentBox);
    QCborMap ingredient = QCborValue::fromCbor(edit.assertions[0].content).toMap();
    QCborMap link = ingredient.value(QStringLiteral("c2pa_manifest")).toMap();
    changeLink(link);
    ingredient[QStringLiteral("c2pa_manifest")] = link;
    edit.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient", ingredient);
    edit.assertions[1] = ManifestForge::openedActions(edit.assertions[0]);
    return edit;
}

// The CBOR of the claim in a manifest's box.
QByteArray claimOf(const QByteArray& manifestBox) {
    QList<Jumbf::BoxView> boxes;
    Jumbf::SuperBoxView manifest;
    if (!Jumbf::splitBoxes(manifestBox, 0, manifestBox.size(), boxes) || boxes.size() != 1 ||
        !Jumbf::parseSuperBox(manifestBox, boxes.first(), manifest))
        return {};
    for (const Jumbf::BoxView& part : manifest.contents) {
        Jumbf::SuperBoxView claim;
        if (Jumbf::parseSuperBox(manifestBox, part, claim) && claim.typeUuid == Jumbf::claimType)
            for (const Jumbf::BoxView& content : claim.contents)
                if (content.type == "cbor")
                    return manifestBox.mid(content.payloadOffset(), content.payloadSize());
    }
    return {};
}

QByteArray originalWith(const std::function<void(Manifest&)>& change, const QList<QByteArray>& earlier = {}) {
    Manifest manifest = ForgedSources::original();
    change(manifest);
    return ManifestForge::png(earlier, manifest).png;
}

struct Case {
    const char* name;
    QByteArray source;
    Verdict reference; // the reference's verdict on the source
    Verdict ours;
    int carried;                 // the source's manifests our signed store carries
    const char* stamp = nullptr; // the time-stamp finding both give on the source; null where none is asked for
};

} // namespace

TEST(C2paLibraryReferenceTest, CraftedStoresAreJudgedAsTheReferenceJudgesThemAndTheirSignedFilesAreValidToIt) {
    if (const QString reason = IndependentReaders::referenceUnavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QByteArray parent = ForgedSources::boxOf(ForgedSources::original());
    const QByteArray other = ForgedSources::boxOf(ForgedSources::original("urn:uuid:other"));
    const QByteArray unknownKind = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
    auto parentNaming = [](const QString& algorithm) {
        Manifest manifest = ForgedSources::original();
        manifest.editClaim = claimNaming(algorithm);
        return ForgedSources::boxOf(manifest);
    };
    const QByteArray sha384Parent = parentNaming(QStringLiteral("sha384"));
    // A manifest superbox whose boxes run past it: its description, then a box header that claims more.
    QByteArray overrun = Jumbf::superBox(Jumbf::manifestType, "urn:uuid:junk", {}) + QByteArray(16, 'j');
    overrun[3] = char(overrun.size());
    Manifest v2OtherSignature = ForgedSources::editV2Of(parent);
    {
        QCborMap ingredient = QCborValue::fromCbor(v2OtherSignature.assertions[0].content).toMap();
        ingredient[QStringLiteral("claimSignature")] =
            QCborValue::fromCbor(ManifestForge::parentIngredient(other, 2).content)
                .toMap()
                .value(QStringLiteral("claimSignature"));
        v2OtherSignature.assertions[0] = ManifestForge::cborAssertion("c2pa.ingredient.v3", ingredient);
        v2OtherSignature.assertions[1] = ManifestForge::openedActions(v2OtherSignature.assertions[0]);
    }
    // A signed JPEG whose store's box claims more than its APP11 segments hold: a segment that never comes.
    QByteArray cutJpeg = sign(jpeg(), "jpeg").output;
    const qsizetype app11 = cutJpeg.indexOf(QByteArray("\xff\xeb", 2));
    qToBigEndian<quint32>(qFromBigEndian<quint32>(cutJpeg.constData() + app11 + 12) + 10, cutJpeg.data() + app11 + 12);
    // A time stamp of the claim (v1, in sigTst) or of the signature (v2, in sigTst2), on a claim of either version.
    const StandInTimeStampAuthority stamps{StandInTimeStampAuthority::Options{}};
    ASSERT_TRUE(stamps.isValid());
    auto stamped = [&](int claimVersion, bool v2Stamp) {
        Manifest manifest = ForgedSources::original();
        manifest.claimVersion = claimVersion;
        manifest.timeStamps = &stamps;
        manifest.timeStampV2 = v2Stamp;
        return ManifestForge::png({}, manifest).png;
    };
    Manifest junkInside = ForgedSources::original();
    junkInside.extraBoxes = {Jumbf::box("junk", "xxxxxxxx")};
    const QByteArray junkInsideBox = ForgedSources::boxOf(junkInside);

    // A manifest before the active one with an assertion store and a claim whose bytes are not CBOR, and no claim
    // signature.
    const QByteArray unsignedJunk = Jumbf::superBox(
        Jumbf::manifestType, "urn:uuid:junk",
        {Jumbf::superBox(Jumbf::assertionStoreType, "c2pa.assertions",
                         {ManifestForge::assertionBox(
                             ManifestForge::actionsAssertion("c2pa.actions", {ManifestForge::createdAction()}))}),
         Jumbf::superBox(Jumbf::claimType, "c2pa.claim", {Jumbf::box("cbor", "these bytes are not CBOR")})});
    // The same claim with a claim signature beside it, and a valid manifest without its claim signature.
    QByteArray signedJunk = unsignedJunk;
    {
        const QByteArray signature =
            Jumbf::superBox(Jumbf::signatureType, "c2pa.signature", {Jumbf::box("cbor", QByteArray(1, char(0x80)))});
        // The manifest's box grows by the signature's.
        signedJunk += signature;
        qToBigEndian<quint32>(quint32(signedJunk.size()), signedJunk.data());
    }
    Manifest unsignedOther = ForgedSources::original("urn:uuid:other");
    unsignedOther.signature = Manifest::Signature::Absent;
    // An edit of the parent whose claim links, besides its own binding, the actions assertion of the manifest given.
    auto linkingInto = [&](const QByteArray& target) {
        Manifest edit = ForgedSources::editOf(parent);
        edit.editClaim = [target](QCborMap& claim) {
            QCborArray links = claim.value(QStringLiteral("assertions")).toArray();
            const qsizetype at = target.indexOf("c2pa.actions.v2") - 8 - 17; // the assertion's description box
            const QByteArray box = target.mid(at - 8, qFromBigEndian<quint32>(target.constData() + at - 8));
            links.append(ManifestForge::hashedUri(QStringLiteral("self#jumbf=/c2pa/") +
                                                      QString::fromUtf8(ManifestForge::labelOf(target)) +
                                                      QStringLiteral("/c2pa.assertions/c2pa.actions.v2"),
                                                  box));
            claim[QStringLiteral("assertions")] = links;
        };
        return edit;
    };
    using ForgedSources::Tamper;
    using ForgedSources::tamperedChain;

    const Case cases[] = {
        // A manifest holds its assertion store, its claim and its claim signature (C2PA 2.1, 11.1.4.2; 11.2.1). The
        // standard does not say what becomes of a store one of whose other manifests holds none, which nothing
        // links: the reference takes no store from it, nor do we.
        {"an empty manifest before the active one",
         originalWith([](Manifest&) {}, {Jumbf::superBox(Jumbf::manifestType, "urn:uuid:empty", {})}),
         Verdict::NoStore, Verdict::NoStore, 0},
        {"a manifest of a junk box before the active one",
         originalWith([](Manifest&) {}, {Jumbf::superBox(Jumbf::manifestType, "urn:uuid:junk", {Jumbf::box("junk", "xxxxxxxx")})}),
         Verdict::NoStore, Verdict::NoStore, 0},
        {"a manifest whose boxes run past it before the active one", originalWith([](Manifest&) {}, {overrun}),
         Verdict::NoStore, Verdict::NoStore, 0},
        {"a whole manifest with a junk box, linked by the active one",
         ManifestForge::png({junkInsideBox}, ForgedSources::editOf(junkInsideBox)).png, Verdict::NoStore,
         Verdict::NoStore, 0},
        // Readers take a store whole or not at all: every manifest in it is one they can read, with a claim they can
        // decode (15.6: claim.cbor.invalid) and its claim signature (15.7: claimSignature.missing), whether or not
        // anything links it.
        {"a manifest with a claim that is not CBOR and no claim signature before the active one",
         originalWith([](Manifest&) {}, {unsignedJunk}), Verdict::NoStore, Verdict::NoStore, 0},
        {"a manifest with a claim that is not CBOR before the active one", originalWith([](Manifest&) {}, {signedJunk}),
         Verdict::NoStore, Verdict::NoStore, 0},
        {"a valid manifest without its claim signature before the active one",
         originalWith([](Manifest&) {}, {ForgedSources::boxOf(unsignedOther)}), Verdict::NoStore, Verdict::NoStore,
         0},
        // A standard manifest has exactly one hard binding of its own (C2PA 2.1, 9 Binding to Content; 15.10:
        // claim.hardBindings.missing), and a claim's links lead into its own manifest (15.10:
        // assertion.outsideManifest): readers reject an
        // active claim that links its data hash in another manifest, whatever that data hash holds, and take no
        // store with it.
        {"an active claim that links its data hash in another manifest",
         ManifestForge::pngBoundThrough(ForgedSources::original("urn:uuid:holder"),
                                        ForgedSources::original("urn:uuid:active"))
             .png,
         Verdict::NoStore, Verdict::NoStore, 0},
        {"an active claim without a hard binding",
         originalWith([](Manifest& m) { m.bindsAsset = false; }), Verdict::NoStore, Verdict::NoStore, 0},
        // A link into another manifest besides the claim's own binding: readers resolve it each in their own way,
        // and carried, even with the manifest it leads into, it leaves the signed file broken to the reference; the
        // claim's manifest is not carried.
        {"an edit whose claim also links an assertion of its ingredient's manifest",
         ManifestForge::png({parent}, linkingInto(parent)).png, Verdict::Broken, Verdict::Broken, 0},
        {"an edit whose claim also links an assertion of a manifest nothing else links",
         ManifestForge::png({parent, other}, linkingInto(other)).png, Verdict::Broken, Verdict::Broken, 0},

        // An ingredient's record is its own active manifest's findings (18.13: validationResults.activeManifest);
        // the findings on manifests further down are those the manifests that took them in recorded, and a
        // validator that finds otherwise reports them as ingredient deltas (15.11), not as the ingredient's own.
        // The source is judged by its active manifest: intact, with a tampered manifest in its history.
        {"three generations whose third's signature does not match, as the second recorded",
         tamperedChain(Tamper::Signature), Verdict::Intact, Verdict::Intact, 3},
        {"three generations whose third's assertion was changed after signing, as the second recorded",
         tamperedChain(Tamper::Assertion), Verdict::Intact, Verdict::Intact, 3},

        // Actions v1 name the ingredient of c2pa.opened by one hashed URI in parameters.ingredient (C2PA 2.1, 18.12
        // Actions: the ingredient field of c2pa.actions), a JUMBF URI relative to its manifest or absolute (11,
        // Manifests: URI references); writers of 2022 gave its hash as a list of byte values, which readers take.
        // The source's history goes with it.
        {"a claim v1 whose actions v1 name the ingredient by a relative URI",
         ManifestForge::png({parent}, ForgedSources::v1ActionsEditOf(
                                          parent, QStringLiteral("self#jumbf=c2pa.assertions/c2pa.ingredient")))
             .png,
         Verdict::Intact, Verdict::Intact, 2},
        {"a claim v1 whose actions v1 name the ingredient by an absolute URI",
         ManifestForge::png(
             {parent}, ForgedSources::v1ActionsEditOf(
                           parent, QStringLiteral("self#jumbf=/c2pa/urn:uuid:edit/c2pa.assertions/c2pa.ingredient")))
             .png,
         Verdict::Intact, Verdict::Intact, 2},
        {"a claim v1 of 2022 whose actions v1 give the ingredient's hash as a list of byte values",
         ManifestForge::png({parent}, ForgedSources::v1ActionsEditOf(
                                          parent, QStringLiteral("self#jumbf=c2pa.assertions/c2pa.ingredient"), true))
             .png,
         Verdict::Intact, Verdict::Intact, 2},

        // The store holds superboxes, each known by the type in its description (11.1.4.2): a bare box in it leaves
        // no store; a superbox of a kind C2PA does not give is passed over.
        {"a bare box in the store", originalWith([](Manifest&) {}, {Jumbf::box("free", QByteArray(8, '\0'))}),
         Verdict::NoStore, Verdict::NoStore, 0},
        {"a superbox of another kind in the store",
         originalWith([&](Manifest&) {}, {Jumbf::superBox(unknownKind, "com.example", {Jumbf::box("json", "{}")})}),
         Verdict::Intact, Verdict::Intact, 1},
        // A manifest may hold superboxes of other kinds (11.1.4.2), which the reference takes for a second claim:
        // the standard decides, and the manifest is not carried, so that our file stays valid to the reference.
        {"a superbox of another kind in the active manifest", originalWith([&](Manifest& m) {
             m.extraBoxes = {Jumbf::superBox(unknownKind, "com.example", {Jumbf::box("json", "{}")})};
         }),
         Verdict::Broken, Verdict::Intact, 0},

        // The store is the superbox its APP11 segments carry (C2PA 2.1, Appendix A, JPEG); the length its box claims
        // beyond them is read as the reference reads it: the store ends where its segments do.
        {"a JPEG whose segments end before the length its store claims", cutJpeg, Verdict::Intact, Verdict::Intact, 1},

        // A hash is made in the algorithm its link names, else in its claim's (15.4.1), one of those C2PA allows
        // (13.1; 15.4.3: algorithm.unsupported; the reference finds the hashes mismatched).
        {"an edit whose claim names an unknown algorithm, its links SHA-256",
         [&] {
             Manifest edit = ForgedSources::editOf(parent);
             edit.editClaim = claimNaming(QStringLiteral("foo"));
             return ManifestForge::png({parent}, edit).png;
         }(),
         // No link to its box can be made in its claim's algorithm, the one readers check such a link in: it is
         // linked the older way, by its claim, in SHA-256 named in the link (8.4.2.3), which readers take.
         Verdict::Intact, Verdict::Intact, 2},
        {"an original whose claim names MD5, each of its links SHA-256", originalWith([](Manifest& m) {
             m.editClaim = claimNaming(QStringLiteral("md5"));
         }),
         Verdict::Intact, Verdict::Intact, 1},
        {"an original whose claim names an unknown algorithm, its links none",
         originalWith([](Manifest& m) { m.editClaim = claimNaming(QStringLiteral("sha3-256"), true); }),
         Verdict::Broken, Verdict::Broken, 0},
        {"links that name an unknown algorithm", originalWith([](Manifest& m) {
             m.editClaim = [](QCborMap& claim) {
                 claim[QStringLiteral("assertions")] =
                     namingAlgorithm(claim.value(QStringLiteral("assertions")).toArray(), QStringLiteral("foo"));
             };
         }),
         Verdict::Broken, Verdict::Broken, 0},
        // With no algorithm to fall back on, a link has none (15.4.1); the reference takes no store whose claim
        // names none, even where its links name theirs.
        {"a claim v1 without an algorithm",
         originalWith([](Manifest& m) { m.editClaim = [](QCborMap& claim) { claim.remove(QStringLiteral("alg")); }; }),
         Verdict::NoStore, Verdict::NoStore, 0},
        {"an original whose claim names SHA-384", ManifestForge::png({}, [] {
             Manifest original = ForgedSources::original();
             original.editClaim = claimNaming(QStringLiteral("sha384"));
             return original;
         }()).png,
         Verdict::Intact, Verdict::Intact, 1},

        // An ingredient's link to another manifest of the store is a hash of that manifest's box (15.11; 8.4.2.3).
        // Readers make it in the algorithm of the linked manifest's claim, whatever the link names.
        {"an ingredient linked in SHA-512 to a manifest whose claim names SHA-256",
         ManifestForge::png({parent}, ForgedSources::editOf(parent, QStringLiteral("sha512"))).png, Verdict::Broken,
         Verdict::Broken, 2},
        {"an ingredient linked in SHA-256 to a manifest whose claim names SHA-384",
         ManifestForge::png({sha384Parent}, ForgedSources::editOf(sha384Parent)).png, Verdict::Broken,
         Verdict::Broken, 2},
        {"an ingredient linked in SHA-384 to a manifest whose claim names SHA-384",
         ManifestForge::png({sha384Parent}, ForgedSources::editOf(sha384Parent, QStringLiteral("sha384"))).png,
         Verdict::Intact, Verdict::Intact, 2},
        {"an ingredient whose link names the manifest's claim",
         ManifestForge::png({parent}, editLinking(parent, [](QCborMap& link) {
                                link[QStringLiteral("url")] = QStringLiteral("self#jumbf=/c2pa/urn:uuid:original/c2pa.claim");
                            })).png,
         Verdict::Intact, Verdict::Intact, 2},
        // Earlier writers linked an ingredient's manifest by the hash of its claim alone, which readers still take.
        {"an ingredient linked the older way, by its manifest's claim",
         ManifestForge::png({parent}, editLinking(parent, [&](QCborMap& link) {
                                const QByteArray claim = claimOf(parent);
                                link[QStringLiteral("hash")] =
                                    claim.isEmpty() ? QByteArray()
                                                    : QCryptographicHash::hash(claim, QCryptographicHash::Sha256);
                            })).png,
         Verdict::Intact, Verdict::Intact, 2},
        {"an ingredient whose link names one manifest and holds the hash of another",
         ManifestForge::png({parent, other}, editLinking(parent, [](QCborMap& link) {
                                link[QStringLiteral("url")] = QStringLiteral("self#jumbf=/c2pa/urn:uuid:other");
                            })).png,
         Verdict::Broken, Verdict::Broken, 2},
        {"an ingredient linking a manifest the store holds besides its parent",
         ManifestForge::png({parent, other}, ForgedSources::editOf(other)).png, Verdict::Intact, Verdict::Intact, 2},
        // A manifest that is its own ingredient is a loop of links, which readers take no store with.
        {"an ingredient linking its own manifest", ManifestForge::png({parent}, editLinking(parent, [](QCborMap& link) {
                                                       link[QStringLiteral("url")] =
                                                           QStringLiteral("self#jumbf=/c2pa/urn:uuid:edit");
                                                   })).png,
         Verdict::NoStore, Verdict::NoStore, 0},
        // A time stamp is an RFC 3161 token in the signature's unprotected header: v1 stamps the claim, v2 the
        // signature (C2PA 2.1, 10.3.2.5 and 15.8). Both are read on claims of either version, as the reference reads
        // them. Its authority is on no trust list here: the reference calls the stamp of a claim v1 trusted all the
        // same, where we record it untrusted and take its time (claims v1 were made before trust was asked of a
        // stamp); either way the store is intact.
        {"a claim v1 stamped v1", stamped(1, false), Verdict::Intact, Verdict::Intact, 1, "timeStamp.validated"},
        {"a claim v1 stamped v2", stamped(1, true), Verdict::Intact, Verdict::Intact, 1, "timeStamp.validated"},
        {"a claim v2 stamped v2", stamped(2, true), Verdict::Intact, Verdict::Intact, 1, "timeStamp.validated"},
        {"a claim v2 stamped v1", stamped(2, false), Verdict::Intact, Verdict::Intact, 1, "timeStamp.validated"},
        // An ingredient is validated by its manifest's hash or by its claim signature's (C2PA 2.x, validating
        // ingredients): the reference takes the manifest's, which covers the signature, and so do we.
        {"a v3 ingredient whose claim signature link leads into another manifest",
         ManifestForge::png({parent, other}, v2OtherSignature).png, Verdict::Intact, Verdict::Intact, 2},
    };

    QTemporaryDir folder;
    QStringList sources;
    QStringList signedFiles;
    QList<Signing> signings;
    for (const Case& c : cases) {
        const Signing signing = signWithIngredient(c.source, "png");
        ASSERT_GT(signing.result, 0) << c.name << ": " << signing.error;
        signings.append(signing);
        for (auto [files, bytes] : {std::pair{&sources, &c.source}, std::pair{&signedFiles, &signing.output}}) {
            files->append(folder.filePath(
                QStringLiteral("%1-%2.png").arg(files->size()).arg(files == &sources ? "source" : "signed")));
            QFile file(files->last());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size());
        }
    }
    QString failure;
    const QList<IndependentReaders::ReferenceVerdict> onSources =
        IndependentReaders::referenceVerdicts(sources, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QList<IndependentReaders::ReferenceVerdict> onSigned =
        IndependentReaders::referenceVerdicts(signedFiles, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const IndependentReaders::ReferenceVerdict& source = onSources[i];
        EXPECT_EQ(nameOf(IndependentReaders::verdictOf(source)), std::string(nameOf(c.reference)))
            << source.failures.join(QLatin1Char(' ')).toStdString() << ' ' << source.error.toStdString();
        QStringList failures;
        const Verdict ours = ourVerdict(signings[i], &failures);
        EXPECT_EQ(nameOf(ours), std::string(nameOf(c.ours))) << failures.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(manifestsOf(signings[i].store).size() - 1, c.carried);
        const QStringList referenceStamps =
            timeStampCodes(source.success + source.informational + source.failures + source.trust);
        QStringList ourStamps;
        for (const QCborValue value :
             ingredientOf(signings[i].store).value(QStringLiteral("validationStatus")).toArray())
            ourStamps += timeStampCodes({value.toMap().value(QStringLiteral("code")).toString()});
        if (c.stamp) {
            EXPECT_TRUE(referenceStamps.contains(QLatin1String(c.stamp))) << referenceStamps.join(' ').toStdString();
            EXPECT_TRUE(ourStamps.contains(QLatin1String(c.stamp))) << ourStamps.join(' ').toStdString();
        }
        const IndependentReaders::ReferenceVerdict& signedFile = onSigned[i];
        EXPECT_EQ(nameOf(IndependentReaders::verdictOf(signedFile)), std::string("intact"))
            << "signed: " << signedFile.failures.join(QLatin1Char(' ')).toStdString() << ' '
            << signedFile.error.toStdString();
        EXPECT_EQ(signedFile.manifestCount, c.carried + 1);
        std::cout << c.name << ": reference " << nameOf(IndependentReaders::verdictOf(source)) << " ("
                  << source.failures.join(QLatin1Char(' ')).toStdString() << source.error.toStdString() << "), ours "
                  << nameOf(ours) << " (" << failures.join(QLatin1Char(' ')).toStdString() << "), stamps: reference "
                  << referenceStamps.join(QLatin1Char(' ')).toStdString() << ", ours "
                  << ourStamps.join(QLatin1Char(' ')).toStdString() << ", " << manifestsOf(signings[i].store).size() - 1
                  << " carried, signed file " << nameOf(IndependentReaders::verdictOf(signedFile)) << " ("
                  << signedFile.failures.join(QLatin1Char(' ')).toStdString() << signedFile.error.toStdString()
                  << ")\n";
    }
}
