// A TIFF's directory says where its strips or tiles are and how large its picture is; the file may hold far less.
// Every road a TIFF takes in (the loader, the thumbnail source, the export's rows, the CMYK samples) refuses a file
// whose strips or tiles are not in it before anything of the declared size is allocated.
#include "CmykTiffReader.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "LogCapture.h"
#include "ReadingBudget.h"
#include "TiffFileRows.h"
#include "TiffFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

using TiffFixtures::Entry;
using TiffFixtures::kDataOffset;

constexpr uint32_t kSide = 16384;
constexpr uint32_t kPastTheEnd = 1u << 20;
constexpr uint32_t kRgbBytes = kSide * kSide * 3;

// The common entries of a 16384 x 16384 picture of `samples` 8-bit samples a pixel (photometric as given), in
// ascending tag order around the placement entries.
std::vector<Entry> picture(uint16_t photometric, uint32_t samples, uint16_t compression,
                           const std::vector<Entry>& placement, bool planar = false) {
    std::vector<Entry> entries = {{256, 4, {kSide}},
                                  {257, 4, {kSide}},
                                  {258, 3, std::vector<uint32_t>(samples, 8)},
                                  {259, 3, {compression}},
                                  {262, 3, {photometric}}};
    std::vector<Entry> after = {{277, 3, {samples}}, {284, 3, {planar ? 2u : 1u}}};
    for (const Entry& e : placement)
        (e.tag < 277 ? entries : after).push_back(e);
    std::sort(after.begin(), after.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    entries.insert(entries.end(), after.begin(), after.end());
    return entries;
}

// One strip of the whole picture at `offset`, `bytes` long.
std::vector<Entry> oneStrip(uint32_t offset, uint32_t bytes) {
    return {{273, 4, {offset}}, {278, 4, {kSide}}, {279, 4, {bytes}}};
}

struct Crafted {
    const char* what;
    QByteArray bytes;
    bool cmyk = false;
};

std::vector<Crafted> craftedFiles() {
    std::vector<Crafted> files;
    for (const auto& [name, compression] : {std::pair{"uncompressed", COMPRESSION_NONE},
                                            {"LZW", COMPRESSION_LZW},
                                            {"deflate", COMPRESSION_ADOBE_DEFLATE}})
        files.push_back(
            {name, TiffFixtures::handMade(picture(PHOTOMETRIC_RGB, 3, compression,
                                                  oneStrip(kPastTheEnd, compression == 1 ? kRgbBytes : 4096)))});
    // 64 bytes where 805 MB of rows belong.
    files.push_back({"an uncompressed strip shorter than its rows",
                     TiffFixtures::handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_NONE, oneStrip(kDataOffset, 64)),
                                            QByteArray(64, '\x40'))});
    // A strip a row, every one of them the same block of real rows, but the last past the end: the rows before it
    // decode.
    {
        const uint32_t row = kSide * 3;
        std::vector<uint32_t> offsets(kSide, kDataOffset), counts(kSide, row);
        offsets.back() = kPastTheEnd;
        files.push_back({"the last of 16384 uncompressed strips",
                         TiffFixtures::handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_NONE,
                                                        {{273, 4, offsets}, {278, 4, {1}}, {279, 4, counts}}),
                                                QByteArray(int(row), '\x60'))});
    }
    // 256 x 256 tiles, every one past the end.
    for (const auto& [name, compression] :
         {std::pair{"uncompressed tiles", COMPRESSION_NONE}, {"deflate tiles", COMPRESSION_ADOBE_DEFLATE}}) {
        const uint32_t tiles = (kSide / 256) * (kSide / 256);
        std::vector<uint32_t> offsets(tiles), counts(tiles, compression == 1 ? 256u * 256u * 3u : 4096u);
        for (uint32_t i = 0; i < tiles; ++i)
            offsets[i] = kPastTheEnd + i * 4096;
        files.push_back({name, TiffFixtures::handMade(
                                   picture(PHOTOMETRIC_RGB, 3, compression,
                                           {{322, 3, {256}}, {323, 3, {256}}, {324, 4, offsets}, {325, 4, counts}}))});
    }
    // Planes in strips of their own: red and green in the file (LZW codes that end at once), blue past the end.
    files.push_back(
        {"the blue plane's strip",
         TiffFixtures::handMade(
             picture(PHOTOMETRIC_RGB, 3, COMPRESSION_LZW,
                     {{273, 4, {kDataOffset, kDataOffset, kPastTheEnd}}, {278, 4, {kSide}}, {279, 4, {64, 64, 4096}}},
                     true),
             QByteArray(64, '\x80'))});
    files.push_back(
        {"a CMYK strip",
         TiffFixtures::handMade(picture(PHOTOMETRIC_SEPARATED, 4, COMPRESSION_LZW, oneStrip(kPastTheEnd, 4096))),
         true});
    return files;
}

ImageLoading::Catalogue plainCatalogue() {
    ImageLoading::Catalogue c;
    c.defaultRawProfile = [] { return ProfileData(); };
    c.byName = [](const QString& name) {
        ProfileData p;
        p.builtInProfile = BuiltInProfile::ProPhotoRgb;
        p.description = name;
        return p;
    };
    c.fromEmbedded = [](const QByteArray&, const QString&) { return ProfileData(); };
    c.noProfileText = "No Profile";
    return c;
}

// Room for the picture may be reserved (an image's pages cost nothing until written), never written.
constexpr qint64 kCraftedResident = qint64(32) << 20;

class TiffStrips : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Before: each cost about 1.05 GB (the raster libtiff's RGBA interface was given, zeroed, and more for the strip
// buffer) and 3 to 5 s before it failed.
TEST_F(TiffStrips, DeclaredButMissingStripsAndTilesAreRefusedOnEveryRoad) {
    for (const Crafted& file : craftedFiles()) {
        SCOPED_TRACE(file.what);
        const QString path = dir.filePath("crafted.tif");
        ASSERT_TRUE(ImageFixtures::writeBytes(path, file.bytes));
        ASSERT_LT(file.bytes.size(), 300 * 1024);
        LogCapture log;
        const ReadingBudget budget(qint64(3) << 29);
        EXPECT_TRUE(ImageServices::loadTiffImage(path).isNull());
        bool isRaw = true;
        ProfileData profile;
        EXPECT_TRUE(ImageLoading::load(path, isRaw, profile, plainCatalogue()).isNull());
        EXPECT_TRUE(ImageLoading::thumbnailSource(path).isNull());
        EXPECT_EQ(TiffFileRows::open(path), nullptr);
        if (file.cmyk) {
            EXPECT_FALSE(CmykTiffReader::read(path).isValid());
        }
        EXPECT_LT(budget.residentGrowth(), kCraftedResident);
        // The user is told why, in the loader's words.
        EXPECT_TRUE(log.all().contains("Cannot show " + path + " - ")) << qPrintable(log.all());
        EXPECT_TRUE(log.all().contains("the file ends before its image data")) << qPrintable(log.all());
    }
}

} // namespace
