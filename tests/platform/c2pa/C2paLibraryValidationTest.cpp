// The validation of an ingredient's manifest store under hostile input, through the C interface: its bounds, the
// hard binding's exclusions against the store's place, sources whose store must not vanish, and the statuses C2PA
// names for links, undecodable assertions, update manifests and the signer's certificate.
#include "HostileIngredients.h"
#include "IndependentReaders.h"
#include "Jumbf.h"
#include "LibraryFixtures.h"
#include "StandInAuthority.h"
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
namespace Jumbf = C2pa::Jumbf;

namespace {

// Prefixes of the explanation recorded with general.error. The tests append the exact reason or
// check only the start, so the wording here has to match the library's letter for letter. This one
// stands for a store that was found but whose validation ended without findings of its own.
const QString kNotValidated = QStringLiteral("The ingredient's manifest store was not validated: ");
// Expected when the file shows a store that cannot be taken from it, for instance because there
// are two or because it lies after the image.
const QString kUnusable = QStringLiteral("The ingredient's manifest store cannot be read: ");
// Expected beside other codes: the store was validated and its findings recorded, but its
// manifests were not copied into the new store.
const QString kNotCarried = QStringLiteral("The ingredient's manifests are not carried: ");

// Builds the url and hash pair by which a claim refers to an assertion. The pair names no
// algorithm of its own; manifestBox states sha256 for the whole claim, so the two must change
// together.
QCborMap hashedLink(const QString& url, const QByteArray& assertionBox) {
    return QCborMap{{QStringLiteral("url"), url},
                    {QStringLiteral("hash"),
                     QCryptographicHash::hash(Jumbf::hashedPart(assertionBox), QCryptographicHash::Sha256)}};
}

// The CBOR goes in as given, without being parsed, so a caller can also wrap bytes that do not
// decode.
QByteArray cborAssertion(const QByteArray& label, const QByteArray& cbor) {
    return Jumbf::superBox(Jumbf::cborType, label, {Jumbf::box("cbor", cbor)});
}

// An unsigned manifest: its assertions and a claim linking what `links` lists.
QByteArray manifestBox(const QByteArray& label, const QList<QByteArray>& assertions, const QCborArray& links,
                       const QByteArray& type = Jumbf::manifestType) {
    // The assertions and the links are independent arguments: a manifest can hold an assertion
    // that no link names, or link one that lies in another manifest. Nothing here checks that they
    // agree.
    const QCborMap claim{{QStringLiteral("claim_generator"), QStringLiteral("tests")},
                         {QStringLiteral("signature"), QStringLiteral("self#jumbf=c2pa.signature")},
                         {QStringLiteral("dc:format"), QStringLiteral("image/png")},
                         {QStringLiteral("instanceID"), QStringLiteral("xmp:iid:tests")},
                         {QStringLiteral("alg"), QStringLiteral("sha256")},
                         {QStringLiteral("assertions"), links}};
    // The signature box is there, but its content is the single byte 0x80, an empty CBOR array and
    // no COSE signature. Validation is therefore expected to report claimSignature.missing and
    // still go on to the links and the binding.
    return Jumbf::superBox(
        type, label,
        {Jumbf::superBox(Jumbf::assertionStoreType, "c2pa.assertions", assertions),
         Jumbf::superBox(Jumbf::claimType, "c2pa.claim", {Jumbf::box("cbor", claim.toCborValue().toCbor())}),
         Jumbf::superBox(Jumbf::signatureType, "c2pa.signature", {Jumbf::box("cbor", QByteArray(1, char(0x80)))})});
}

// The label of a manifest superbox (the description follows the two box headers and the type UUID and toggles).
QByteArray labelOf(const QByteArray& manifest) {
    // The 17 bytes are the 16 of the UUID and one of toggles, so the label starts at offset 33 and
    // runs to its terminating zero byte. Assertion boxes have the same layout, and the update
    // manifest test reads their labels with this too.
    return manifest.mid(8 + 8 + 17).split('\0').first();
}

// A signed PNG with its caBX chunk's store replaced by store.
QByteArray withStore(const QByteArray& signedPng, const QByteArray& store) {
    // A PNG chunk starts with its four length bytes, which stand just before the type that is
    // searched for. The file must carry a caBX chunk, since a failed search is not handled.
    const qsizetype chunk = signedPng.indexOf("caBX") - 4;
    const qsizetype length = qsizetype(u32be(signedPng, chunk));
    // The old chunk takes up 12 bytes besides its data: length, type and CRC. The new chunk's
    // length is written afresh, so the store may grow or shrink, and its CRC is written as zero
    // and not computed.
    return signedPng.left(chunk) + be32(quint32(store.size())) + "caBX" + store + be32(0) +
           signedPng.mid(chunk + 12 + length);
}

// A PNG whose one unsigned manifest binds it with a data hash over everything but the exclusions that `exclude`
// gives for the caBX chunk's place; the hash is right for those exclusions.
QByteArray boundPng(const std::function<QList<std::pair<qint64, qint64>>(qint64, qint64)>& exclude) {
    // 0x1a announces an unsigned CBOR integer in the four bytes that follow, even where a shorter
    // form would do. A general encoder would pick the shortest form, and the store's size would
    // then change with the offsets.
    auto u32 = [](quint32 value) { return QByteArray(1, char(0x1a)) + be32(value); };
    // A CBOR text string with its length in the first byte, so \"exclusions\" with its 10 letters
    // starts with 0x6a. This form holds at most 23 bytes, which is enough for the keys used here.
    auto text = [](const QByteArray& utf8) { return QByteArray(1, char(0x60 + utf8.size())) + utf8; };
    // Called three times with the same number of exclusions: to measure the chunk, to get the
    // bytes to hash, and to write the final file. The three files have the same size because
    // numbers and hash have fixed widths. 0xa3 opens a map of three pairs: exclusions, alg and
    // hash.
    auto build = [&](const QList<std::pair<qint64, qint64>>& exclusions, const QByteArray& hash) {
        // Numbers of four bytes each, so that the store's size does not depend on them.
        QByteArray cbor = QByteArray(1, char(0xa3)) + text("exclusions") + char(0x80 + exclusions.size());
        // 0xa2 opens a map of two pairs, the start and the length of one range.
        for (const auto& [start, length] : exclusions)
            cbor +=
                QByteArray(1, char(0xa2)) + text("start") + u32(quint32(start)) + text("length") + u32(quint32(length));
        // 0x58 followed by 32 announces a byte string of 32 bytes, so whatever is passed as the
        // hash must be exactly that long.
        cbor += text("alg") + text("sha256") + text("hash") + char(0x58) + char(32) + hash;
        const QByteArray binding = cborAssertion("c2pa.hash.data", cbor);
        return HostileIngredients::pngCarrying(
            storeOf({manifestBox("urn:uuid:bound", {binding},
                                 {hashedLink(QStringLiteral("self#jumbf=c2pa.assertions/c2pa.hash.data"), binding)})}));
    };
    // The signature takes 8 bytes and the IHDR chunk 25 (4 length, 4 type, 13 data, 4 CRC), so the
    // caBX chunk is taken to start at offset 33.
    const qint64 chunk = 8 + 25; // after the signature and the header chunk
    // The length is not known yet, so zero stands in for it. Only the place of the image data is
    // read from this file, and the placeholder does not move it.
    const QByteArray probe = build(exclude(chunk, 0), QByteArray(32, '\0'));
    // The caBX chunk is taken to reach up to the IDAT chunk, whose length field starts 4 bytes
    // before its type. With that type at offset 533 the chunk would be 533 - 4 - 33 = 496 bytes
    // long.
    const QList<std::pair<qint64, qint64>> exclusions = exclude(chunk, probe.indexOf("IDAT") - 4 - chunk);
    // The hash field is still zero here. The ranges must therefore cover that field, as those of
    // the tests do; otherwise filling in the result would change the bytes that were hashed.
    const QByteArray unhashed = build(exclusions, QByteArray(32, '\0'));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 at = 0;
    // Hashes the gaps between the ranges, so they must be in ascending order and must not overlap.
    // For the single range {33, 496} this takes bytes 0 to 32, and the rest from offset 529 is
    // added after the loop.
    for (const auto& [start, length] : exclusions) {
        hash.addData(unhashed.mid(at, start - at));
        at = start + length;
    }
    hash.addData(unhashed.mid(at));
    return build(exclusions, hash.result());
}

// Reduces by `by` the length of every box of bytes[begin, end) that contains offset `at`, inside superboxes too.
void shrinkAround(QByteArray& bytes, qsizetype begin, qsizetype end, qsizetype at, qsizetype by) {
    for (qsizetype box = begin; box + 8 <= end;) {
        const qsizetype size = qsizetype(u32be(bytes, box));
        // A size below 8 cannot cover the box's own header. Stopping here also keeps a size of
        // zero from looping forever.
        if (size < 8)
            return;
        if (at >= box && at < box + size) {
            qToBigEndian<quint32>(quint32(size - by), bytes.data() + box);
            // Only superboxes hold further boxes. The search inside uses the size read before the
            // change, because the children still fill the old extent.
            if (bytes.mid(box + 4, 4) == "jumb")
                shrinkAround(bytes, box + 8, box + size, at, by);
            // Sibling boxes do not overlap, so no other box on this level can contain the offset.
            return;
        }
        box += size;
    }
}

// Bytes the store gives up inside the data hash's exclusion must not go unnoticed: the unsigned padding of a
// time-stamped JPEG's signature emptied, and the bytes freed filled by an extra APP2 ICC segment, so that the file
// keeps its size and the exclusion its place.
QByteArray withProfileSlippedIn(const Signing& signing) {
    // The signature's CBOR is taken to be the last thing in the store, which is why its offset
    // follows from the two sizes alone.
    const QByteArray cose = cborAfterLabel(signing.store, "c2pa.signature");
    const qsizetype coseAt = signing.store.size() - cose.size();
    // A COSE_Sign1 is an array of protected header, unprotected header, payload and signature. The
    // signature does not cover the unprotected header at index 1, so it still verifies after the
    // padding there is emptied.
    QCborArray parts = QCborValue::fromCbor(cose).taggedValue().toArray();
    QCborMap unprotectedHeader = parts.at(1).toMap();
    unprotectedHeader[QStringLiteral("pad")] = QByteArray();
    parts[1] = unprotectedHeader;
    // Tag 18 marks a COSE_Sign1. It was taken off to reach the array and has to be put back.
    const QByteArray emptied = QCborValue(QCborTag(18), parts).toCbor();
    QByteArray store = signing.store;
    // The enclosing boxes are shortened first, by exactly the bytes the signature loses, and only
    // then is the tail replaced. The other way round, the offsets and sizes would no longer fit
    // each other.
    shrinkAround(store, 0, store.size(), coseAt, cose.size() - emptied.size());
    store = store.left(coseAt) + emptied;

    const QByteArray& file = signing.output;
    const qsizetype app11 = file.indexOf(QByteArray("\xff\xeb", 2));
    // A segment's length counts its own two bytes but not the two of the marker, hence the extra
    // 2. The whole store must lie in this one APP11 segment.
    const qsizetype end = app11 + 2 + (quint8(file[app11 + 2]) << 8 | quint8(file[app11 + 3]));
    // The eight bytes before the store are the identifier JP, a two-byte box instance number and a
    // four-byte packet sequence number, both 1.
    const QByteArray shorter = segment(0xeb, QByteArray("JP\x00\x01\x00\x00\x00\x01", 8) + store);
    const qsizetype freed = end - app11 - shorter.size();
    // The new segment needs 18 bytes besides its filler: 2 of marker, 2 of length and 14 of ICC
    // header. If 1000 bytes were freed, 982 bytes of filler would make up exactly 1000 again.
    // Fewer than 18 freed bytes would not be enough.
    const QByteArray profile = segment(0xe2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + QByteArray(freed - 18, 'i'));
    return file.left(app11) + shorter + profile + file.mid(end);
}

class C2paLibraryValidationTest : public ::testing::Test {
protected:
    // One authority serves all tests of this fixture. Its clock is therefore shared state that
    // outlives a single test.
    static StandInTimeStampAuthority& authority() {
        static StandInTimeStampAuthority made{StandInTimeStampAuthority::Options{}};
        return made;
    }
    // The certificate test moves the shared clock into the past. Without this reset, the tests
    // after it would get their stamps at that time.
    void SetUp() override { authority().setClock({}); }
    static Signing stamped(const QByteArray& source, const char* format) {
        SigningInput input;
        input.timeStamps = &authority();
        return sign(source, format, input);
    }
};

} // namespace

