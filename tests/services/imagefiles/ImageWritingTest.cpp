#include "ImageFixtures.h"
#include "ImageServices.h"
#include "writing/ImageRowWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ExifTool (a package of this project) is the independent reader of what we embed.
QByteArray exiftool(const QStringList& arguments) {
    QProcess process;
    process.start("exiftool", arguments);
    if (!process.waitForFinished(30000)) {
        return {};
    }
    return process.readAllStandardOutput();
}

class ImageWriting : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Left half white, right half one colour: DNG readers brighten by the brightest pixels.
        patches = QImage(64, 32, QImage::Format_RGB32);
        patches.fill(qRgb(255, 255, 255));
        for (int y = 0; y < 32; ++y) {
            for (int x = 32; x < 64; ++x) {
                patches.setPixel(x, y, qRgb(200, 100, 50));
            }
        }
    }
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part"); }

    QTemporaryDir dir;
    QImage patches;
};

// 8-bit values are widened by 257: white is 65535, full scale, in all three samples.
TEST_F(ImageWriting, TiffHoldsFullScaleSixteenBitSamplesAndTheProfileBytes) {
    const QString tagged = dir.filePath("tagged.tiff");
    const QString plain = dir.filePath("plain.tiff");
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches, tagged, ImageFixtures::srgbProfilePath()));
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches, plain, QString()));

    const auto contents = ImageFixtures::readTiff16(tagged);
    ASSERT_TRUE(contents.ok);
    EXPECT_EQ(contents.width, 64);
    EXPECT_EQ(contents.height, 32);
    EXPECT_EQ(contents.photometric, 2);
    EXPECT_EQ(contents.samples.mid(0, 3), (QList<quint16>{65535, 65535, 65535}));
    EXPECT_EQ(contents.samples.mid(3 * 40, 3), (QList<quint16>{200 * 257, 100 * 257, 50 * 257}));
    EXPECT_FALSE(contents.hasDngVersion);
    const QByteArray srgb = ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath());
    EXPECT_EQ(contents.icc, srgb);
    EXPECT_EQ(exiftool({"-b", "-ICC_Profile", tagged}), srgb);

    const auto untagged = ImageFixtures::readTiff16(plain);
    ASSERT_TRUE(untagged.ok);
    EXPECT_TRUE(untagged.icc.isEmpty());
    EXPECT_EQ(untagged.samples, contents.samples);
    EXPECT_TRUE(leftovers().isEmpty());
}

// White, black and a colour come back as they went in through readers that share no code with ours: Qt's, ImageMagick's
// and LittleCMS's tificc (sRGB to sRGB, 8 bits out). Samples of 65280 would come back as 254.
TEST_F(ImageWriting, SixteenBitTiffReadsBackToTheEightBitValuesElsewhere) {
    QImage chart(48, 16, QImage::Format_RGB32);
    chart.fill(qRgb(255, 255, 255));
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 48; ++x) {
            chart.setPixel(x, y, x < 32 ? qRgb(0, 0, 0) : qRgb(200, 100, 50));
        }
    }
    const QString srgb = ImageFixtures::srgbProfilePath();
    const QString whole = dir.filePath("whole.tif");
    const QString banded = dir.filePath("banded.tif");
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(chart, whole, srgb));
    {
        std::unique_ptr<ImageRowWriter> rows = ImageServices::openTiffRows(banded, srgb, chart.width(), chart.height());
        ASSERT_TRUE(rows);
        ASSERT_TRUE(rows->writeRows(chart.constBits(), chart.bytesPerLine(), 5));
        ASSERT_TRUE(rows->writeRows(chart.constScanLine(5), chart.bytesPerLine(), 11));
        ASSERT_TRUE(rows->commit());
    }
    const auto expectChart = [&chart](const QImage& read, const char* reader, int tolerance) {
        ASSERT_EQ(read.size(), chart.size()) << reader;
        EXPECT_EQ(read.pixel(3, 3) & 0xFFFFFFu, 0xFFFFFFu) << reader;
        EXPECT_EQ(read.pixel(20, 3) & 0xFFFFFFu, 0u) << reader;
        EXPECT_LE(ImageFixtures::channelDistance(read.pixel(40, 3), chart.pixel(40, 3)), tolerance) << reader;
    };
    for (const QString& path : {whole, banded}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(ImageFixtures::readTiff16(path).samples.mid(0, 3), (QList<quint16>{65535, 65535, 65535}));
        expectChart(QImage(path).convertToFormat(QImage::Format_RGB32), "Qt", 0);

        QProcess convert;
        convert.start("convert", {path, "-depth", "8", "rgb:-"});
        ASSERT_TRUE(convert.waitForFinished(60000));
        const QByteArray rgb = convert.readAllStandardOutput();
        ASSERT_EQ(rgb.size(), qsizetype(chart.width()) * chart.height() * 3);
        expectChart(QImage(reinterpret_cast<const uchar*>(rgb.constData()), chart.width(), chart.height(),
                           chart.width() * 3, QImage::Format_RGB888)
                        .convertToFormat(QImage::Format_RGB32),
                    "ImageMagick", 0);

        const QString converted = dir.filePath("tificc.tif");
        QFile::remove(converted);
        QProcess tificc;
        tificc.start("tificc", {"-n", "-t1", "-w8", "-i" + srgb, "-o" + srgb, path, converted});
        ASSERT_TRUE(tificc.waitForFinished(60000));
        ASSERT_EQ(tificc.exitCode(), 0) << tificc.readAllStandardError().toStdString();
        expectChart(QImage(converted).convertToFormat(QImage::Format_RGB32), "tificc", 1);
    }
}

