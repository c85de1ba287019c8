// Ingredients that carry manifest stores, through the C interface: what is carried, linked and recorded, and how
// hostile stores are refused with a reason instead of carried.
#include "HostileIngredients.h"
#include "Jumbf.h"
#include "LibraryFixtures.h"
#include "ManifestForge.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace LibraryFixtures;
namespace Jumbf = C2pa::Jumbf;

namespace {

// Hand-made stores for the hostile cases: manifests with a claim and a signature box (whose contents are never
// right, which does not matter where the store is refused before anything is validated).
QByteArray manifest(const QByteArray& label, int extraNesting = 0, const QByteArray& claim = QByteArray("\xa0", 1)) {
    QByteArray inner = Jumbf::superBox(Jumbf::cborType, "deep", {Jumbf::box("cbor", QByteArray("\xa0", 1))});
    for (int level = 1; level < extraNesting; ++level)
        inner = Jumbf::superBox(Jumbf::cborType, "deep", {inner});
    QList<QByteArray> assertions;
    if (extraNesting > 0)
        assertions.append(inner);
    return Jumbf::superBox(
        Jumbf::manifestType, label,
        {Jumbf::superBox(Jumbf::assertionStoreType, "c2pa.assertions", assertions),
         Jumbf::superBox(Jumbf::claimType, "c2pa.claim", {Jumbf::box("cbor", claim)}),
         Jumbf::superBox(Jumbf::signatureType, "c2pa.signature", {Jumbf::box("cbor", QByteArray("\x80", 1))})});
}

} // namespace

TEST(C2paLibraryIngredientTest, ASignedIngredientsManifestIsCarriedByteForByteAndLinkedByItsHash) {
    for (const auto& [bytes, format] :
         {std::pair{jpeg(), "jpeg"}, std::pair{png(), "png"}, std::pair{tiff(true, true), "tiff"}}) {
        SCOPED_TRACE(format);
        const Signing first = sign(bytes, format);
        ASSERT_GT(first.result, 0) << first.error;
        const Signing second = signWithIngredient(first.output, format);
        ASSERT_GT(second.result, 0) << second.error;
        ASSERT_EQ(second.ingredientResult, 0) << second.ingredientError;

        const QList<QByteArray> carried = manifestsOf(first.store);
        ASSERT_EQ(carried.size(), 1);
        const QList<QByteArray> manifests = manifestsOf(second.store);
        ASSERT_EQ(manifests.size(), 2);
        EXPECT_EQ(manifests.first(), carried.first()) << "the ingredient's manifest, unchanged, comes first";

        // The link: the manifest's label in a store-absolute URI, and SHA-256 over its box without the box header.
        const QCborMap ingredient = ingredientOf(second.store);
        const QCborMap link = ingredient.value(QStringLiteral("c2pa_manifest")).toMap();
        const QByteArray label = carried.first().mid(8 + 8 + 17).split('\0').first();
        ASSERT_TRUE(label.startsWith("urn:uuid:")) << label.constData();
        EXPECT_EQ(link.value(QStringLiteral("url")).toString(), "self#jumbf=/c2pa/" + QString::fromLatin1(label));
        EXPECT_EQ(link.value(QStringLiteral("hash")).toByteArray(),
                  QCryptographicHash::hash(carried.first().mid(8), QCryptographicHash::Sha256));
        const QStringList codes = recordedCodes(ingredient);
        EXPECT_TRUE(codes.contains("claimSignature.validated")) << codes.join(", ").toStdString();
        EXPECT_TRUE(codes.contains("assertion.dataHash.match")) << codes.join(", ").toStdString();
        EXPECT_EQ(codes.count("assertion.hashedURI.match"), 3) << "the ingredient, the actions and the data hash";
        EXPECT_EQ(codes.size(), 5) << codes.join(", ").toStdString();
    }
}

TEST(C2paLibraryIngredientTest, AHistoryOfSeveralManifestsTravelsWholeAndTheLastIsTheOneLinked) {
    const Signing first = sign(png(), "png");
    const Signing second = signWithIngredient(first.output, "png");
    const Signing third = signWithIngredient(second.output, "png");
    ASSERT_GT(third.result, 0) << third.error;
    const QList<QByteArray> manifests = manifestsOf(third.store);
    ASSERT_EQ(manifests.size(), 3);
    EXPECT_EQ(manifests.mid(0, 2), manifestsOf(second.store));
    EXPECT_EQ(ingredientOf(third.store).value(QStringLiteral("c2pa_manifest")).toMap().value(QStringLiteral("hash")),
              QCryptographicHash::hash(manifests[1].mid(8), QCryptographicHash::Sha256));
}

