// The reader on damaged and hostile files: every length is checked against what the file holds.
#include "LibraryFixtures.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace LibraryFixtures;

namespace {

struct Signed {
    QByteArray bytes;
    const char* format;
};

const std::vector<Signed>& signedFiles() {
    static const std::vector<Signed> files = [] {
        std::vector<Signed> made;
        for (const auto& [bytes, format] :
             {std::pair{jpeg(), "jpeg"}, std::pair{png(), "png"}, std::pair{tiff(), "tiff"}})
            made.push_back({sign(bytes, format).output, format});
        return made;
    }();
    return files;
}

void setU32be(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    qToBigEndian<quint32>(value, bytes.data() + at);
}

} // namespace

TEST(C2paReaderTest, plainFilesCarryNoStore) {
    for (const auto& [bytes, format] :
         {std::pair{jpeg(true), "jpeg"}, std::pair{png(), "png"}, std::pair{tiff(true), "tiff"}}) {
        std::string error;
        EXPECT_FALSE(carriesStore(bytes, format, &error)) << format;
        EXPECT_EQ(error, "The file carries no manifest store.");
    }
    // The bytes tell the format; the text only when they do not.
    std::string error;
    EXPECT_FALSE(carriesStore(jpeg(), "bmp", &error));
    EXPECT_EQ(error, "The file carries no manifest store.");
    EXPECT_FALSE(carriesStore("BM not a known format", "bmp", &error));
    EXPECT_EQ(error, "The format is not supported: bmp");
}

TEST(C2paReaderTest, everyTruncationOfASignedFileIsRefused) {
    for (const Signed& file : signedFiles()) {
        ASSERT_FALSE(file.bytes.isEmpty());
        ASSERT_TRUE(carriesStore(file.bytes, file.format)) << file.format;
        // Cut anywhere before the store's end: no reader. (A TIFF keeps its directory last, so every cut loses it.)
        for (qsizetype length = 0; length < file.bytes.size() - 400; length += 7)
            EXPECT_FALSE(carriesStore(file.bytes.left(length), file.format)) << file.format << " cut at " << length;
    }
}

TEST(C2paReaderTest, storesThatClaimMoreThanTheFileHasAreRefused) {
    const std::vector<Signed>& files = signedFiles();
    std::string error;

    // JPEG: the store's LBox, as the first APP11 segment gives it, only bounds what its segments may add; the store
    // is what they hold, as readers take it.
    QByteArray jpegFile = files[0].bytes;
    const qsizetype app11 = jpegFile.indexOf(QByteArray("\xff\xeb", 2));
    setU32be(jpegFile, app11 + 12, 0x7ffffff0u);
    EXPECT_TRUE(carriesStore(jpegFile, "jpeg", &error)) << error;
    setU32be(jpegFile, app11 + 12, 39);
    EXPECT_FALSE(carriesStore(jpegFile, "jpeg", &error));
    EXPECT_EQ(error, "The manifest store claims fewer bytes than a store has.");

    // PNG: the store's LBox beyond its chunk, and the chunk beyond the file.
    QByteArray pngFile = files[1].bytes;
    const qsizetype chunk = pngFile.indexOf("caBX") - 4;
    QByteArray longStore = pngFile;
    setU32be(longStore, chunk + 8, u32be(pngFile, chunk) + 1);
    EXPECT_FALSE(carriesStore(longStore, "png", &error));
    EXPECT_EQ(error, "The manifest store claims more bytes than its chunk has.");
    QByteArray longChunk = pngFile;
    setU32be(longChunk, chunk, 0x7fff0000u);
    EXPECT_FALSE(carriesStore(longChunk, "png", &error));
    EXPECT_EQ(error, "A PNG chunk is longer than the file.");

    // TIFF: the tag's count beyond the file.
    QByteArray tiffFile = files[2].bytes;
    const quint32 directory = qFromLittleEndian<quint32>(tiffFile.constData() + 4);
    for (int i = 0; i < 10; ++i) {
        const qsizetype entry = directory + 2 + i * 12;
        if (qFromLittleEndian<quint16>(tiffFile.constData() + entry) == 52545)
            qToLittleEndian<quint32>(0x10000000u, tiffFile.data() + entry + 4);
    }
    EXPECT_FALSE(carriesStore(tiffFile, "tiff", &error));
    EXPECT_EQ(error, "The manifest store claims more bytes than the file has.");
}

TEST(C2paReaderTest, malformedStoresInsideWellFormedFilesAreRefused) {
    const QByteArray pngFile = signedFiles()[1].bytes;
    const qsizetype store = pngFile.indexOf("caBX") + 4;
    // The manifest superbox follows the store's description box (8 + 8 + 16 + 1 + "c2pa\0").
    const qsizetype manifest = store + 8 + 30;
    ASSERT_EQ(pngFile.mid(manifest + 4, 4), "jumb");
    struct Case {
        const char* name;
        qsizetype at;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"manifest longer than the store", manifest, 0x00ffffffu},
        {"manifest shorter than its description", manifest, 12},
        {"description box of length 0 (to its container's end)", store + 8, 0},
        {"store type changed", store + 16, 0x12345678u},
    };
    for (const Case& c : cases) {
        QByteArray damaged = pngFile;
        setU32be(damaged, c.at, c.value);
        std::string error;
        EXPECT_FALSE(carriesStore(damaged, "png", &error)) << c.name;
    }
}
