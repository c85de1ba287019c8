#include "ImageSaving.h"
#include "ImageFixtures.h"
#include "LogCapture.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray exiftoolProfile(const QString& path) {
    QProcess process;
    process.start("exiftool", {"-b", "-ICC_Profile", path});
    return process.waitForFinished(30000) ? process.readAllStandardOutput() : QByteArray();
}

class ImageSavingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    bool save(const QString& file, const QString& format, const ProfileData& profile, const QImage& image) {
        return ImageSaving::save(image, dir.filePath(file), format, profile, &ImageFixtures::resolveFile);
    }
    QTemporaryDir dir;
    const QImage gradient = ImageFixtures::gradient(32, 16);
};

// The format name picks the writer whatever its case; Qt formats get the name unchanged.
TEST_F(ImageSavingTest, FormatNameSelectsTheWriter) {
    const ProfileData srgb = ImageFixtures::fileProfile(ImageFixtures::srgbProfilePath());
    struct Case {
        const char* file;
        const char* format;
        const char* detected; // what Qt's content detection makes of the written file
    };
    const Case cases[] = {{"a.out", "tiff", "tiff"}, {"b.out", "Tiff", "tiff"}, {"c.out", "TIFF", "tiff"},
                          {"d.out", "png", "png"},   {"e.out", "jpg", "jpeg"},  {"f.out", "dng", "tiff"},
                          {"g.out", "heic", ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(save(c.file, c.format, srgb, gradient)) << c.format;
        EXPECT_EQ(QImageReader::imageFormat(dir.filePath(c.file)), QByteArray(c.detected)) << c.format;
    }
    EXPECT_EQ(ImageFixtures::readTiff16(dir.filePath("a.out")).bitsPerSample, 16);
    EXPECT_TRUE(ImageFixtures::readTiff16(dir.filePath("f.out")).hasDngVersion);
}

// ExifTool finds in our PNG and JPEG files the very bytes of the profile file.
TEST_F(ImageSavingTest, QtFormatsCarryTheProfileBytes) {
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    for (const char* format : {"png", "jpg"}) {
        const QString file = QString("tagged.") + format;
        ASSERT_TRUE(save(file, format, ImageFixtures::fileProfile(ImageFixtures::adobeProfilePath()), gradient));
        EXPECT_EQ(exiftoolProfile(dir.filePath(file)), adobe) << format;
        EXPECT_EQ(QImage(dir.filePath(file)).colorSpace().iccProfile(), adobe) << format;
    }
}

TEST_F(ImageSavingTest, NoneProfileKeepsTheImagesOwnColourSpace) {
    QImage tagged = gradient;
    tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    ASSERT_TRUE(save("own.png", "png", ProfileData(), tagged));
    EXPECT_EQ(QImage(dir.filePath("own.png")).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    ASSERT_TRUE(save("untagged.png", "png", ProfileData(), gradient));
    EXPECT_FALSE(QImage(dir.filePath("untagged.png")).colorSpace().isValid());
    // HEIC, TIFF and DNG with the none profile are written without one.
    for (const char* format : {"HEIC", "TIFF", "DNG"}) {
        EXPECT_TRUE(save(QString("none.") + format, format, ProfileData(), gradient)) << format;
    }
    EXPECT_TRUE(ImageFixtures::readTiff16(dir.filePath("none.TIFF")).icc.isEmpty());
}

struct Refusal {
    const char* format;
    ProfileData profile;
    const char* message;
};

TEST_F(ImageSavingTest, RefusalsWriteNothingAndSayWhy) {
    ProfileData unresolvable;
    unresolvable.builtInProfile = BuiltInProfile::Rec709; // the stand-in resolves no built-in space
    const ProfileData cmyk = ImageFixtures::fileProfile(ImageFixtures::cmykProfilePath());
    const ProfileData missing = ImageFixtures::fileProfile(dir.filePath("missing.icc"));
    const Refusal refusals[] = {
        {"png", unresolvable, "Could not resolve profile to a valid path. Aborting save for:"},
        {"png", missing, "Could not open resolved profile file for reading:"},
        {"jpg", cmyk, "Cannot store RGB pixels under a profile of colour space"},
        {"tiff", unresolvable, "Failed to resolve a required profile to a physical path. Aborting save for:"},
        {"dng", unresolvable, "Failed to resolve a required profile to a physical path. Aborting save for:"},
        {"heic", unresolvable, "Failed to resolve a required profile to a physical path. Aborting save for:"},
        {"tiff", cmyk, "Cannot store RGB pixels under a profile of colour space"},
        {"heic", cmyk, "Cannot store RGB pixels under a profile of colour space"},
        {"xyz", ProfileData(), "Failed to save image to"},
    };
    for (const Refusal& r : refusals) {
        LogCapture log;
        const QString file = QString("refused.") + r.format;
        EXPECT_FALSE(save(file, r.format, r.profile, gradient)) << r.format << " " << r.message;
        EXPECT_FALSE(QFile::exists(dir.filePath(file))) << r.format;
        EXPECT_TRUE(log.all().contains(r.message)) << r.format << ": " << log.all().toStdString();
    }
}

TEST_F(ImageSavingTest, MissingDestinationFolderIsCreated) {
    ASSERT_TRUE(save("new/deeper/out.png", "png", ProfileData(), gradient));
    EXPECT_FALSE(QImage(dir.filePath("new/deeper/out.png")).isNull());
    // A folder that cannot be made (a file is in the way) stops the save with the folder named.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    EXPECT_FALSE(save("blocker/sub/out.tiff", "TIFF", ProfileData(), gradient));
    EXPECT_TRUE(log.all().contains("Could not create destination directory for export:"));
}

} // namespace
