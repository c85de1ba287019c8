// Reading an RGB TIFF a band at a time gives the pixels and the profile that loading it whole gives (Qt's reader, or
// libtiff's RGBA interface where Qt refuses the image's size), whatever the strips and their compression; any other
// layout is left to the whole-image loader.
#include "tiff/TiffFileRows.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageServicesWrapper.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <vector>

namespace {

struct Layout {
    int bits = 8;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0; // 0: libtiff's choice
    std::function<void(TIFF*)> extra;
};

// Every 16-bit value appears: sample i of the image is i * 13 (mod 65536); 8-bit samples take its high byte.
bool writeTiff(const QString& path, int width, int height, const Layout& layout, const QByteArray& icc, int samples = 3,
               uint16_t photometric = PHOTOMETRIC_RGB) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.rowsPerStrip > 0) {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    }
    if (!icc.isEmpty()) {
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    }
    if (layout.extra) {
        layout.extra(tif);
    }
    const size_t perRow = size_t(width) * size_t(samples);
    std::vector<uint16_t> row16(perRow);
    std::vector<uint8_t> row8(perRow);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (size_t i = 0; i < perRow; ++i) {
            const uint16_t v = uint16_t((size_t(y) * perRow + i) * 13u);
            row16[i] = v;
            row8[i] = uint8_t(v >> 8);
        }
        ok = TIFFWriteScanline(tif, layout.bits == 16 ? static_cast<void*>(row16.data()) : row8.data(), uint32_t(y),
                               0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// Where two 32-bit images first differ, as text; empty when they hold the same pixels.
QString firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return QStringLiteral("sizes differ");
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
            }
        }
    }
    return QString();
}

class TiffFileRowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->imageServicesWrapper) {
            Global::shared()->initialize();
        }
    }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { QImageReader::setAllocationLimit(limit); }

    // The whole file read in bands of `band` rows (the last one shorter).
    static QImage readInBands(TiffFileRows& rows, int band) {
        QImage image(rows.width(), rows.height(), QImage::Format_RGB32);
        for (int first = 0; first < rows.height(); first += band) {
            if (!rows.readRows(qMin(band, rows.height() - first), image.scanLine(first), image.bytesPerLine())) {
                return QImage();
            }
        }
        return image;
    }

    QTemporaryDir dir;
    ImageServicesWrapper* wrapper = Global::shared()->imageServicesWrapper;
    const int limit = QImageReader::allocationLimit();
};

} // namespace

TEST_F(TiffFileRowsTest, BandsHoldThePixelsAndProfileOfTheWholeImageLoad) {
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    const struct {
        const char* name;
        Layout layout;
        QByteArray icc;
        bool qtRefuses; // Qt's reader refuses the size: the loader takes libtiff's RGBA interface
    } cases[] = {
        {"8-bit, one row a strip", {8, COMPRESSION_NONE, 1, {}}, adobe, false},
        {"8-bit LZW, 7 rows a strip", {8, COMPRESSION_LZW, 7, {}}, adobe, false},
        {"8-bit, one strip, untagged", {8, COMPRESSION_NONE, 100000, {}}, QByteArray(), false},
        {"16-bit, every value", {16, COMPRESSION_NONE, 0, {}}, adobe, false},
        {"16-bit deflate with predictor",
         {16, COMPRESSION_ADOBE_DEFLATE, 16, [](TIFF* t) { TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL); }},
         adobe,
         false},
        {"16-bit through libtiff's interface", {16, COMPRESSION_NONE, 0, {}}, adobe, true},
        {"8-bit through libtiff's interface", {8, COMPRESSION_PACKBITS, 3, {}}, QByteArray(), true},
    };
    // 2048 x 160 pixels: every 16-bit value 15 times over, and more than a megabyte as 32-bit pixels.
    constexpr int kWidth = 2048, kHeight = 160;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("rows.tif"));
        ASSERT_TRUE(writeTiff(path, kWidth, kHeight, c.layout, c.icc));
        QImageReader::setAllocationLimit(c.qtRefuses ? 0 : limit);
        if (c.qtRefuses) {
            // One megabyte, less than the image takes (Qt counts its limit in megabytes).
            QImageReader::setAllocationLimit(1);
            ASSERT_TRUE(QImageReader(path).read().isNull());
        }
        bool isRaw = true;
        ProfileData whole;
        const QImage loaded = wrapper->loadImage(path, isRaw, whole).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(loaded.isNull());
        ProfileData banded;
        std::unique_ptr<TiffFileRows> rows = wrapper->openRows(path, banded);
        ASSERT_TRUE(rows);
        EXPECT_EQ(banded, whole);
        EXPECT_EQ(rows->bitsPerSample(), c.layout.bits);
        const QImage read = readInBands(*rows, 5);
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(firstDifference(read, loaded), QString());
        EXPECT_FALSE(rows->readRows(1, const_cast<uchar*>(read.constBits()), read.bytesPerLine())) << "past the end";
    }
}

