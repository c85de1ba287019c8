#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "PhotoFixtures.h"
#include "cmyk/CmykImageReader.h"
#include "cmyk/CmykJpegReader.h"
#include "cmyk/CmykTiffReader.h"
#include "tCM_ColorProfileIF.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// What the readers make of the headers and samples of files written by ImageMagick, ExifTool and libjpeg.
namespace {

namespace PF = PhotoFixtures;
using Pixels = ImageFileColour::Pixels;
using Format = ImageFileColour::Format;
using Fit = ImageFileColour::Fit;

class CmykReading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(ImageFixtures::writeBytes(dir.filePath("chart.cmyk"), PF::cmykSamples()));
    }
    // ImageMagick's file of the CMYK chart with `options`.
    QString chart(const QString& name, const QStringList& options = {}) {
        const QString out = dir.filePath(name);
        const PF::Chart c = PF::cmykChart();
        QStringList args{"-size", QStringLiteral("%1x%2").arg(c.width()).arg(c.height()), "-depth", "8",
                         "cmyk:" + dir.filePath("chart.cmyk")};
        args += options;
        args << out;
        return PF::run("convert", args) ? out : QString();
    }
    // The largest difference between the samples read and the chart's, at the patch centres, at 8 bits.
    static int sampleDistance(const CmykSamples& samples) {
        const PF::Chart c = PF::cmykChart();
        const QByteArray expected = PF::cmykSamples();
        int worst = 0;
        for (int i = 0; i < c.count(); ++i) {
            const QPoint at = c.centre(i, QSize(samples.width, samples.height));
            const QPoint source = c.centre(i, QSize(c.width(), c.height()));
            for (int ink = 0; ink < 4; ++ink) {
                const int b = samples.bytesPerSample();
                const unsigned char* p =
                    samples.bytes.data() + at.y() * samples.rowBytes() + (qsizetype(at.x()) * 4 + ink) * b;
                const int value = b == 1 ? p[0] : (p[0] | p[1] << 8) / 257; // host order, little-endian here
                const int want = uchar(expected.at((qsizetype(source.y()) * c.width() + source.x()) * 4 + ink));
                worst = std::max(worst, std::abs(value - want));
            }
        }
        return worst;
    }
    QTemporaryDir dir;
};

TEST_F(CmykReading, HeadersTellFormatPixelsDepthAndProfile) {
    const QString grayPng = dir.filePath("gray16.png");
    const QString rgbJpeg = dir.filePath("rgb.jpg");
    const QString pngNamedJpeg = dir.filePath("png-inside.jpg");
    const QString bmp = dir.filePath("plain.bmp");
    const QString lab = dir.filePath("lab.tif");
    const QString garbage = dir.filePath("garbage.tif");
    ASSERT_TRUE(PF::run("convert", {"-size", "8x8", "gradient:", "-colorspace", "Gray", "-depth", "16", "-profile",
                                    PF::grayLinearPath(), grayPng}));
    ASSERT_TRUE(PF::run("convert", {"-size", "8x8", "xc:#c08040", rgbJpeg}));
    ASSERT_TRUE(PF::run("convert", {"-size", "8x8", "xc:#c08040", "png:" + pngNamedJpeg}));
    ASSERT_TRUE(PF::run("convert", {"-size", "8x8", "xc:#c08040", bmp}));
    ASSERT_TRUE(PF::run("convert", {"-size", "8x8", "xc:#c08040", "-colorspace", "Lab", lab}));
    ASSERT_TRUE(ImageFixtures::writeBytes(garbage, QByteArray("II*\0garbage", 11)));
    const QString cmykTiff = chart("cmyk.tif", {"-profile", PF::fogra39Path()});
    const QString cmykJpeg = chart("cmyk.jpg");
    ASSERT_FALSE(cmykTiff.isEmpty());
    ASSERT_FALSE(cmykJpeg.isEmpty());

    const struct {
        QString path;
        Format format;
        Pixels pixels;
        int bits;
        QByteArray space; // of the embedded profile, empty for none
    } cases[] = {
        {grayPng, Format::Png, Pixels::Gray, 16, "GRAY"},
        {rgbJpeg, Format::Jpeg, Pixels::Rgb, 8, ""},
        {pngNamedJpeg, Format::Png, Pixels::Rgb, 1, ""}, // one colour: a 1-bit palette
        {bmp, Format::Unknown, Pixels::Unknown, 0, ""},
        {lab, Format::Tiff, Pixels::Other, 16, ""},
        {cmykTiff, Format::Tiff, Pixels::Cmyk, 8, "CMYK"},
        {cmykJpeg, Format::Jpeg, Pixels::Cmyk, 8, ""},
        {garbage, Format::Tiff, Pixels::Unknown, 0, ""},
        {dir.filePath("missing.tif"), Format::Unknown, Pixels::Unknown, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const ImageFileColour colour = ImageFileHeader::colour(c.path);
        EXPECT_EQ(colour.format, c.format);
        EXPECT_EQ(colour.pixels, c.pixels);
        EXPECT_EQ(colour.bitsPerSample, c.bits);
        EXPECT_EQ(colour.icc.mid(16, 4), c.space);
    }
    EXPECT_EQ(ImageFileHeader::colour(cmykTiff).icc, ImageFixtures::fileBytes(PF::fogra39Path()));
}

TEST(ImageFileColourFit, ProfilesFitThePixelsTheyDescribe) {
    const QByteArray gray = ImageFixtures::fileBytes(PF::grayLinearPath());
    const QByteArray rgb = ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath());
    const QByteArray cmyk = ImageFixtures::fileBytes(PF::swopPath());
    const QByteArray lab = ImageFixtures::fileBytes("/usr/share/color/icc/ITULab.icc");
    ASSERT_FALSE(gray.isEmpty() || rgb.isEmpty() || cmyk.isEmpty() || lab.isEmpty());
    const struct {
        QByteArray icc;
        Pixels pixels;
        Fit fit;
    } cases[] = {
        {gray, Pixels::Gray, Fit::Fits},
        {gray, Pixels::Rgb, Fit::DoesNotFit},
        {gray, Pixels::Cmyk, Fit::DoesNotFit},
        {rgb, Pixels::Rgb, Fit::Fits},
        {rgb, Pixels::Gray, Fit::Fits},
        {rgb, Pixels::Cmyk, Fit::DoesNotFit},
        {cmyk, Pixels::Cmyk, Fit::Fits},
        {cmyk, Pixels::Rgb, Fit::DoesNotFit},
        {lab, Pixels::Rgb, Fit::DoesNotFit},
        {lab, Pixels::Other, Fit::DoesNotFit},
        {QByteArray(), Pixels::Rgb, Fit::NoProfile},
        {QByteArray(200, 'x'), Pixels::Gray, Fit::NoProfile},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageFileColour::fit(c.icc, c.pixels), c.fit) << c.icc.mid(16, 4).constData() << int(c.pixels);
}

