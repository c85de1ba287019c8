// Exports of files that already carry content credentials: the ingredient's manifests travel into the new store,
// its active manifest is linked and its validation recorded; checked with c2pa-ts and ExifTool.
#include "C2paWrapper.h"
#include "IndependentReaders.h"
#include "SigningFixtures.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SigningFixtures;
using IndependentReaders::C2paTsReport;
using IndependentReaders::IngredientReport;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A copy of path with one byte changed: in the image data after the store (a pixel), or inside the store.
QString damaged(const QString& path, const QString& copy, bool inSignature) {
    QByteArray bytes = readAll(path);
    qsizetype at = 0;
    if (inSignature) {
        // The signature's bytes end the claim-signature box: the last bytes before the store's end in our files,
        // found from the label of the signature box onwards.
        const qsizetype label = bytes.lastIndexOf("c2pa.signature");
        at = label + 400;
    } else if (bytes.startsWith("\xff\xd8")) {
        at = bytes.lastIndexOf(QByteArray("\xff\xda", 2)) + 20;
    } else if (bytes.startsWith("\x89PNG")) {
        at = bytes.lastIndexOf("IDAT") + 10;
    } else {
        at = 100; // the TIFF's strip follows its header
    }
    bytes[at] = char(bytes[at] ^ 0x01);
    return writeFile(copy, bytes) ? copy : QString();
}

const IngredientReport* onlyIngredient(const C2paTsReport& report) {
    return report.ingredients.size() == 1 ? &report.ingredients.first() : nullptr;
}

class C2paIngredientHistoryTest : public ::testing::Test {
protected:
    // A file of format signed as an export of a plain picture: the ingredient of the next export.
    QString signedOriginal(const QString& format, const QString& suffix) {
        const QString plain = folder.filePath("plain." + suffix);
        const QString signedFile = folder.filePath("signed." + suffix);
        EXPECT_TRUE(writePicture(plain, format));
        const QString failure = sign(plain, signedFile);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return signedFile;
    }
    // Exports the ingredient again as a JPEG, as the application exports a file it signed before.
    QString reExport(const QString& ingredient, const QString& name = "again.jpeg") {
        const QString input = folder.filePath("input.jpeg");
        EXPECT_TRUE(writePicture(input, "JPEG"));
        const QString output = folder.filePath(name);
        const QString failure = signExportOf(ingredient, input, output);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return output;
    }
    QTemporaryDir folder;
};

} // namespace

TEST_F(C2paIngredientHistoryTest, AReExportKeepsBothManifestsLinksTheFirstAndValidates) {
    struct Case {
        const char* format;
        const char* suffix;
    };
    for (const Case& c : {Case{"JPEG", "jpeg"}, Case{"PNG", "png"}, Case{"TIFF", "tiff"}}) {
        SCOPED_TRACE(c.format);
        const QString original = signedOriginal(c.format, c.suffix);
        QString originalLabel;
        if (QLatin1String(c.format) != QLatin1String("TIFF")) {
            const C2paTsReport first = IndependentReaders::c2paTs(original);
            ASSERT_TRUE(first.isValid) << first.describe().toStdString();
            originalLabel = first.label;
        }
        const QString again = reExport(original);
        const C2paTsReport report = IndependentReaders::c2paTs(again);
        ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
        EXPECT_TRUE(report.isValid) << report.describe().toStdString();
        ASSERT_EQ(report.manifests.size(), 2) << report.describe().toStdString();
        EXPECT_EQ(report.manifests.last(), report.label) << "the new manifest is the active one";
        if (!originalLabel.isEmpty()) {
            EXPECT_EQ(report.manifests.first(), originalLabel);
        }

        // The reader follows the ingredient's link itself: the hash matches the carried manifest, whose claim
        // signature it validates; the manifest records the library's own clean validation.
        const IngredientReport* ingredient = onlyIngredient(report);
        ASSERT_NE(ingredient, nullptr);
        EXPECT_EQ(ingredient->relationship, "parentOf");
        EXPECT_EQ(ingredient->manifest, "self#jumbf=/c2pa/" + report.manifests.first());
        EXPECT_EQ(ingredient->linkedLabel, report.manifests.first());
        EXPECT_TRUE(ingredient->linkMatches);
        bool signatureValidated = false;
        for (const IndependentReaders::StatusEntry& entry : ingredient->linkedSignature)
            signatureValidated = signatureValidated || (entry.code == "claimSignature.validated" && entry.success);
        EXPECT_TRUE(signatureValidated);
        for (const char* code : {"claimSignature.validated", "assertion.hashedURI.match", "assertion.dataHash.match"})
            EXPECT_TRUE(ingredient->records(QLatin1String(code))) << code;
        for (const IndependentReaders::StatusEntry& recorded : ingredient->recorded)
            EXPECT_FALSE(recorded.code.contains(QStringLiteral("mismatch")) ||
                         recorded.code.contains(QStringLiteral("missing")) ||
                         recorded.code.contains(QStringLiteral("invalid")) || recorded.code == "general.error")
                << recorded.code.toStdString();

        // ExifTool lists both manifests, each with its claim and signature.
        const QString listing =
            IndependentReaders::exiftool({QStringLiteral("-a"), QStringLiteral("-G1"), again}).output.simplified();
        for (const QString& label : report.manifests)
            EXPECT_TRUE(listing.contains(QStringLiteral("[JUMBF] JUMD Label : ") + label)) << label.toStdString();
        EXPECT_EQ(listing.count(QStringLiteral("[JUMBF] JUMD Label : c2pa.claim ")), 2) << listing.toStdString();
        EXPECT_EQ(listing.count(QStringLiteral("[JUMBF] JUMD Label : c2pa.signature ")), 2);
    }
}

