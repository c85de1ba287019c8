// Signing through the C interface: where each format gets its store, and what is refused.
#include "LibraryFixtures.h"
#include "StandInAuthority.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace LibraryFixtures;

namespace {

// Walks the segments from just past the two-byte start marker and returns the offset of the 0xff
// byte of the first one with this marker. It gives up with -1 at the start of scan (0xda), because
// compressed image data follows there, not length-prefixed segments.
qsizetype indexOfSegment(const QByteArray& jpeg, unsigned char marker) {
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (uchar(jpeg[at + 1]) == marker)
            return at;
        if (uchar(jpeg[at + 1]) == 0xda)
            return -1;
        // A segment's length counts its own two bytes but not the two marker bytes. A segment at
        // offset 2 with length 16 therefore puts the next one at 2 + 2 + 16 = 20.
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return -1;
}

// Fails without setting an error text, so the last test can see which message the library supplies
// by itself.
intptr_t failingSilently(const void*, const unsigned char*, uintptr_t, unsigned char*, uintptr_t) {
    return -1;
}

} // namespace

TEST(C2paLibrarySigningTest, jpegStoreFollowsTheLeadingApp0AndApp1Segments) {
    for (const bool exif : {false, true}) {
        const QByteArray source = jpeg(exif);
        const Signing signing = sign(source, "jpeg");
        ASSERT_GT(signing.result, 0) << signing.error;
        // 0xeb is APP11, which holds the store, and 0xe2 is APP2. The expected place is read from
        // the source, so the check holds with and without the Exif segment.
        const qsizetype app11 = indexOfSegment(signing.output, 0xeb);
        const qsizetype app2 = indexOfSegment(source, 0xe2);
        EXPECT_EQ(app11, app2) << "exif " << exif; // right where the first segment after APP0/APP1 was
        // Marker and length take four bytes, then come "JP", a two-byte box instance number of 1
        // and a four-byte packet number of 1. The size 8 must be given because the literal
        // contains zero bytes.
        EXPECT_EQ(signing.output.mid(app11 + 4, 8), QByteArray("JP\0\1\0\0\0\1", 8));
        // The store starts at 4 + 8 = 12 bytes into the segment. Comparing it in one run also
        // requires that it isn't split over several segments, whose headers would interrupt it.
        EXPECT_EQ(signing.output.mid(app11 + 12, int(signing.store.size())), signing.store);
        // Everything else is the source, unchanged and in order.
        const qsizetype storeEnd = app11 + 12 + signing.store.size();
        EXPECT_EQ(signing.output.left(app11) + signing.output.mid(storeEnd), source);
        // Signing was asked for "jpeg" and the reading back for "JPG", so both spellings have to
        // lead to the same format.
        EXPECT_TRUE(carriesStore(signing.output, "JPG"));
    }
}