TEST_F(C2paLibraryValidationTest, AStoreBeyondABoundIsRecordedAsNotValidatedAndNotCarried) {
    struct Case {
        const char* name;
        QByteArray ingredient;
        QString why;
    };
    // The counts of links and assertions lie just one above their bound of 1024, so a bound that
    // is off by one shows. The explanation must name the bound that was hit, which proves that no
    // other limit stopped the store first.
    const Case cases[] = {
        {"a label of 4 KiB", HostileIngredients::labelAndReferences(4096, 10),
         "A label in the manifest store is longer than 1024 bytes."},
        {"1025 links", HostileIngredients::labelAndReferences(20, 1025), "Its claim links more than 1024 assertions."},
        {"1025 assertions", HostileIngredients::manyAssertions(1025),
         "A manifest of the store holds more than 1024 assertions."},
        {"140000 boxes", HostileIngredients::boxFlood(140000), "The manifest store holds more than 131072 boxes."},
        {"a claim over 1 MiB", HostileIngredients::claimFlood((1 << 20) + 16),
         "Its claim is larger than 1048576 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signing signing = signWithIngredient(c.ingredient, "png");
        ASSERT_GT(signing.result, 0) << signing.error;
        EXPECT_EQ(manifestsOf(signing.store).size(), 1) << "nothing of the store is carried";
        const QCborMap ingredient = ingredientOf(signing.store);
        // With no manifest carried, a link to one would point at nothing in the new store.
        EXPECT_FALSE(ingredient.contains(QStringLiteral("c2pa_manifest")));
        EXPECT_EQ(recordedCodes(ingredient), QStringList{"general.error"});
        EXPECT_EQ(explanationOf(ingredient, "general.error"), kNotValidated + c.why);
    }
}

TEST_F(C2paLibraryValidationTest, WithinTheBoundsEveryLinkIsCheckedAndAnAssertionLinkedOftenIsStillOneAssertion) {
    // Hashed once per link, 1000 links of 4 MiB would be four times the bytes a validation may hash; hashed once,
    // the assertion is far below that, and the store well within its own size.
    // (Unsigned, the store is validated but not carried.)
    const Signing signing = signWithIngredient(HostileIngredients::assertionLinkedOften(4 << 20, 1000), "png");
    ASSERT_GT(signing.result, 0) << signing.error;
    EXPECT_EQ(manifestsOf(signing.store).size(), 1);
    const QStringList codes = recordedCodes(ingredientOf(signing.store));
    // The 1000 links to the one large assertion, and one more to the binding, each get a status of
    // their own although the assertion's bytes are hashed once.
    EXPECT_EQ(codes.count("assertion.hashedURI.match"), 1001);
    EXPECT_EQ(codes.size(), 1004)
        << "the links, its binding's among them, the missing signature, the binding that binds nothing and why the "
           "store is not carried";

    // 100000 boxes are fewer than the store's bound of 131072: each box is counted once, however often the
    // validation looks at it.
    const Signing boxes = signWithIngredient(HostileIngredients::boxFlood(100000), "png");
    ASSERT_GT(boxes.result, 0) << boxes.error;
    // A hash match can be recorded only if validation got past the counting of boxes and reached
    // the links.
    EXPECT_TRUE(recordedCodes(ingredientOf(boxes.store)).contains("assertion.hashedURI.match"));
}

TEST_F(C2paLibraryValidationTest, EveryKindAtTheStoreBoundEndsInARecordedVerdict) {
    for (const auto& [kind, bytes] : HostileIngredients::atTheBound()) {
        SCOPED_TRACE(kind);
        const Signing signing = signWithIngredient(bytes, "png");
        ASSERT_GT(signing.result, 0) << signing.error;
        const QStringList codes = recordedCodes(ingredientOf(signing.store));
        ASSERT_FALSE(codes.isEmpty());
        // Findings are written into the new manifest, so their number must stay limited however
        // much the ingredient's store contains.
        EXPECT_LE(codes.size(), 2080);
        // Unsigned, none of them is carried: either not validated, or validated and not carried.
        EXPECT_EQ(manifestsOf(signing.store).size(), 1);
        // A lone general.error means that validation gave no verdict on the parts. With other
        // codes beside it, the store was validated, and the general.error explains only why it is
        // not carried.
        if (codes == QStringList{"general.error"})
            EXPECT_TRUE(explanationOf(ingredientOf(signing.store), "general.error").startsWith(kNotValidated));
        else
            EXPECT_TRUE(explanationOf(ingredientOf(signing.store), "general.error").startsWith(kNotCarried));
    }
}

TEST_F(C2paLibraryValidationTest, ARaisedCancelFlagStopsTheIngredientsValidation) {
    SigningInput input;
    input.cancelled = true;
    // The inner signing runs without the flag, so the ingredient itself is a complete signed file
    // and only the outer call is cancelled. Adding the ingredient and signing afterwards must both
    // fail with the same message and leave no output.
    const Signing signing = signWithIngredient(sign(png(), "png").output, "png", input);
    EXPECT_EQ(signing.ingredientResult, -1);
    EXPECT_EQ(signing.ingredientError, "The work was cancelled.");
    EXPECT_EQ(signing.result, -1);
    EXPECT_EQ(signing.error, "The work was cancelled.");
    EXPECT_TRUE(signing.output.isEmpty());
}

TEST_F(C2paLibraryValidationTest, AHardBindingMustExcludeExactlyTheStore) {
    // A data hash covers the whole asset but for its exclusions (C2PA 2.1, 18.5), which leave out only where the
    // store is embedded (Appendix A): bytes excluded elsewhere could change unseen.
    const Signing original = stamped(jpeg(), "jpeg");
    ASSERT_GT(original.result, 0) << original.error;
    const QByteArray tampered = withProfileSlippedIn(original);
    // Both checks guard the setup: with another size, the image data would have moved and the hash
    // would fail for that reason, and without the second profile nothing would have been slipped
    // in.
    ASSERT_EQ(tampered.size(), original.output.size());
    ASSERT_EQ(tampered.count("ICC_PROFILE"), 2);
    using Ranges = QList<std::pair<qint64, qint64>>;
    struct Case {
        const char* name;
        QByteArray ingredient;
        const char* format;
        QStringList codes;
    };
    // Unsigned, so validated but not carried.
    const QStringList unsignedMatch{"claimSignature.missing", "assertion.hashedURI.match", "assertion.dataHash.match",
                                    "general.error"};
    const QStringList unsignedMismatch{"claimSignature.missing", "assertion.hashedURI.match",
                                       "assertion.dataHash.mismatch", "general.error"};
    // In the tampered JPEG all changes lie inside the old exclusion, so the hash and the claim
    // signature still hold. The hashes boundPng writes are right for their ranges as well. What
    // sets the mismatch cases apart is thus only where the exclusions lie.
    const Case cases[] = {
        {"the signed file as it was",
         original.output,
         "jpeg",
         {"claimSignature.validated", "timeStamp.validated", "timeStamp.untrusted", "assertion.hashedURI.match",
          "assertion.hashedURI.match", "assertion.hashedURI.match", "assertion.dataHash.match"}},
        {"its padding given to an extra ICC segment",
         tampered,
         "jpeg",
         {"claimSignature.validated", "timeStamp.validated", "timeStamp.untrusted", "assertion.hashedURI.match",
          "assertion.hashedURI.match", "assertion.hashedURI.match", "assertion.dataHash.mismatch"}},
        {"exactly the caBX chunk", boundPng([](qint64 at, qint64 length) {
             return Ranges{{at, length}};
         }),
         "png", unsignedMatch},
        {"the chunk and the image data", boundPng([](qint64 at, qint64 length) {
             // The second range starts behind the IDAT chunk's length and type and leaves 40 bytes
             // of what follows unprotected.
             return Ranges{{at, length}, {at + length + 8, 40}};
         }),
         "png", unsignedMismatch},
        {"shifted by four bytes", boundPng([](qint64 at, qint64 length) {
             // Same length, but starting after the chunk's own length field and ending 4 bytes
             // into the next chunk, whose length field would go unhashed.
             return Ranges{{at + 4, length}};
         }),
         "png", unsignedMismatch},
        {"widened over the header's CRC", boundPng([](qint64 at, qint64 length) {
             // Starts 4 bytes early, at the CRC that ends the header chunk, and ends where the
             // caBX chunk ends.
             return Ranges{{at - 4, length + 4}};
         }),
         "png", unsignedMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signing signing = signWithIngredient(c.ingredient, c.format);
        ASSERT_GT(signing.result, 0) << signing.error;
        const QCborMap ingredient = ingredientOf(signing.store);
        EXPECT_EQ(recordedCodes(ingredient), c.codes) << recordedCodes(ingredient).join(", ").toStdString();
        if (c.codes.contains("assertion.dataHash.mismatch")) {
            // The explanation is checked too, because the code alone would be the same for a hash
            // that is simply wrong.
            EXPECT_EQ(explanationOf(ingredient, "assertion.dataHash.mismatch"),
                      "The data hash's exclusions are not exactly where the file carries its manifest store.");
        }
    }
}

TEST_F(C2paLibraryValidationTest, WhatAnIndependentReaderMakesOfTheTamperedFiles) {
    // Recorded, not required: the pinned c2pa-ts hashes around the exclusions without asking where the store is.
    const Signing original = stamped(jpeg(), "jpeg");
    ASSERT_GT(original.result, 0) << original.error;
    using Ranges = QList<std::pair<qint64, qint64>>;
    const std::pair<const char*, QByteArray> files[] = {
        {"original.jpg", original.output},
        {"tampered.jpg", withProfileSlippedIn(original)},
        {"exact.png", boundPng([](qint64 at, qint64 length) {
             return Ranges{{at, length}};
         })},
        {"pixels.png", boundPng([](qint64 at, qint64 length) {
             return Ranges{{at, length}, {at + length + 8, 40}};
         })},
        {"shifted.png", boundPng([](qint64 at, qint64 length) {
             return Ranges{{at + 4, length}};
         })},
        {"widened.png", boundPng([](qint64 at, qint64 length) {
             return Ranges{{at - 4, length + 4}};
         })},
    };
    QTemporaryDir folder;
    for (const auto& [name, bytes] : files) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // The reader opens the file by its path, so the bytes must be written out before it is
        // called.
        file.close();
        const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(file.fileName());
        // Only a reader that could not do its work, or one that finds no manifest, fails the test.
        // Its verdict is printed below and not compared with anything.
        ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
        EXPECT_TRUE(report.found) << name;
        std::cout << name << ": c2pa-ts says " << (report.isValid ? "valid" : "invalid") << ':';
        for (const IndependentReaders::StatusEntry& entry : report.entries)
            std::cout << ' ' << entry.code.toStdString() << (entry.success ? "" : " (failure)");
        std::cout << '\n';
    }
}

TEST_F(C2paLibraryValidationTest, AStoreThatIsThereNeverVanishes) {
    const Signing signedPng = sign(png(), "png");
    const Signing signedJpeg = sign(jpeg(), "jpeg");
    const Signing signedTiff = sign(tiff(), "tiff");
    ASSERT_TRUE(signedPng.result > 0 && signedJpeg.result > 0 && signedTiff.result > 0);

    // libjpeg passes over stray bytes, repeated fill bytes and a stuffed 0xFF 0x00 between segments.
    QByteArray sloppy = jpeg();
    const qsizetype dqt = sloppy.indexOf(QByteArray("\xff\xdb", 2));
    // Ten bytes in front of the quantization table's marker: five stray letters, a stuffed 0xFF
    // 0x00 and three fill bytes, which run into the marker's own 0xFF.
    sloppy.insert(dqt, QByteArray("stray\xff\x00\xff\xff\xff", 10));
    const Signing signedSloppy = sign(sloppy, "jpeg");
    ASSERT_GT(signedSloppy.result, 0) << signedSloppy.error;

    const qsizetype chunk = signedPng.output.indexOf("caBX") - 4;
    const QByteArray caBX = signedPng.output.mid(chunk, 12 + qsizetype(u32be(signedPng.output, chunk)));
    // A well-formed chunk of the right type whose 16 bytes of data are no JUMBF box.
    const QByteArray bogus = be32(16) + "caBX" + QByteArray(16, 'b') + be32(0);
    QByteArray twoChunks = signedPng.output;
    twoChunks.insert(chunk, caBX);
    QByteArray bogusFirst = signedPng.output;
    bogusFirst.insert(chunk, bogus);
    // A PNG carrying an empty store has a caBX chunk of 12 bytes, length and CRC both zero.
    // Replacing exactly these bytes puts the bogus chunk in the same place.
    const QByteArray bogusAlone =
        HostileIngredients::pngCarrying({}).replace(QByteArray("\0\0\0\0caBX\0\0\0\0", 12), bogus);
    QByteArray twoStores = signedJpeg.output;
    {
        const qsizetype app11 = twoStores.indexOf(QByteArray("\xff\xeb", 2));
        const qsizetype length = quint8(twoStores[app11 + 2]) << 8 | quint8(twoStores[app11 + 3]);
        QByteArray other = twoStores.mid(app11, 2 + length);
        // Bytes 6 and 7 of the segment, after marker, length and JP, hold the box instance number.
        // With the same number, the copy would count as belonging to the first box and not as a
        // second store.
        other[7] = 2; // another box instance
        twoStores.insert(app11 + 2 + length, other);
    }
    // A complete JPEG followed by the first 200 bytes from another file's APP11 marker on: the
    // start of a store is enough to be noticed, though it cannot be read whole.
    const QByteArray afterTheImage = jpeg() + signedJpeg.output.mid(signedJpeg.output.indexOf("\xff\xeb"), 200);

    struct Case {
        const char* name;
        QByteArray ingredient;
        const char* format;
        QString recorded; // the one explanation recorded; empty when the store is validated and carried
    };
    // The first four must be validated in full although two carry the wrong file name extension,
    // so the content has to decide how a file is read. In the last case four bytes in front spoil
    // the PNG signature while the store's bytes remain in the file.
    const Case cases[] = {
        {"fill and stray bytes between segments", signedSloppy.output, "jpeg", {}},
        {"a PNG named .jpg", signedPng.output, "jpg", {}},
        {"a JPEG named .png", signedJpeg.output, "png", {}},
        {"a DNG, which is a TIFF", signedTiff.output, "dng", {}},
        {"two caBX chunks", twoChunks, "png",
         kUnusable + "The file carries more than one caBX chunk, so more than one manifest store."},
        {"a bogus caBX chunk before the real one", bogusFirst, "png",
         kUnusable + "The file carries more than one caBX chunk, so more than one manifest store."},
        {"a bogus caBX chunk alone", bogusAlone, "png", kUnusable + "The file's caBX chunk holds no manifest store."},
        {"two stores in APP11 segments", twoStores, "jpeg",
         kUnusable + "The file carries more than one manifest store."},
        {"a store after the image data", afterTheImage, "jpeg",
         kUnusable + "it is not where the file's format keeps one."},
        {"a store in a raw file", "RAW!" + signedPng.output, "cr2",
         kUnusable + "it is in a file of a format this library does not read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signing signing = signWithIngredient(c.ingredient, c.format);
        ASSERT_GT(signing.result, 0) << signing.error;
        const QCborMap ingredient = ingredientOf(signing.store);
        if (c.recorded.isEmpty()) {
            // The ingredient's manifest and the new one.
            EXPECT_EQ(manifestsOf(signing.store).size(), 2);
            EXPECT_TRUE(recordedCodes(ingredient).contains("assertion.dataHash.match"))
                << recordedCodes(ingredient).join(", ").toStdString();
            continue;
        }
        EXPECT_EQ(manifestsOf(signing.store).size(), 1);
        EXPECT_EQ(recordedCodes(ingredient), QStringList{"general.error"});
        EXPECT_EQ(explanationOf(ingredient, "general.error").toStdString(), c.recorded.toStdString());
    }
}

TEST_F(C2paLibraryValidationTest, LinksAssertionsAndUpdateManifestsGetTheStatusesC2paNames) {
    // 0xFF is CBOR's break code, which cannot start an item, so decoding fails at the first byte.
    // The link's hash is still right, so the decoding is the only thing wrong with this assertion.
    const QByteArray bad = cborAssertion("bad", QByteArray("\xff\x00", 2));
    const QByteArray good = cborAssertion("good", QByteArray(1, char(0xa0)));
    const QByteArray other = manifestBox("urn:uuid:other", {good}, {});
    // The leading /c2pa/ makes the address absolute within the store, so it names the other
    // manifest's assertion, while the other links of this test stay inside their own manifest.
    const QByteArray outside =
        manifestBox("urn:uuid:outside", {},
                    {hashedLink(QStringLiteral("self#jumbf=/c2pa/urn:uuid:other/c2pa.assertions/good"), good)});

    // An update manifest over a signed PNG: its binding is its parent's, over a store that has grown since.
    const Signing parent = sign(png(), "png");
    ASSERT_GT(parent.result, 0) << parent.error;
    const QByteArray parentManifest = manifestsOf(parent.store).first();
    // The hash covers the parent's whole superbox except its first 8 bytes, the length and type.
    // The manifest must therefore be copied into the new store byte for byte.
    const QCborMap parentLink{
        {QStringLiteral("url"), QString::fromLatin1("self#jumbf=/c2pa/" + labelOf(parentManifest))},
        {QStringLiteral("hash"), QCryptographicHash::hash(parentManifest.mid(8), QCryptographicHash::Sha256)}};
    const QByteArray ingredient =
        cborAssertion("c2pa.ingredient", QCborMap{{QStringLiteral("dc:title"), QStringLiteral("parent.png")},
                                                  {QStringLiteral("dc:format"), QStringLiteral("image/png")},
                                                  {QStringLiteral("instanceID"), QStringLiteral("xmp:iid:parent")},
                                                  {QStringLiteral("relationship"), QStringLiteral("parentOf")},
                                                  {QStringLiteral("c2pa_manifest"), parentLink}}
                                             .toCborValue()
                                             .toCbor());
    // An empty map binds nothing, but its label makes it a hard binding, and an update manifest
    // may not have one of its own.
    const QByteArray ownBinding = cborAssertion("c2pa.hash.data", QCborMap{}.toCborValue().toCbor());
    // The parent comes first and the update last, because C2PA takes the last manifest of a store
    // as the active one. Each assertion gets a matching link, so the expected codes hold one
    // hashedURI match per assertion.
    auto update = [&](const QList<QByteArray>& assertions) {
        QCborArray links;
        for (const QByteArray& assertion : assertions)
            links.append(hashedLink(
                QStringLiteral("self#jumbf=c2pa.assertions/") + QString::fromLatin1(labelOf(assertion)), assertion));
        return withStore(parent.output, storeOf({parentManifest, manifestBox("urn:uuid:update", assertions, links,
                                                                             Jumbf::updateManifestType)}));
    };
    QByteArray updatedAndChanged = update({ingredient});
    // Flips one bit in the seventh data byte of the last IDAT chunk. That is outside the store, so
    // every link still matches and only the parent's data hash can notice.
    updatedAndChanged[updatedAndChanged.lastIndexOf("IDAT") + 10] ^= 1;

    struct Case {
        const char* name;
        QByteArray ingredient;
        QStringList codes;
    };
    const Case cases[] = {
        {"an assertion whose CBOR does not decode",
         HostileIngredients::pngCarrying(storeOf({manifestBox(
             "urn:uuid:bad", {bad}, {hashedLink(QStringLiteral("self#jumbf=c2pa.assertions/bad"), bad)})})),
         // Readers decode every assertion of a store they read (C2PA 2.1, 15.10.3): this store they do not read.
         {"general.error"}},
        // A manifest of the store without a claim signature leaves readers no store (C2PA 2.1, 11.1.4.2: a manifest
        // holds its claim signature), whether or not anything links it.
        {"a link into another manifest, which has no claim signature",
         HostileIngredients::pngCarrying(storeOf({other, outside})),
         {"general.error"}},
        // The parent is validated as a whole before its binding counts (11.2 on update manifests; 15.12).
        {"an update manifest",
         update({ingredient}),
         // Its parent's own findings are its parent's; its binding, which is its parent's, is its own.
         {"claimSignature.missing", "assertion.hashedURI.match", "ingredient.manifest.validated",
          "assertion.dataHash.match", "general.error"}},
        {"an update manifest over changed pixels",
         updatedAndChanged,
         {"claimSignature.missing", "assertion.hashedURI.match", "ingredient.manifest.validated",
          "assertion.dataHash.mismatch", "general.error"}},
        {"an update manifest with a binding of its own",
         update({ingredient, ownBinding}),
         {"claimSignature.missing", "assertion.hashedURI.match", "assertion.hashedURI.match",
          "ingredient.manifest.validated", "manifest.update.invalid", "general.error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Signing signing = signWithIngredient(c.ingredient, "png");
        ASSERT_GT(signing.result, 0) << signing.error;
        // The lists are compared in order, so the sequence in which the library records its
        // findings is part of what is tested.
        EXPECT_EQ(recordedCodes(ingredientOf(signing.store)), c.codes)
            << recordedCodes(ingredientOf(signing.store)).join(", ").toStdString();
    }
}

TEST_F(C2paLibraryValidationTest, TheIngredientSignersCertificateIsJudgedAtTheTimeOfItsStamp) {
    // The signer's certificate must be valid, and for signing claims, at the time of signing: a trusted time stamp's,
    // else now (C2PA 2.1, 14.5 and 15.7).
    using Use = StandInAuthority::Use;
    // Taken once, so that validity periods and stamp times are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const StandInAuthority issuer("Validation test authority");
    auto issued = [&](Use use, const QDateTime& from, const QDateTime& until) {
        StandInAuthority::Request request;
        request.use = use;
        request.notBefore = from;
        request.notAfter = until;
        return issuer.issue(request);
    };
    // Valid from 400 to 30 days ago. A stamp of 200 days ago falls inside that period and one of
    // 10 days ago after it, which is what the cases below rely on.
    const auto expired = issued(Use::ManifestSigning, now.addDays(-400), now.addDays(-30));
    const auto unqualified = issued(Use::Unqualified, {}, {});
    const auto stamping = issued(Use::TimeStamping, {}, {});
    ASSERT_TRUE(expired && unqualified && stamping);
    struct Case {
        const char* name;
        // Borrowed, not owned: the issued certificates above must live until the loop has ended.
        const StandInCertificate* certificate;
        QDateTime stampedAt; // null: no time stamp
        QString finding;     // the signingCredential explanation recorded; empty for none
        bool trusted = true; // the time stamp's authority chains to a root the validation is given
    };
    const QString expiredNow = QStringLiteral(
        "The signing certificate has expired, and no trusted time stamp shows that the claim was signed before.");
    const Case cases[] = {
        {"a good certificate", &StandInAuthority::sharedManifestSigner(), {}, {}},
        {"expired, without a time stamp", expired.get(), {}, expiredNow},
        {"expired, stamped while it was valid", expired.get(), now.addDays(-200), {}},
        // A claim v1 was made before trust was asked of a time stamp's authority: its stamp's time counts.
        {"expired, stamped while it was valid by an authority not trusted",
         expired.get(),
         now.addDays(-200),
         {},
         false},
        {"expired, stamped after it expired", expired.get(), now.addDays(-10),
         "The signing certificate had expired when the claim was signed."},
        {"without an extended key usage", unqualified.get(), {}, "The signing certificate has no extended key usage."},
        {"a time-stamping certificate",
         stamping.get(),
         {},
         "The signing certificate's extended key usage includes any usage, time stamping or OCSP signing."},
    };
    // The validation input keeps only a pointer to these roots, so they are held outside the loop.
    const QByteArray roots = authority().rootPem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningInput input;
        input.certificate = c.certificate;
        if (c.stampedAt.isValid()) {
            // The clock must be set before signing, since the stamp is requested while the claim
            // is signed. Cases without a stamp do not use the authority, so a time left over from
            // an earlier case does not matter to them.
            authority().setClock(c.stampedAt);
            input.timeStamps = &authority();
        }
        const Signing first = sign(png(), "png", input);
        ASSERT_GT(first.result, 0) << first.error;
        SigningInput validation;
        // Without roots the pointer keeps its default, and the stamp's authority cannot be traced
        // to anything the validation trusts.
        if (c.trusted)
            validation.ingredientTimeStampTrust = &roots;
        const Signing second = signWithIngredient(first.output, "png", validation);
        ASSERT_GT(second.result, 0) << second.error;
        const QCborMap ingredient = ingredientOf(second.store);
        const QStringList codes = recordedCodes(ingredient);
        // Expected in every case: a certificate that is expired or made for another use does not
        // make the signature itself wrong. The two are reported separately.
        EXPECT_TRUE(codes.contains("claimSignature.validated")) << codes.join(", ").toStdString();
        QStringList findings;
        for (const QCborValue status : ingredient.value(QStringLiteral("validationStatus")).toArray())
            if (status.toMap()
                    .value(QStringLiteral("code"))
                    .toString()
                    .startsWith(QStringLiteral("signingCredential.")))
                findings.append(status.toMap().value(QStringLiteral("explanation")).toString());
        // Compares the whole list, so a second finding about the certificate fails the case as
        // surely as a missing one, and a good certificate must yield none.
        EXPECT_EQ(findings, c.finding.isEmpty() ? QStringList() : QStringList{c.finding});
    }
}