TEST_F(CmykReading, TiffSamplesOfEveryLayoutAreReadAsStored) {
    const struct {
        const char* name;
        QStringList options;
        int bits;
    } cases[] = {
        {"strips8.tif", {}, 8},
        {"strips16.tif", {"-depth", "16"}, 16},
        {"planar8.tif", {"-interlace", "plane"}, 8},
        {"tiled16-lzw.tif", {"-define", "tiff:tile-geometry=48x48", "-compress", "lzw", "-depth", "16"}, 16},
        {"tiled-planar-zip.tif", {"-interlace", "plane", "-define", "tiff:tile-geometry=32x32", "-compress", "zip"}, 8},
        {"with-alpha.tif", {"-alpha", "set"}, 8},
        // Strips of a few rows are decoded side by side, each whole by a thread of its own, straight into the band or,
        // with an alpha beside the inks, through a buffer of its own.
        {"strips-of-7-rows.tif", {"-define", "tiff:rows-per-strip=7", "-compress", "zip"}, 8},
        {"strips-of-5-rows-alpha16.tif", {"-define", "tiff:rows-per-strip=5", "-depth", "16", "-alpha", "set"}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = chart(c.name, c.options);
        ASSERT_FALSE(path.isEmpty());
        const CmykSamples samples = CmykTiffReader::read(path);
        ASSERT_TRUE(samples.isValid());
        EXPECT_EQ(samples.width, PF::cmykChart().width());
        EXPECT_EQ(samples.height, PF::cmykChart().height());
        EXPECT_EQ(samples.bits, c.bits);
        EXPECT_EQ(sampleDistance(samples), 0);
    }
    // Not CMYK, or cut short: nothing.
    EXPECT_FALSE(CmykTiffReader::read(dir.filePath("missing.tif")).isValid());
    const QString rgb = dir.filePath("rgb.tif");
    ASSERT_TRUE(ImageFixtures::writeTiff(rgb, ImageFixtures::gradient(8, 8), 8, {}));
    EXPECT_FALSE(CmykTiffReader::read(rgb).isValid());
    // A deflated file whose pixel data is damaged (ImageMagick writes the directory after the pixels).
    const QString whole = chart("whole.tif", {"-compress", "zip"});
    QByteArray bytes = ImageFixtures::fileBytes(whole);
    ASSERT_GT(bytes.size(), 400);
    bytes.replace(100, 200, QByteArray(200, '\xff'));
    const QString damaged = dir.filePath("damaged.tif");
    ASSERT_TRUE(ImageFixtures::writeBytes(damaged, bytes));
    EXPECT_FALSE(CmykTiffReader::read(damaged).isValid());
}

TEST_F(CmykReading, JpegSamplesOfTheAdobeAndThePlainFormAgree) {
    const QString adobe = chart("adobe.jpg", {"-quality", "100", "-sampling-factor", "1x1"});
    const QString plain = dir.filePath("plain.jpg");
    ASSERT_FALSE(adobe.isEmpty());
    ASSERT_TRUE(PF::writePlainCmykJpeg(plain, {}));
    for (const QString& path : {adobe, plain}) {
        SCOPED_TRACE(path.toStdString());
        const CmykSamples full = CmykJpegReader::read(path);
        ASSERT_TRUE(full.isValid());
        EXPECT_EQ(full.width, PF::cmykChart().width());
        EXPECT_EQ(full.height, PF::cmykChart().height());
        // ImageMagick's YCCK coding moves a sample by a level or two; the plain form keeps them.
        EXPECT_LE(sampleDistance(full), path == adobe ? 2 : 1);
        // For a thumbnail that fits 160 x 120 (160 x 107), libjpeg decodes at half size, the smallest that covers it.
        const CmykSamples small = CmykJpegReader::read(path, QSize(160, 120));
        ASSERT_TRUE(small.isValid());
        EXPECT_EQ(QSize(small.width, small.height), QSize(192, 128));
        EXPECT_LE(sampleDistance(small), 2);
    }
    const QString rgb = dir.filePath("rgb.jpg");
    ASSERT_TRUE(ImageFixtures::gradient(16, 16).save(rgb));
    EXPECT_FALSE(CmykJpegReader::read(rgb).isValid());
    // A header cut short is no image, nor is scan data cut short: libjpeg would make up the rows that are missing.
    // A file that lacks only its end marker has every sample, and is read.
    const QByteArray bytes = ImageFixtures::fileBytes(adobe);
    const QString cut = dir.filePath("cut.jpg");
    for (const qsizetype length : {qsizetype(40), bytes.size() / 2, bytes.size() - 40}) {
        ASSERT_TRUE(ImageFixtures::writeBytes(cut, bytes.left(length)));
        EXPECT_FALSE(CmykJpegReader::read(cut).isValid()) << length;
        EXPECT_FALSE(CmykJpegReader::read(cut, QSize(160, 120)).isValid()) << length;
    }
    ASSERT_TRUE(bytes.endsWith("\xFF\xD9"));
    ASSERT_TRUE(ImageFixtures::writeBytes(cut, bytes.chopped(2)));
    const CmykSamples withoutEnd = CmykJpegReader::read(cut);
    ASSERT_TRUE(withoutEnd.isValid());
    EXPECT_EQ(withoutEnd.bytes, CmykJpegReader::read(adobe).bytes);
}

TEST_F(CmykReading, OrientationIsAppliedAndUntaggedFilesUseTheStandardProfile) {
    const std::unique_ptr<tCM_ColorProfileIF> srgb(tCM_ColorProfileIF::createSRGBProfile());
    // Patch 0 (paper) is the top-left patch; a file to be turned a quarter clockwise shows it top right.
    const QString turnedJpeg = chart("turned.jpg");
    ASSERT_TRUE(PF::run("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", turnedJpeg}));
    for (const QString& path : {turnedJpeg, chart("turned.tif", {"-orient", "RightTop"})}) {
        SCOPED_TRACE(path.toStdString());
        const QImage image = CmykImageReader::read(path, ImageFileHeader::colour(path), *srgb);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(image.size(), QSize(PF::cmykChart().height(), PF::cmykChart().width()));
        EXPECT_EQ(image.pixel(image.width() - 10, 10), qRgb(255, 255, 255));
        EXPECT_NE(image.pixel(10, 10), qRgb(255, 255, 255));
    }
    // Without a profile the standard press profile is used: the same colours as with it embedded.
    const QString untagged = chart("untagged.tif");
    const QString tagged = chart("tagged.tif", {"-profile", PF::swopPath()});
    const QImage a = CmykImageReader::read(untagged, ImageFileHeader::colour(untagged), *srgb);
    const QImage b = CmykImageReader::read(tagged, ImageFileHeader::colour(tagged), *srgb);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a, b);
    EXPECT_EQ(CmykImageReader::systemProfilePath(), PF::swopPath());
    // An RGB file is not this reader's.
    const QString rgb = dir.filePath("rgb.tif");
    ASSERT_TRUE(ImageFixtures::writeTiff(rgb, ImageFixtures::gradient(8, 8), 8, {}));
    EXPECT_TRUE(CmykImageReader::read(rgb, ImageFileHeader::colour(rgb), *srgb).isNull());
}

} // namespace