TEST(C2paLibrarySigningTest, pngStoreIsACaBXChunkBeforeTheFirstIdat) {
    const QByteArray source = png();
    const Signing signing = sign(source, "image/png");
    ASSERT_GT(signing.result, 0) << signing.error;
    // A PNG chunk is a four-byte length, a four-byte type, the data and a four-byte CRC. Stepping
    // back four bytes from the type gives the start of the chunk.
    const qsizetype chunk = signing.output.indexOf("caBX") - 4;
    EXPECT_EQ(chunk, source.indexOf("IDAT") - 4);
    EXPECT_EQ(u32be(signing.output, chunk), std::uint32_t(signing.store.size()));
    EXPECT_EQ(signing.output.mid(chunk + 8, signing.store.size()), signing.store);
    // The chunk's CRC covers its type and data (PNG's CRC-32, computed here bit by bit).
    std::uint32_t crc = 0xffffffffu;
    // The length field is left out of the CRC, so the range starts at the type and runs for the
    // store's size plus the four type bytes.
    for (const char byte : signing.output.mid(chunk + 4, signing.store.size() + 4)) {
        crc ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    // The register starts as all ones and is inverted at the end, hence the complement. The stored
    // CRC follows the 8 header bytes and the data.
    EXPECT_EQ(u32be(signing.output, chunk + 8 + signing.store.size()), ~crc);
    EXPECT_EQ(signing.output.left(chunk) + signing.output.mid(chunk + 12 + signing.store.size()), source);
}

TEST(C2paLibrarySigningTest, tiffKeepsTheSourceAndPointsAtADirectoryWithTheStoreTag) {
    for (const bool bigEndian : {false, true})
        for (const bool odd : {false, true}) {
            const QByteArray source = tiff(bigEndian, odd);
            const Signing signing = sign(source, "TIF");
            ASSERT_GT(signing.result, 0) << signing.error;
            const QByteArray& out = signing.output;
            // Offsets and counts in a TIFF file use the byte order its header announces, so both
            // readers follow the variant being tested.
            auto u16 = [&](qsizetype at) {
                return bigEndian ? qFromBigEndian<quint16>(out.constData() + at)
                                 : qFromLittleEndian<quint16>(out.constData() + at);
            };
            auto u32 = [&](qsizetype at) {
                return bigEndian ? qFromBigEndian<quint32>(out.constData() + at)
                                 : qFromLittleEndian<quint32>(out.constData() + at);
            };
            // The first 8 bytes are left out because the header's offset to the first directory,
            // at byte 4, may change. Whatever signing appends lies beyond the compared range.
            EXPECT_EQ(out.mid(8, source.size() - 8), source.mid(8)) << "the source's bytes stay where they were";
            const quint32 directory = u32(4);
            EXPECT_EQ(directory % 2, 0u);
            // This has to stop the test on a mismatch, as the loop below reads exactly ten
            // entries.
            ASSERT_EQ(u16(directory), 10);
            quint16 previous = 0;
            bool found = false;
            for (int i = 0; i < 10; ++i) {
                // A directory is a two-byte count followed by 12-byte entries: tag at 0, type at
                // 2, count at 4, value or offset at 8. Entry 3 thus starts at directory + 2 + 36.
                const qsizetype entry = directory + 2 + i * 12;
                // The comparison is strict, so a tag that occurs twice fails as well as one out of
                // order.
                EXPECT_GT(u16(entry), previous) << "entries stay sorted";
                previous = u16(entry);
                if (u16(entry) == 52545) {
                    found = true;
                    // Type 7 is UNDEFINED, with one byte per value, so the count below is the
                    // store's size in bytes. A value of more than four bytes doesn't fit the
                    // entry, which then holds an even offset to it.
                    EXPECT_EQ(u16(entry + 2), 7);
                    EXPECT_EQ(u32(entry + 4), quint32(signing.store.size()));
                    EXPECT_EQ(u32(entry + 8) % 2, 0u);
                    EXPECT_EQ(out.mid(u32(entry + 8), signing.store.size()), signing.store);
                }
            }
            EXPECT_TRUE(found);
            // The offset of the next directory follows the ten entries, at directory + 122. Zero
            // ends the chain.
            EXPECT_EQ(u32(directory + 2 + 10 * 12), 0u) << "the next directory is kept";
            EXPECT_TRUE(carriesStore(out, "tiff"));
        }
}

TEST(C2paLibrarySigningTest, aSignedFileIsNotSignedAgain) {
    for (const auto& [bytes, format] :
         {std::pair{jpeg(), "jpeg"}, std::pair{png(), "png"}, std::pair{tiff(), "tiff"}}) {
        const Signing first = sign(bytes, format);
        ASSERT_GT(first.result, 0) << first.error;
        const Signing second = sign(first.output, format);
        EXPECT_EQ(second.result, -1);
        EXPECT_EQ(second.error, "The file already carries a manifest store.") << format;
        // The existing store is noticed before anything is written, so the output is empty and not
        // a copy of the input.
        EXPECT_TRUE(second.output.isEmpty());
    }
}

TEST(C2paLibrarySigningTest, refusedInputsWriteNothing) {
    struct Case {
        QByteArray source;
        const char* format;
        std::string manifest;
        std::string error;
    };
    QByteArray bigTiff = tiff();
    // In a little-endian file byte 2 is the low byte of the version, so this turns 42 into 43, the
    // number of BigTIFF.
    bigTiff[2] = 43;
    QByteArray shortDirectory = tiff();
    // Leaves the 8-byte header intact but cuts into the directory it points at.
    shortDirectory.truncate(40);
    const Case cases[] = {
        {jpeg(), "gif", minimalManifest(), "The format is not supported: gif"},
        {png(), "jpeg", minimalManifest(), "The file is not a JPEG file."},
        {jpeg().left(30), "jpeg", minimalManifest(), "A JPEG segment is longer than the file."},
        {png().left(55), "png", minimalManifest(), "A PNG chunk is longer than the file."},
        {bigTiff, "tiff", minimalManifest(), "BigTIFF files are not supported."},
        {shortDirectory, "tiff", minimalManifest(), "The TIFF file's first directory runs past the end of the file."},
        {png(), "png",
         R"({"claim_generator":"x","thumbnail":{"format":"image/png","identifier":"c2pa.thumbnail.claim"}})",
         "No resource was added under the identifier c2pa.thumbnail.claim."},
    };
    // Exact messages make sure that an input is refused for the intended reason and not by an
    // earlier check.
    for (const Case& c : cases) {
        const Signing signing = sign(c.source, c.format, c.manifest);
        EXPECT_EQ(signing.result, -1) << c.error;
        EXPECT_EQ(signing.error, c.error);
        EXPECT_TRUE(signing.output.isEmpty()) << c.error;
    }
}

TEST(C2paLibrarySigningTest, builderAndSignerRefuseWhatTheyCannotUse) {
    EXPECT_EQ(c2pa_builder_from_json("{\"title\":\"no generator\"}"), nullptr);
    EXPECT_EQ(lastError(), "The manifest definition names no claim generator.");
    EXPECT_EQ(c2pa_builder_from_json(R"({"claim_generator":"x","assertions":[{"label":"c2pa.hash.data","data":{}}]})"),
              nullptr);
    EXPECT_EQ(lastError(), "The manifest definition lists an assertion the library makes itself: c2pa.hash.data");

    // The same usable chain goes into the calls below, so the refusals come from the algorithm or
    // the missing callback.
    const QByteArray pem = StandInAuthority::sharedManifestSigner().chainPem();
    EXPECT_EQ(c2pa_signer_create(nullptr, &failingSilently, C2paSigningEs256, pem.constData(), ""), nullptr);
    EXPECT_EQ(lastError(), "Only PS256 signatures are supported.");
    EXPECT_EQ(c2pa_signer_create(nullptr, nullptr, C2paSigningPs256, pem.constData(), ""), nullptr);

    // A callback that fails without saying why still fails the signing, and the file it was to sign has no store.
    C2paBuilder* builder = c2pa_builder_from_json(minimalManifest().c_str());
    C2paSigner* signer = c2pa_signer_create(nullptr, &failingSilently, C2paSigningPs256, pem.constData(), "");
    ASSERT_TRUE(builder && signer);
    MemoryStream in(png());
    MemoryStream out;
    EXPECT_EQ(c2pa_builder_sign(builder, "png", in.stream(), out.stream(), signer, nullptr), -1);
    EXPECT_EQ(lastError(), "The signing callback failed.");
    // The callback runs after the file has been written, unlike the refusals above, which leave
    // the output empty. On -1 a caller can therefore be left with a complete-looking file that has
    // no store.
    EXPECT_FALSE(out.bytes().isEmpty());
    EXPECT_FALSE(carriesStore(out.bytes(), "png"));
    c2pa_builder_free(builder);
    c2pa_signer_free(signer);
}
