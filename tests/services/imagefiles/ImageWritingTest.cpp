#include "ImageFixtures.h"
#include "ImageServices.h"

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

// 8-bit values are widened by a shift of 8: white is 65280 in all three samples.
TEST_F(ImageWriting, TiffHoldsShiftedSixteenBitSamplesAndTheProfileBytes) {
    const QString tagged = dir.filePath("tagged.tiff");
    const QString plain = dir.filePath("plain.tiff");
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches, tagged, ImageFixtures::srgbProfilePath()));
    ASSERT_TRUE(ImageServices::saveImageAsTIFF(patches, plain, QString()));

    const auto contents = ImageFixtures::readTiff16(tagged);
    ASSERT_TRUE(contents.ok);
    EXPECT_EQ(contents.width, 64);
    EXPECT_EQ(contents.height, 32);
    EXPECT_EQ(contents.photometric, 2);
    EXPECT_EQ(contents.samples.mid(0, 3), (QList<quint16>{65280, 65280, 65280}));
    EXPECT_EQ(contents.samples.mid(3 * 40, 3), (QList<quint16>{200 << 8, 100 << 8, 50 << 8}));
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
        EXPECT_EQ(contents.samples.mid(0, 3), (QList<quint16>{65280, 65280, 65280}));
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
