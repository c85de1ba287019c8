// A TIFF's directory says where its strips or tiles are and how large its picture is; the file may hold far less.
// Every road a TIFF takes in (the loader, the thumbnail source, the export's rows, the CMYK samples) refuses a file
// whose strips or tiles are not in it before anything of the declared size is allocated, and reads a file that does
// hold its picture into the one image it becomes.
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "LogCapture.h"
#include "ReadingBudget.h"
#include "TiffFixtures.h"
#include "cmyk/CmykTiffReader.h"
#include "reading/ImageReadFailure.h"
#include "tiff/TiffFileRows.h"

#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>
#include <tiffio.h>

namespace {

using TiffFixtures::Crafted;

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

// What reading one of them may cost: 32 MB written, and, read again where no allocation of more than 256 MB can be
// had, the same refusal: the picture's room is made only once its data begins to arrive.
constexpr qint64 kCraftedResident = qint64(32) << 20;
constexpr qint64 kCraftedMapped = qint64(256) << 20;

class TiffStrips : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// Before: each cost about 1.05 GB (the raster libtiff's RGBA interface was given, zeroed, and more for the strip
// buffer) and 3 to 5 s before it failed.
TEST_F(TiffStrips, DeclaredButMissingStripsAndTilesAreRefusedOnEveryRoad) {
    for (const Crafted& file : TiffFixtures::declaringMoreThanTheyHold()) {
        SCOPED_TRACE(file.what);
        const QString path = dir.filePath("crafted.tif");
        ASSERT_TRUE(ImageFixtures::writeBytes(path, file.bytes));
        ASSERT_LT(file.bytes.size(), 300 * 1024);
        for (const qint64 mapped : {qint64(3) << 29, kCraftedMapped}) {
            SCOPED_TRACE(mapped);
            LogCapture log;
            const ReadingBudget budget(mapped);
            EXPECT_TRUE(ImageServices::loadTiffImage(path).isNull());
            bool isRaw = true;
            ProfileData profile;
            {
                // Said as the preview and the export say it, after their own text.
                const ImageReadFailure::Scope reading;
                EXPECT_TRUE(ImageLoading::load(path, isRaw, profile, plainCatalogue()).isNull());
                const QString said = reading.reason();
                ASSERT_TRUE(said.size() > 1 && said.at(0).isUpper() && said.endsWith('.')) << qPrintable(said);
                QString clause = said.chopped(1);
                clause[0] = clause[0].toLower();
                EXPECT_TRUE(log.all().contains(clause)) << qPrintable(said);
            }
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
}

// Files that hold their picture, above the size Qt's reader takes, each read through libtiff into one image: 36 MP
// of 32-bit pixels, 144 MB, from a file of some hundred kilobytes. Before: the raster and the image, twice that, and
// for the thumbnail a third copy made for the smooth scaling. Allowed: the one copy and half as much again, for what
// the allocator and the sanitizers add, short of a second.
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
            EXPECT_LT(budget.residentGrowth(), kOneCopy * 3 / 2);
        }
        {
            const ReadingBudget budget(qint64(3) << 29);
            const QImage thumbnail =
                ImageLoading::thumbnailSource(path).scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            EXPECT_FALSE(thumbnail.isNull());
            EXPECT_LT(budget.residentGrowth(), kOneCopy * 3 / 2);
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