// The DNG holds the pixels as linear RGB with the matrix of the profile's primaries, so that a DNG reader
// (LibRaw here) develops the colours back. Each row: profile of the pixels, working space developed into.
TEST_F(ImageWriting, DngIsLinearRawThatLibRawDevelopsBack) {
    struct Case {
        QString profile;
        const char* workingSpace;
    };
    const Case cases[] = {
        {ImageFixtures::srgbProfilePath(), "sRGB"},
        {ImageFixtures::adobeProfilePath(), "Adobe RGB (1998)"},
        {QString(), "sRGB"}, // untagged pixels are described as sRGB
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("written.dng");
        ASSERT_TRUE(ImageServices::saveImageAsDNG(patches, path, c.profile)) << c.workingSpace;
        const auto contents = ImageFixtures::readTiff16(path);
        ASSERT_TRUE(contents.ok);
        EXPECT_TRUE(contents.hasDngVersion);
        EXPECT_EQ(contents.uniqueCameraModel, QByteArray("QtVirtualCamera"));
        EXPECT_EQ(contents.photometric, 34892);
        EXPECT_EQ(contents.samples.mid(0, 3), (QList<quint16>{65535, 65535, 65535}));
        EXPECT_EQ(contents.icc, c.profile.isEmpty() ? QByteArray() : ImageFixtures::fileBytes(c.profile));

        QString resourceId;
        QString used;
        const QImage developed = ImageServices::openRawAndGetQImage(path, resourceId, used, false, c.workingSpace);
        ASSERT_EQ(developed.size(), patches.size()) << c.workingSpace;
        const QRgb colour = developed.pixel(48, 16);
        EXPECT_NEAR(qRed(colour), 200, 2) << c.workingSpace;
        EXPECT_NEAR(qGreen(colour), 100, 2) << c.workingSpace;
        EXPECT_NEAR(qBlue(colour), 50, 2) << c.workingSpace;
        EXPECT_EQ(developed.pixel(10, 16), qRgb(255, 255, 255));
    }
    const QByteArray tags = exiftool({"-s3", "-FileType", "-DNGVersion", dir.filePath("written.dng")});
    EXPECT_EQ(tags, QByteArray("DNG\n1.1.0.0\n"));
}

// The pixels are RGB: a profile of another colour space, or no readable profile at all, is refused rather
// than written over pixels it does not describe, and nothing appears at the destination.
TEST_F(ImageWriting, RefusesProfilesThatDoNotDescribeRgbPixels) {
    QFile junk(dir.filePath("junk.icc"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(512, 'j'));
    junk.close();
    const QString profiles[] = {ImageFixtures::cmykProfilePath(), ImageFixtures::grayProfilePath(), junk.fileName(),
                                dir.filePath("missing.icc"), dir.path()};
    using Writer = bool (*)(const QImage&, const QString&, const QString&);
    const std::pair<const char*, Writer> writers[] = {{"out.tiff", &ImageServices::saveImageAsTIFF},
                                                      {"out.dng", &ImageServices::saveImageAsDNG},
                                                      {"out.heic", &ImageServices::saveImageAsHEIC}};
    for (const auto& [file, writer] : writers) {
        const QString destination = dir.filePath(file);
        for (const QString& profile : profiles) {
            EXPECT_FALSE(writer(patches, destination, profile)) << file << " " << profile.toStdString();
            EXPECT_FALSE(QFile::exists(destination)) << file;
        }
        EXPECT_FALSE(writer(QImage(), destination, QString())) << file;
        EXPECT_FALSE(writer(patches, dir.filePath("no/such/folder/") + file, QString())) << file;
    }
    EXPECT_TRUE(leftovers().isEmpty());
}

// A file already at the destination is replaced whole; embedding through an open libtiff handle takes only
// real profiles.
TEST_F(ImageWriting, ReplacesAnEarlierFileAndEmbedsOnlyRealProfiles) {
    const QString path = dir.filePath("again.tiff");
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches, path, ImageFixtures::srgbProfilePath()));
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches.scaled(8, 4), path, QString()));
    const auto contents = ImageFixtures::readTiff16(path);
    EXPECT_EQ(contents.width, 8);
    EXPECT_TRUE(contents.icc.isEmpty());
    EXPECT_FALSE(ImageServices::embedICCProfileInTIFF(nullptr, "/usr/share/color/icc/sRGB.icc"));

    // The embedded profile comes out again through the extraction helpers.
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches, path, ImageFixtures::adobeProfilePath()));
    const QString extracted = dir.filePath("extracted.icc");
    EXPECT_TRUE(ImageServices::extractEmbeddedICC(path, extracted));
    EXPECT_EQ(ImageFixtures::fileBytes(extracted), ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath()));
    EXPECT_FALSE(ImageServices::extractEmbeddedICC(dir.filePath("missing.png"), extracted));
}

} // namespace
