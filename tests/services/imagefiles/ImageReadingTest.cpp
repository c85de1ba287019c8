#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ImageServicesWrapper.h"

#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Compares every pixel's 8-bit red, green and blue with the reference, within a tolerance.
int maxDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        return 1000;
    }
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)), std::abs(qBlue(a) - qBlue(e))});
        }
    }
    return worst;
}

class ImageReading : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    const QImage gradient = ImageFixtures::gradient(40, 24);
};

struct TiffCase {
    int bits;
    bool tagged;
};

TEST_F(ImageReading, TiffOfEachDepthWithAndWithoutProfile) {
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    ASSERT_FALSE(adobe.isEmpty());
    for (const TiffCase c : {TiffCase{8, false}, TiffCase{8, true}, TiffCase{16, false}, TiffCase{16, true}}) {
        const QString path = dir.filePath(QString("t%1%2.tif").arg(c.bits).arg(c.tagged));
        ASSERT_TRUE(ImageFixtures::writeTiff(path, gradient, c.bits, c.tagged ? adobe : QByteArray()));
        const QImage image = ImageServices::loadTiffImage(path);
        ASSERT_FALSE(image.isNull()) << c.bits;
        EXPECT_EQ(maxDifference(image, gradient), 0) << c.bits;
        EXPECT_EQ(image.colorSpace().isValid(), c.tagged) << c.bits;
        if (c.tagged) {
            EXPECT_EQ(image.colorSpace().iccProfile(), adobe);
        }
    }
}

// What Qt's reader refuses (here: an image above Qt's allocation limit) libtiff's RGBA interface reads,
// with the embedded profile when it describes the RGB pixels.
TEST_F(ImageReading, LibtiffFallbackReadsPixelsAndRgbProfile) {
    const QImage large = ImageFixtures::gradient(1024, 600);
    const QString tagged = dir.filePath("tagged.tiff");
    const QString cmykTagged = dir.filePath("cmyk-tagged.tiff");
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    ASSERT_TRUE(ImageFixtures::writeTiff(tagged, large, 8, adobe));
    ASSERT_TRUE(
        ImageFixtures::writeTiff(cmykTagged, large, 16, ImageFixtures::fileBytes(ImageFixtures::cmykProfilePath())));
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    ASSERT_TRUE(QImageReader(tagged).read().isNull()) << "Qt's reader was expected to refuse the image";
    const QImage image = ImageServices::loadTiffImage(tagged);
    const QImage cmyk = ImageServices::loadTiffImage(cmykTagged);
    QImageReader::setAllocationLimit(limit);

    ASSERT_FALSE(image.isNull());
    // Plain RGB strips are read by rows straight into the 32-bit RGB image the loader converts to anyway.
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(maxDifference(image, large), 0);
    EXPECT_EQ(image.colorSpace().iccProfile(), adobe);
    // A CMYK profile does not describe the RGB values libtiff makes of the file: the image is left untagged.
    ASSERT_FALSE(cmyk.isNull());
    EXPECT_EQ(maxDifference(cmyk, large), 0);
    EXPECT_FALSE(cmyk.colorSpace().isValid());
}

TEST_F(ImageReading, HeicKeepsTheProfileItCarries) {
    const QString tagged = dir.filePath("tagged.heic");
    const QString untagged = dir.filePath("untagged.heic");
    ASSERT_TRUE(ImageServices::saveImageAsHEIC(gradient, tagged, ImageFixtures::adobeProfilePath()));
    ASSERT_TRUE(ImageServices::saveImageAsHEIC(gradient, untagged, QString()));

    const QImage image = ImageServices::loadHEICImage(tagged);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    // HEVC at quality 90 with 4:2:0 chroma stays within a few levels on this steep little gradient.
    EXPECT_LE(maxDifference(image, gradient), 10);
    EXPECT_EQ(image.colorSpace().iccProfile(), ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath()));

    const QImage plain = ImageServices::loadHEICImage(untagged);
    ASSERT_FALSE(plain.isNull());
    EXPECT_LE(maxDifference(plain, gradient), 10);
    EXPECT_FALSE(plain.colorSpace().isValid());
}

TEST_F(ImageReading, ThumbnailSourcesOfQtFormatsAreReadToFit160By120) {
    const ImageServicesWrapper wrapper;
    struct Case {
        const char* file;
        QSize size;
        QSize expected;
    };
    // A smaller image is enlarged to fit, a larger one reduced; the aspect ratio is kept.
    const Case cases[] = {
        {"small.png", {100, 50}, {160, 80}},
        {"tall.jpg", {60, 120}, {60, 120}},
        {"large.jpeg", {640, 240}, {160, 60}},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(ImageFixtures::gradient(c.size.width(), c.size.height()).save(path));
        EXPECT_EQ(wrapper.loadThumbnail(path).size(), c.expected) << c.file;
    }
    // TIFF and HEIC sources are read at full size.
    const QString tiff = dir.filePath("full.tif");
    ASSERT_TRUE(ImageFixtures::writeTiff(tiff, ImageFixtures::gradient(300, 200), 8, {}));
    EXPECT_EQ(wrapper.loadThumbnail(tiff).size(), QSize(300, 200));
}

TEST(ImageExtensions, SupportedExtensionLists) {
    const ImageServicesWrapper wrapper;
    const QList<QString> raw = {"nef", "cr2", "cr3", "arw", "dng", "raf", "crw", "rw2", "orf", "pef", "srw"};
    const QList<QString> other = {"tif", "tiff", "png", "jpg", "jpeg", "heic", "bmp", "gif"};
    EXPECT_EQ(wrapper.getSupportedExtensions(true, false), raw);
    EXPECT_EQ(wrapper.getSupportedExtensions(false, true), other);
    EXPECT_EQ(wrapper.getSupportedExtensions(true, true), raw + other);
    EXPECT_TRUE(wrapper.getSupportedExtensions(false, false).isEmpty());

    struct Case {
        const char* path;
        bool raw;
    };
    const Case cases[] = {{"/a/b.DNG", true}, {"/a/b.Nef", true},  {"/a/b.srw", true},     {"/a/b.tif", false},
                          {"/a/b", false},    {"/a.dng/b", false}, {"/a/b.dng.png", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(wrapper.isRawType(c.path), c.raw) << c.path;
    }
    // The helpers of ImageServices keep their own, shorter lists.
    EXPECT_FALSE(ImageServices::isRawType("x.orf"));
    EXPECT_TRUE(ImageServices::isRawType("x.RW2"));
    EXPECT_TRUE(ImageServices::isNonRawType("x.jpg2"));
    EXPECT_FALSE(ImageServices::isNonRawType("x.bmp"));
    EXPECT_EQ(ImageServices::imagesFilter(), QString("Images (*.*)"));
}

} // namespace
