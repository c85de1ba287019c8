// Real files written by other C2PA implementations (the reference implementation's own test images), each
// exported signed with the file as its parent: our verdict on the file's content credentials, as our export
// records it, must be the reference implementation's, and the export must be valid to the reference, carrying the
// file's manifests wherever the reference finds them intact.
#include "IndependentReaders.h"
#include "SigningFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace SigningFixtures;
using IndependentReaders::ReferenceIngredients;
using IndependentReaders::ReferenceVerdict;

namespace {

using IndependentReaders::isFailure;
using IndependentReaders::nameOf;
using IndependentReaders::timeStampCodes;
using IndependentReaders::Verdict;
using IndependentReaders::verdictOf;

// Our verdict, from what our export records of its ingredient, as the reference reads the record: no store when
// the record is of none, or only that the store there cannot be read; a store that was read and not carried is
// judged by its findings.
Verdict ourVerdict(const IndependentReaders::ReferenceIngredient& ingredient, QStringList* failures) {
    for (const QString& code : ingredient.recorded)
        if (isFailure(code))
            failures->append(code);
    const bool unreadable =
        *failures == QStringList{"general.error"} &&
        std::any_of(ingredient.explanations.begin(), ingredient.explanations.end(), [](const QString& explanation) {
            return explanation.startsWith(
                QLatin1String("general.error: The ingredient's manifest store cannot be read"));
        });
    if (ingredient.activeManifest.isEmpty() && (failures->isEmpty() || unreadable))
        return Verdict::NoStore;
    return failures->isEmpty() ? Verdict::Intact : Verdict::Broken;
}

// Where the shared reference files lie: beside the source tree, or beside one of its parents.
QString referenceFolder() {
    QDir folder(QStringLiteral(VD_SOURCE_DIR));
    for (int up = 0; up < 4; ++up) {
        const QString candidate = folder.absoluteFilePath(QStringLiteral("../shared/data/c2pa-reference-files"));
        if (QFileInfo(candidate).isDir())
            return QFileInfo(candidate).canonicalFilePath();
        if (!folder.cdUp())
            break;
    }
    return {};
}

struct Case {
    const char* file;
    Verdict verdict;             // the reference's and ours
    const char* failure;         // for a broken store, the failure both find; else null
    const char* stamp = nullptr; // the finding on a time stamp of the store both give; null where none is asked for
};

// The verdicts the reference gives, kept here so that a change of the reference or of a file shows.
const Case kCases[] = {
    {"C.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"CA.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    // CA.jpg with the time its stamp states made unreadable (minute 63): the stamp is malformed, which is no
    // failure of the store's, to either reader (C2PA 2.1, 15.8).
    {"CA_ct.jpg", Verdict::Intact, nullptr, "timeStamp.malformed"},
    {"E-sig-CA.jpg", Verdict::Broken, "claimSignature.mismatch"},
    {"XCA.jpg", Verdict::Broken, "assertion.dataHash.mismatch", "timeStamp.validated"},
    {"boxhash.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"cloud.jpg", Verdict::NoStore, nullptr}, // its store is only on the network
    {"duplicate_assertion_reference.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"extra_field.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"invalid_sig_type.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"malformed_cbor.jpg", Verdict::Broken, nullptr, "timeStamp.validated"},
    {"no_alg.jpg", Verdict::NoStore, nullptr},
    {"no_manifest.jpg", Verdict::NoStore, nullptr},
    {"ocsp.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"pad1_invalid.jpg", Verdict::Intact, nullptr, "timeStamp.validated"},
    {"prerelease.jpg", Verdict::NoStore, nullptr}, // from before the standard's first version
    {"update_manifest.jpg", Verdict::Intact, nullptr},
    {"libpng-test.png", Verdict::NoStore, nullptr},
    {"sample1.png", Verdict::NoStore, nullptr},
    {"test.tiff", Verdict::NoStore, nullptr},
};

} // namespace

TEST(C2paReferenceFilesTest, OurVerdictOnEachFileAndOurExportOfItAreTheReferences) {
    const QString folder = referenceFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "the reference files are not in shared/data beside the source tree";
    if (const QString reason = IndependentReaders::referenceUnavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("input.jpeg"));
    ASSERT_TRUE(writePicture(input, QStringLiteral("JPEG")));

    QStringList sources;
    QStringList exports;
    for (const Case& c : kCases) {
        const QString source = folder + QLatin1Char('/') + QLatin1String(c.file);
        sources.append(source);
        exports.append(work.filePath(QFileInfo(source).completeBaseName() + QStringLiteral("-export.jpeg")));
        const QString failure = signExportOf(source, input, exports.last());
        EXPECT_TRUE(failure.isEmpty()) << c.file << ": " << failure.toStdString();
    }
    QString failure;
    const QList<ReferenceVerdict> onSources = IndependentReaders::referenceVerdicts(sources, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QList<ReferenceVerdict> onExports = IndependentReaders::referenceVerdicts(exports, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QList<ReferenceIngredients> recorded = IndependentReaders::referenceIngredients(exports, &failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    for (qsizetype i = 0; i < qsizetype(std::size(kCases)); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.file);
        const ReferenceVerdict& source = onSources[i];
        const Verdict reference = verdictOf(source);
        EXPECT_EQ(reference, c.verdict) << "the reference now says " << nameOf(reference) << ": "
                                        << source.failures.join(QLatin1Char(' ')).toStdString() << ' '
                                        << source.error.toStdString();
        if (c.failure) {
            EXPECT_TRUE(source.failures.contains(QLatin1String(c.failure)))
                << source.failures.join(QLatin1Char(' ')).toStdString();
        }

        // Our export is valid to the reference whatever its source held.
        const ReferenceVerdict& exported = onExports[i];
        EXPECT_EQ(verdictOf(exported), Verdict::Intact)
            << "export: " << exported.failures.join(QLatin1Char(' ')).toStdString() << ' '
            << exported.error.toStdString();
        EXPECT_EQ(recorded[i].ingredients.size(), 1);
        if (recorded[i].ingredients.size() != 1)
            continue;
        const IndependentReaders::ReferenceIngredient& ingredient = recorded[i].ingredients.first();
        QStringList ours;
        const Verdict verdict = ourVerdict(ingredient, &ours);
        std::cout << c.file << ": reference " << nameOf(reference) << " ("
                  << source.failures.join(QLatin1Char(' ')).toStdString() << source.error.toStdString() << "), ours "
                  << nameOf(verdict) << " (" << ours.join(QLatin1Char(' ')).toStdString() << "), export "
                  << nameOf(verdictOf(exported)) << " with " << exported.manifestCount << " manifests\n";
        EXPECT_EQ(verdict, c.verdict) << "ours: " << ours.join(QLatin1Char(' ')).toStdString();
        if (c.failure) {
            EXPECT_TRUE(ours.contains(QLatin1String(c.failure))) << ours.join(QLatin1Char(' ')).toStdString();
        }
        // Its time stamps read as the reference reads them: a stamp of its active manifest in our record of it, one
        // of a manifest further down its history in that manifest, where the reference finds it again once the
        // history is carried.
        if (c.stamp) {
            const QStringList referenceCodes = source.success + source.informational + source.failures;
            const QStringList referenceStamps = timeStampCodes(referenceCodes);
            EXPECT_TRUE(referenceStamps.contains(QLatin1String(c.stamp)))
                << referenceStamps.join(QLatin1Char(' ')).toStdString();
            if (referenceCodes.contains(QLatin1String(c.stamp))) {
                const QStringList ourStamps = timeStampCodes(ingredient.recorded);
                EXPECT_TRUE(ourStamps.contains(QLatin1String(c.stamp)))
                    << ourStamps.join(QLatin1Char(' ')).toStdString();
            } else if (exported.manifestCount > 1) {
                const QStringList exportCodes = exported.success + exported.informational + exported.failures;
                EXPECT_TRUE(exportCodes.contains(QLatin1String("ingredient:") + QLatin1String(c.stamp)))
                    << exportCodes.join(QLatin1Char(' ')).toStdString();
            } else {
                // A stamp further down a history that is not carried is found again nowhere: that is right only
                // for a store that is not intact, whose manifests all stay behind.
                EXPECT_NE(c.verdict, Verdict::Intact) << "the stamp is further down a history the export left behind";
                EXPECT_TRUE(ingredient.activeManifest.isEmpty()) << ingredient.activeManifest.toStdString();
            }
        }
        // The file's history goes with it wherever it is intact: its manifests, the active one linked.
        if (c.verdict == Verdict::Intact) {
            EXPECT_EQ(ingredient.activeManifest, source.activeManifest);
            EXPECT_EQ(exported.manifestCount, source.manifestCount + 1);
        }
    }
}
