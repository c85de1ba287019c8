#include "Global.h"
#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ImageServicesWrapper.h"
#include "ReadingBudget.h"
#include "Sanitizer.h"
#include "TiffFixtures.h"
#include "cmyk/CmykImageReader.h"
#include "jpeg/JpegImageReader.h"
#include "reading/ImageCompositing.h"
#include "tCM_ColorProfileIF.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tiffio.h>

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;

// A photograph's samples at any size and depth: a real photograph scaled up smoothly, with a grain of its own in
// every sample (16-bit samples carry low bits 8 bits cannot hold).
struct Photograph {
    QImage picture;
    int bits = 8;
    uint32_t operator()(int x, int y, int s) const {
        // Tiles reach past the picture's edges.
        const QRgb p = picture.pixel(std::min(x, picture.width() - 1), std::min(y, picture.height() - 1));
        const int grain = int((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(s) * 97u) >> 28) - 8;
        const int v[4] = {qRed(p), qGreen(p), qBlue(p), 255 - (x + y) % 256};
        const int level = qBound(0, v[s] + (s < 3 ? grain / 4 : 0), 255);
        return bits == 16 ? uint32_t(qBound(0, level * 257 + grain * 16, 65535)) : uint32_t(level);
    }
};

// The source the catalogue's task made its thumbnail of before, scaled as the task then scaled it: the whole picture
// read, laid over white (CMYK converted whole into sRGB).
QImage wholePictureScaled(const QString& path, const QSize& size) {
    const ImageFileColour colour = ImageFileHeader::colour(path);
    QImage whole;
    if (colour.pixels == ImageFileColour::Pixels::Cmyk) {
        const std::unique_ptr<CS> srgb(CS::createSRGBProfile());
        whole = CmykImageReader::read(path, colour, *srgb);
    } else {
        whole = ImageServices::loadTiffImage(path);
        ImageCompositing::overWhite(whole);
    }
    return whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

class TiffThumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
        ASSERT_TRUE(dir.isValid());
    }

    // A photograph of that size in the layout (its samples replaced by the photograph's).
    QString write(const char* name, int width, int height, TiffFixtures::Layout layout, const QByteArray& icc = {}) {
        const QImage real = JpegImageReader::read(QStringLiteral(VD_TEST_DATA_DIR "/photo-ribbons-1024x683.jpg"));
        Photograph photograph{real.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), layout.bits};
        if (layout.colours == 1)
            photograph.picture =
                photograph.picture.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
        layout.samples = photograph;
        const QString path = dir.filePath(QString::fromLatin1(name) + ".tif");
        EXPECT_TRUE(TiffFixtures::write(path, width, height, layout, icc));
        return path;
    }

    QTemporaryDir dir;
};

// Every road a TIFF takes to its thumbnail: a row of samples at a time (gray and RGB strips of 8 and 16 bits, turned
// by their orientation), through libtiff's RGBA interface a band at a time (tiles, alpha), and CMYK converted a band
// at a time. Each gives the thumbnail the whole picture scaled into the box gave, within a level of each sample (the
// average weighs the pixels the box's edges cut as Qt's smooth scaling does, but rounds where Qt truncates), turned
// alike, with the file's profile for the strip to render it from.
TEST_F(TiffThumbnails, AreTheWholePictureScaledWithinALevel) {
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    const QByteArray swop = ImageFixtures::fileBytes(ImageFixtures::cmykProfilePath());
    const struct {
        const char* name;
        TiffFixtures::Layout layout;
        QByteArray icc;
        QSize thumbnail;
    } cases[] = {
        {"16-bit RGB", {.bits = 16}, adobe, {320, 213}},
        {"8-bit RGB, LZW", {.compression = COMPRESSION_LZW}, adobe, {320, 213}},
        {"16-bit RGB, turned", {.bits = 16, .orientation = ORIENTATION_RIGHTTOP}, adobe, {160, 240}},
        {"16-bit RGB, mirrored", {.bits = 16, .orientation = ORIENTATION_TOPRIGHT}, adobe, {320, 213}},
        {"16-bit gray", {.photometric = PHOTOMETRIC_MINISBLACK, .colours = 1, .bits = 16}, {}, {320, 213}},
        {"8-bit gray", {.photometric = PHOTOMETRIC_MINISBLACK, .colours = 1}, {}, {320, 213}},
        {"8-bit RGB, deflate tiles", {.tile = 256, .compression = COMPRESSION_ADOBE_DEFLATE}, {}, {320, 213}},
        {"8-bit RGB, planar", {.planar = true}, {}, {320, 213}},
        {"8-bit RGB and alpha", {.alpha = EXTRASAMPLE_UNASSALPHA}, {}, {320, 213}},
        {"8-bit CMYK", {.photometric = PHOTOMETRIC_SEPARATED, .colours = 4}, swop, {320, 213}},
        {"16-bit CMYK, turned",
         {.photometric = PHOTOMETRIC_SEPARATED, .colours = 4, .bits = 16, .orientation = ORIENTATION_LEFTBOT},
         swop,
         {160, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write("photo", 2400, 1600, c.layout, c.icc);
        QByteArray profile;
        const QImage source = ImageServicesWrapper().loadThumbnail(path, &profile);
        ASSERT_EQ(source.size(), c.thumbnail);
        EXPECT_EQ(source.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation).size(), c.thumbnail);
        EXPECT_LE(TiffFixtures::distance(source, wholePictureScaled(path, c.thumbnail)), 1);
        EXPECT_EQ(profile, c.layout.photometric == PHOTOMETRIC_SEPARATED ? QByteArray() : c.icc);
    }
}

// A 20-megapixel photograph's thumbnail holds a row of its samples, or a band of them, and the thumbnail: a few
// megabytes at most (a row of tiles) where the whole picture took 160 MB at 16 bits (Qt's 8 bytes a pixel) and 80 MB
// at 8 (a JPEG of the same picture, decoded at an eighth of its size, holds about 1.5 MB for its thumbnail). The
// catalogue's share for the file says as much.
TEST_F(TiffThumbnails, AreMadeWithoutTheWholePicture) {
    constexpr int kWidth = 5000, kHeight = 4000;
    const struct {
        const char* name;
        TiffFixtures::Layout layout;
    } cases[] = {
        {"16-bit RGB strips", {.bits = 16}},
        {"8-bit RGB, deflate tiles", {.tile = 256, .compression = COMPRESSION_ADOBE_DEFLATE}},
        {"16-bit CMYK, deflate strips",
         {.photometric = PHOTOMETRIC_SEPARATED, .colours = 4, .bits = 16, .compression = COMPRESSION_ADOBE_DEFLATE}},
    };
    // The address sanitizer holds every freed block in quarantine, and each thread decoding strips side by side
    // blocks of its own: what the bands made, not what they held at once.
    constexpr qint64 kThumbnailHolds = (qint64(16) << 20) + (Sanitizer::kAddress ? qint64(16) << 20 : 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("large.tif");
        ASSERT_TRUE(TiffFixtures::write(path, kWidth, kHeight, c.layout));
        {
            const ReadingBudget budget(qint64(1) << 30);
            EXPECT_EQ(ImageServicesWrapper().loadThumbnail(path).size(), QSize(300, 240));
            EXPECT_LT(budget.residentGrowth(), kThumbnailHolds);
        }
        EXPECT_LT(ImageServicesWrapper().thumbnailMemory(path), qint64(16) << 20);
    }
}

} // namespace