TEST_F(C2paIngredientHistoryTest, AnOriginalThatNoLongerVerifiesIsCarriedWithItsFailureAndTheExportStillValidates) {
    const QString original = signedOriginal("PNG", "png");
    struct Case {
        const char* name;
        bool inSignature;
        const char* failure; // the code recorded for the ingredient
        const char* kept;    // a code of what still holds
    };
    const Case cases[] = {
        {"pixels changed after signing", false, "assertion.dataHash.mismatch", "claimSignature.validated"},
        {"signature broken", true, "claimSignature.mismatch", "assertion.dataHash.match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = damaged(original, folder.filePath(QStringLiteral("damaged.png")), c.inSignature);
        ASSERT_FALSE(source.isEmpty());
        const QString again = reExport(source);
        const C2paTsReport report = IndependentReaders::c2paTs(again);
        ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
        EXPECT_TRUE(report.isValid) << report.describe().toStdString();
        EXPECT_EQ(report.manifests.size(), 2);
        const IngredientReport* ingredient = onlyIngredient(report);
        ASSERT_NE(ingredient, nullptr);
        EXPECT_TRUE(ingredient->linkMatches);
        EXPECT_TRUE(ingredient->records(QLatin1String(c.failure))) << report.describe().toStdString();
        EXPECT_TRUE(ingredient->records(QLatin1String(c.kept)));
        if (c.inSignature) {
            // The reader, checking the carried manifest itself, finds the same fault.
            bool mismatch = false;
            for (const IndependentReaders::StatusEntry& entry : ingredient->linkedSignature)
                mismatch = mismatch || (entry.code == "claimSignature.mismatch" && !entry.success);
            EXPECT_TRUE(mismatch);
        } else {
            EXPECT_FALSE(ingredient->records(QStringLiteral("assertion.dataHash.match")));
        }
    }
}

TEST_F(C2paIngredientHistoryTest, AStoreThatCannotBeReadOrNoStoreAtAllCarriesNoManifest) {
    const QString original = signedOriginal("PNG", "png");
    // The manifest's box claims more than its store holds: a store, but not one that can be read.
    QByteArray bytes = readAll(original);
    const qsizetype store = bytes.indexOf("caBX") + 4;
    const qsizetype manifest = store + 8 + 30;
    ASSERT_EQ(bytes.mid(manifest + 4, 4), "jumb");
    bytes[manifest] = char(0x7f);
    const QString broken = folder.filePath(QStringLiteral("broken.png"));
    ASSERT_TRUE(writeFile(broken, bytes));
    const QString plain = folder.filePath(QStringLiteral("plain-source.png"));
    ASSERT_TRUE(writePicture(plain, QStringLiteral("PNG")));

    struct Case {
        QString ingredient;
        QString recorded; // the start of the one explanation recorded; empty for nothing recorded
    };
    const Case cases[] = {
        {broken, QStringLiteral("The ingredient's manifest store cannot be read: ")},
        {plain, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ingredient.toStdString());
        const C2paTsReport report = IndependentReaders::c2paTs(reExport(c.ingredient));
        ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
        EXPECT_TRUE(report.isValid) << report.describe().toStdString();
        EXPECT_EQ(report.manifests.size(), 1);
        const IngredientReport* ingredient = onlyIngredient(report);
        ASSERT_NE(ingredient, nullptr);
        EXPECT_TRUE(ingredient->manifest.isEmpty());
        // Without a link the reader knows nothing of the ingredient's provenance, as with any plain file.
        EXPECT_TRUE(report.has(QStringLiteral("ingredient.unknownProvenance"), true));
        if (c.recorded.isEmpty()) {
            EXPECT_TRUE(ingredient->recorded.isEmpty());
            continue;
        }
        ASSERT_EQ(ingredient->recorded.size(), 1);
        EXPECT_EQ(ingredient->recorded.first().code, "general.error");
        EXPECT_TRUE(ingredient->recorded.first().explanation.startsWith(c.recorded))
            << ingredient->recorded.first().explanation.toStdString();
    }
}