TEST_F(TiffFileRowsTest, OtherLayoutsAreLeftToTheWholeImageLoader) {
    const QByteArray gray = ImageFixtures::fileBytes(ImageFixtures::grayProfilePath());
    const struct {
        const char* name;
        Layout layout;
        QByteArray icc;
        int samples;
        uint16_t photometric;
    } cases[] = {
        {"turned upside down",
         {8, COMPRESSION_NONE, 0, [](TIFF* t) { TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT); }},
         QByteArray(),
         3,
         PHOTOMETRIC_RGB},
        {"with alpha",
         {8, COMPRESSION_NONE, 0,
          [](TIFF* t) {
              const uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
              TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, kinds);
          }},
         QByteArray(),
         4,
         PHOTOMETRIC_RGB},
        {"gray", {8, COMPRESSION_NONE, 0, {}}, QByteArray(), 1, PHOTOMETRIC_MINISBLACK},
        {"a gray profile on RGB pixels", {8, COMPRESSION_NONE, 0, {}}, gray, 3, PHOTOMETRIC_RGB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("other.tif"));
        ASSERT_TRUE(writeTiff(path, 64, 16, c.layout, c.icc, c.samples, c.photometric));
        ProfileData profile;
        profile.description = QStringLiteral("untouched");
        EXPECT_FALSE(wrapper->openRows(path, profile));
        EXPECT_EQ(profile.description, QStringLiteral("untouched"));
    }
    // Not a TIFF by its suffix, and a PNG named as a TIFF.
    const QString png = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(ImageFixtures::gradient(16, 8).save(png));
    ProfileData profile;
    EXPECT_FALSE(wrapper->openRows(png, profile));
    ASSERT_TRUE(QFile::copy(png, dir.filePath(QStringLiteral("named.tif"))));
    EXPECT_FALSE(wrapper->openRows(dir.filePath(QStringLiteral("named.tif")), profile));
}

// A file cut short reads until its damage, then fails; nothing past the rows read is made up.
TEST_F(TiffFileRowsTest, ACutFileFailsAtItsDamage) {
    const QString path = dir.filePath(QStringLiteral("cut.tif"));
    ASSERT_TRUE(writeTiff(path, 256, 64, {8, COMPRESSION_LZW, 8, {}}, QByteArray()));
    QByteArray bytes = ImageFixtures::fileBytes(path);
    // libtiff writes the strips first, the directory after them: damage the middle strip's data.
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 2; ++i) {
        bytes[i] = char(0xFF);
    }
    ASSERT_TRUE(ImageFixtures::writeBytes(path, bytes));
    ProfileData profile;
    std::unique_ptr<TiffFileRows> rows = wrapper->openRows(path, profile);
    if (!rows) {
        GTEST_SKIP() << "the damage reached the directory";
    }
    EXPECT_TRUE(readInBands(*rows, 8).isNull());
}