TEST(C2paLibraryIngredientTest, AStoreThatIsNoGoodStoreIsRecordedWithItsReasonAndNotCarried) {
    QList<QByteArray> many;
    for (int i = 0; i < 65; ++i)
        many.append(manifest("urn:uuid:m" + QByteArray::number(i)));
    QByteArray huge = storeOf({manifest("urn:uuid:huge")});
    huge += QByteArray(17 * 1024 * 1024, 'h');
    qToBigEndian<quint32>(quint32(huge.size()), huge.data());

    struct Case {
        const char* name;
        QByteArray ingredient;
        const char* format;
        QString explanation;
    };
    const QString prefix = QStringLiteral("The ingredient's manifest store cannot be read: ");
    const Case cases[] = {
        {"many manifests", HostileIngredients::pngCarrying(storeOf(many)), "png",
         prefix + "The manifest store holds more than 64 manifests."},
        {"deep nesting", HostileIngredients::pngCarrying(storeOf({manifest("urn:uuid:deep", 12)})), "png",
         prefix + "The manifest store's boxes nest deeper than 8 levels."},
        {"one label twice",
         HostileIngredients::pngCarrying(storeOf({manifest("urn:uuid:same"), manifest("urn:uuid:same")})), "png",
         prefix + "The manifest store's manifests are not each labelled once."},
        {"no manifest",
         HostileIngredients::pngCarrying(
             storeOf({Jumbf::superBox(QByteArray::fromHex("0123456789abcdef0123456789abcdef"), "com.example", {})})),
         "png", prefix + "The manifest store holds no manifest."},
        // The store holds superboxes, each with its description (C2PA 2.1, 11.1.4.2): readers take no store that
        // holds a bare box.
        {"a box that is no superbox",
         HostileIngredients::pngCarrying(storeOf({Jumbf::box("free", QByteArray(40, 'f')), manifest("urn:uuid:a")})),
         "png", prefix + "The manifest store holds a box that is not a well-formed superbox."},
        {"larger than a store may be", HostileIngredients::pngCarrying(huge), "png",
         prefix + "The manifest store is larger than the 16777216 bytes that may be taken from it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signing signing = signWithIngredient(c.ingredient, c.format);
        ASSERT_GT(signing.result, 0) << signing.error;
        EXPECT_EQ(manifestsOf(signing.store).size(), 1);
        const QCborMap ingredient = ingredientOf(signing.store);
        EXPECT_FALSE(ingredient.contains(QStringLiteral("c2pa_manifest")));
        EXPECT_EQ(recordedCodes(ingredient), QStringList{"general.error"});
        EXPECT_EQ(explanationOf(ingredient, "general.error"), c.explanation);
    }
}

TEST(C2paLibraryIngredientTest, AReadableStoreWhoseContentsDoNotHoldIsCarriedWithWhatFailed) {
    // Signed manifests whose claims every reader reads, and whose links do not hold.
    const QCborMap toNothing{{QStringLiteral("url"), QStringLiteral("self#jumbf=c2pa.assertions/c2pa.nothing")},
                             {QStringLiteral("hash"), QByteArray(32, 'x')}};
    struct Case {
        const char* name;
        std::function<void(QCborMap&)> editClaim;
        QStringList codes;
        int manifests; // in the signed store
    };
    const Case cases[] = {
        // Readers take no store whose claim links an assertion it lacks (C2PA 2.1, 15.10.3.1): there is none.
        {"a link to nothing",
         [&](QCborMap& claim) { claim[QStringLiteral("assertions")] = QCborArray{toNothing}; },
         {"general.error"},
         1},
        {"a link whose hash does not match",
         [](QCborMap& claim) {
             QCborArray links = claim.value(QStringLiteral("assertions")).toArray();
             QCborMap link = links.at(0).toMap();
             link[QStringLiteral("hash")] = QByteArray(32, 'x');
             links[0] = link;
             claim[QStringLiteral("assertions")] = links;
         },
         {"claimSignature.validated", "assertion.hashedURI.mismatch", "assertion.hashedURI.match",
          "assertion.dataHash.match"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManifestForge::Manifest odd;
        odd.label = "urn:uuid:odd";
        odd.assertions = {
            ManifestForge::cborAssertion("c2pa.actions.v2", QCborMap{{QStringLiteral("actions"), QCborArray()}})};
        odd.editClaim = c.editClaim;
        const Signing signing = signWithIngredient(ManifestForge::png({}, odd).png, "png");
        ASSERT_GT(signing.result, 0) << signing.error;
        EXPECT_EQ(manifestsOf(signing.store).size(), c.manifests);
        const QCborMap ingredient = ingredientOf(signing.store);
        if (c.manifests == 2) {
            EXPECT_EQ(ingredient.value(QStringLiteral("c2pa_manifest")).toMap().value(QStringLiteral("url")).toString(),
                      QStringLiteral("self#jumbf=/c2pa/urn:uuid:odd"));
        }
        EXPECT_EQ(recordedCodes(ingredient), c.codes) << recordedCodes(ingredient).join(", ").toStdString();
    }
}

TEST(C2paLibraryIngredientTest, IngredientsWithoutAStoreOrOfAnotherKindBringNothing) {
    for (const auto& [bytes, format] :
         {std::pair{png(), "png"}, std::pair{jpeg(true), "jpg"}, std::pair{tiff(), "TIF"},
          std::pair{QByteArray("raw bytes"), "cr2"}, std::pair{QByteArray("not a png at all"), "png"}}) {
        SCOPED_TRACE(format);
        const Signing signing = signWithIngredient(bytes, format);
        ASSERT_GT(signing.result, 0) << signing.error;
        const QCborMap ingredient = ingredientOf(signing.store);
        EXPECT_FALSE(ingredient.contains(QStringLiteral("c2pa_manifest")));
        EXPECT_FALSE(ingredient.contains(QStringLiteral("validationStatus")));
        EXPECT_EQ(manifestsOf(signing.store).size(), 1);
    }
}
