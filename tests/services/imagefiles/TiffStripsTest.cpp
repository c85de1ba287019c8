// A TIFF's directory says where its strips or tiles are and how large its picture is; the file may hold far less.
// Every road a TIFF takes in (the loader, the thumbnail source, the export's rows, the CMYK samples) refuses a file
// whose strips or tiles are not in it before anything of the declared size is allocated, and reads a file that does
// hold its picture into the one image it becomes.
#include "CmykTiffReader.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "LogCapture.h"
#include "ReadingBudget.h"
#include "TiffFileRows.h"
#include "TiffFixtures.h"

#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTransform>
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
    // What the warning says.
    const char* reason = "the file ends before its image data";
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
    // Compressed strips in the file, whose data ends at once: the first row fails, having written next to nothing. As
    // one strip of RGB and alpha, libtiff's RGBA interface would decode it whole into a buffer of 1 GiB, written with
    // zeros first: refused before.
    const QByteArray endsAtOnce(64, '\x80');
    files.push_back(
        {"an LZW strip that ends at once",
         TiffFixtures::handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_LZW, oneStrip(kDataOffset, 64)), endsAtOnce),
         false, "its image data cannot be read to the end"});
    {
        std::vector<Entry> rgba = picture(PHOTOMETRIC_RGB, 4, COMPRESSION_LZW, oneStrip(kDataOffset, 64));
        rgba.insert(rgba.end() - 1, Entry{338, 3, {EXTRASAMPLE_UNASSALPHA}});
        files.push_back({"one LZW strip of RGB and alpha", TiffFixtures::handMade(rgba, endsAtOnce), false,
                         "would take 1024 MB to decode"});
    }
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
        // The export's rows: refused, or, where the strips are in the file, failing at the first row.
        if (const std::unique_ptr<TiffFileRows> rows = TiffFileRows::open(path)) {
            QImage row(rows->width(), 1, QImage::Format_RGB32);
            EXPECT_FALSE(rows->readRows(1, row.bits(), row.bytesPerLine()));
            EXPECT_STREQ(file.reason, "its image data cannot be read to the end");
        }
        if (file.cmyk) {
            EXPECT_FALSE(CmykTiffReader::read(path).isValid());
        }
        EXPECT_LT(budget.residentGrowth(), kCraftedResident);
        // The user is told why, in the loader's words.
        EXPECT_TRUE(log.all().contains("Cannot show " + path + " - ")) << qPrintable(log.all());
        EXPECT_TRUE(log.all().contains(file.reason)) << qPrintable(log.all());
    }
}

// Files that hold their picture, above the size Qt's reader takes, each read through libtiff into one image: 36 MP
// of 32-bit pixels, 144 MB, from a file of some hundred kilobytes. Before: the raster and the image, twice that, and
// for the thumbnail a third copy made for the smooth scaling.
TEST_F(TiffStrips, APictureTheFileHoldsIsReadIntoOneImage) {
    constexpr int kWidth = 6000;
    constexpr int kHeight = 6000;
    constexpr qint64 kOneCopy = qint64(kWidth) * kHeight * 4;
    struct Case {
        const char* what;
        TiffFixtures::Layout layout;
        QSize size;
    };
    const Case cases[] = {
        {"deflate strips", {.compression = COMPRESSION_ADOBE_DEFLATE}, {kWidth, kHeight}},
        {"deflate tiles", {.tile = 256, .compression = COMPRESSION_ADOBE_DEFLATE}, {kWidth, kHeight}},
        {"deflate strips, turned",
         {.compression = COMPRESSION_ADOBE_DEFLATE, .orientation = ORIENTATION_RIGHTTOP},
         {kHeight, kWidth}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("large.tif");
        ASSERT_TRUE(TiffFixtures::write(path, kWidth, kHeight, c.layout));
        {
            const ReadingBudget budget(qint64(3) << 29);
            const QImage image = ImageServices::loadTiffImage(path);
            ASSERT_EQ(image.size(), c.size);
            EXPECT_LT(budget.residentGrowth(), kOneCopy * 5 / 4);
        }
        {
            const ReadingBudget budget(qint64(3) << 29);
            const QImage thumbnail =
                ImageLoading::thumbnailSource(path).scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            EXPECT_FALSE(thumbnail.isNull());
            EXPECT_LT(budget.residentGrowth(), kOneCopy * 5 / 4);
        }
    }
}

// The pictures libtiff reads where Qt's reader does not are the pictures Qt's reader gives, whatever the layout,
// depth, compression and orientation: both are made of the same samples (libtiff's 16-bit samples reduced to the
// nearest 8-bit value, a palette's 16-bit entries truncated, alpha associated). Qt's reader is kept off the file by
// its allocation limit. Before, the quarter turns were read unturned, and alpha was taken as unassociated.
TEST_F(TiffStrips, LibtiffGivesThePictureQtGives) {
    struct Case {
        const char* what;
        TiffFixtures::Layout layout;
        int tolerance = 0;
    };
    std::vector<Case> cases = {
        {"RGB 8-bit strips", {}},
        {"RGB 16-bit LZW", {.bits = 16, .compression = COMPRESSION_LZW}, 1},
        {"RGB planar deflate", {.planar = true, .compression = COMPRESSION_ADOBE_DEFLATE}},
        {"RGB tiles PackBits", {.tile = 64, .compression = COMPRESSION_PACKBITS}},
        {"RGB planar tiles", {.planar = true, .tile = 32}},
        {"RGB JPEG", {.photometric = PHOTOMETRIC_YCBCR, .rowsPerStrip = 16, .compression = COMPRESSION_JPEG}},
        {"gray 8-bit", {.photometric = PHOTOMETRIC_MINISBLACK, .colours = 1}},
        {"gray 16-bit", {.photometric = PHOTOMETRIC_MINISBLACK, .colours = 1, .bits = 16}, 1},
        {"palette", {.photometric = PHOTOMETRIC_PALETTE, .colours = 1}, 1},
        {"RGBA associated", {.alpha = EXTRASAMPLE_ASSOCALPHA}},
        {"RGBA unassociated", {.alpha = EXTRASAMPLE_UNASSALPHA}, 1},
    };
    for (uint16_t orientation = ORIENTATION_TOPRIGHT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
        cases.push_back({"RGB turned", {.orientation = orientation}});
        cases.push_back({"RGB tiles turned", {.tile = 64, .orientation = orientation}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(c.layout.orientation));
        const QString path = dir.filePath("layout.tif");
        ASSERT_TRUE(TiffFixtures::write(path, 1280, 896, c.layout));
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage byQt = reader.read();
        ASSERT_FALSE(byQt.isNull()) << qPrintable(reader.errorString());
        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(1);
        const QImage byLibtiff = ImageServices::loadTiffImage(path);
        QImageReader::setAllocationLimit(limit);
        EXPECT_LE(TiffFixtures::distance(byLibtiff, byQt), c.tolerance);
        EXPECT_EQ(byLibtiff.hasAlphaChannel(), c.layout.alpha != 0);
    }
}

} // namespace
