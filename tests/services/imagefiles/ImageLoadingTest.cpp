#include "ImageLoading.h"
#include "ImageFixtures.h"
#include "ImageServices.h"

#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the profile catalogue and the settings, and records what it was asked.
struct FakeCatalogue {
    ProfileData rawProfile;
    QStringList namesAsked;
    QList<QByteArray> embeddedAsked;
    QStringList embeddedNames;

    static ProfileData builtIn(BuiltInProfile which, const QString& name) {
        ProfileData p;
        p.builtInProfile = which;
        p.origin = ProfileOrigin::BuiltIn;
        p.type = ProfileType::Display;
        p.colorSpace = ProfileColorSpace::Rgb;
        p.description = p.originalDescription = name;
        return p;
    }

    ImageLoading::Catalogue catalogue(const QString& rawCacheFolder) {
        ImageLoading::Catalogue c;
        c.defaultRawProfile = [this] { return rawProfile; };
        c.byName = [this](const QString& name) {
            namesAsked.append(name);
            return builtIn(name == "Display P3" ? BuiltInProfile::DisplayP3 : BuiltInProfile::SRgb, name);
        };
        c.fromEmbedded = [this](const QByteArray& icc, const QString& name) {
            embeddedAsked.append(icc);
            embeddedNames.append(name);
            ProfileData p;
            p.builtInProfile = BuiltInProfile::File;
            p.origin = ProfileOrigin::Embedded;
            p.colorSpace = ProfileColorSpace::Rgb;
            p.path = "/cache/profiles/embedded.icc";
            p.description = name;
            return p;
        };
        c.noProfileText = "No Profile";
        c.rawCacheFolder = rawCacheFolder;
        return c;
    }
};

class ImageLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        rawCache = dir.filePath("cache/images/raw_cache/");
        adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    }
    QImage load(const QString& path, bool& isRaw, ProfileData& profile) {
        return ImageLoading::load(path, isRaw, profile, fake.catalogue(rawCache));
    }
    QTemporaryDir dir;
    QString rawCache;
    QByteArray adobe;
    FakeCatalogue fake;
    const QImage gradient = ImageFixtures::gradient(32, 16);
};

TEST_F(ImageLoadingTest, UntaggedFilesGetTheNoneProfileNamedNoProfile) {
    const QString png = dir.filePath("plain.png");
    const QString jpeg = dir.filePath("plain.jpg");
    const QString tiff = dir.filePath("plain.tiff");
    ASSERT_TRUE(gradient.save(png));
    ASSERT_TRUE(gradient.save(jpeg));
    ASSERT_TRUE(ImageFixtures::writeTiff(tiff, gradient, 8, {}));
    for (const QString& path : {png, jpeg, tiff}) {
        bool isRaw = true;
        ProfileData profile = FakeCatalogue::builtIn(BuiltInProfile::SRgb, "stale");
        const QImage image = load(path, isRaw, profile);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_FALSE(isRaw);
        ProfileData expected;
        expected.description = "No Profile";
        EXPECT_TRUE(profile == expected) << profile.description.toStdString();
    }
    EXPECT_TRUE(fake.namesAsked.isEmpty());
    EXPECT_TRUE(fake.embeddedAsked.isEmpty());
}

TEST_F(ImageLoadingTest, EmbeddedProfilesGoToTheCatalogueWithTheirBytes) {
    QImage tagged = gradient;
    tagged.setColorSpace(QColorSpace::fromIccProfile(adobe));
    const QString png = dir.filePath("tagged.png");
    const QString tiff = dir.filePath("tagged.TIF");
    const QString heic = dir.filePath("tagged.heic");
    ASSERT_TRUE(tagged.save(png));
    ASSERT_TRUE(ImageFixtures::writeTiff(tiff, gradient, 16, adobe));
    ASSERT_TRUE(ImageServices::saveImageAsHEIC(gradient, heic, ImageFixtures::adobeProfilePath()));
    for (const QString& path : {png, tiff, heic}) {
        bool isRaw = true;
        ProfileData profile;
        ASSERT_FALSE(load(path, isRaw, profile).isNull()) << path.toStdString();
        EXPECT_EQ(profile.origin, ProfileOrigin::Embedded);
        ASSERT_FALSE(fake.embeddedAsked.isEmpty());
        EXPECT_EQ(fake.embeddedAsked.last(), adobe) << path.toStdString();
        EXPECT_EQ(profile.description, QColorSpace::fromIccProfile(adobe).description());
    }
}

// Only a HEIC file that carries no profile is taken as Display P3.
TEST_F(ImageLoadingTest, UntaggedHeicIsDisplayP3) {
    const QString heic = dir.filePath("plain.heic");
    ASSERT_TRUE(ImageServices::saveImageAsHEIC(gradient, heic, QString()));
    bool isRaw = true;
    ProfileData profile;
    const QImage image = load(heic, isRaw, profile);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_FALSE(isRaw);
    EXPECT_EQ(fake.namesAsked, QStringList{"Display P3"});
    EXPECT_EQ(profile.builtInProfile, BuiltInProfile::DisplayP3);
}

TEST_F(ImageLoadingTest, FailedReadsLeaveTheProfileAsPassed) {
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    const ProfileData passed = FakeCatalogue::builtIn(BuiltInProfile::Rec2020, "Rec. 2020");
    for (const QString& path : {junk.fileName(), dir.filePath("missing.tif"), dir.filePath("missing.heic")}) {
        bool isRaw = true;
        ProfileData profile = passed;
        EXPECT_TRUE(load(path, isRaw, profile).isNull());
        EXPECT_FALSE(isRaw);
        EXPECT_TRUE(profile == passed);
    }
}

struct RawCase {
    const char* description;
    BuiltInProfile builtIn;
    int r, g, b; // the colour patch as developed (see RawDevelopmentTest for the oracle)
};

// The working space is chosen by the description of the settings' RAW profile, and the image always carries
// that profile, also when the description names no space LibRaw knows (then Wide Gamut RGB is developed).
TEST_F(ImageLoadingTest, RawFilesAreDevelopedIntoTheSettingsSpace) {
    const QString dng = dir.filePath("Shot.DNG");
    ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, 96, 64, 0.18, {0.5, 0.2, 0.1}));
    const RawCase cases[] = {
        {"Display P3", BuiltInProfile::DisplayP3, 178, 126, 95},
        {"sRGB", BuiltInProfile::SRgb, 188, 124, 89},
        {"Custom Working Space", BuiltInProfile::File, 164, 129, 94},
        {"", BuiltInProfile::File, 141, 112, 78},
    };
    const QString workingFile =
        rawCache + QCryptographicHash::hash(dng.toUtf8(), QCryptographicHash::Md5).toHex() + ".tiff";
    EXPECT_EQ(ImageLoading::rawWorkingFilePath(rawCache, dng), workingFile);
    for (const RawCase& c : cases) {
        fake.rawProfile = FakeCatalogue::builtIn(c.builtIn, c.description);
        if (c.builtIn == BuiltInProfile::File) {
            fake.rawProfile.path = "/profiles/custom.icc";
        }
        // A stale working file from an earlier load is never reused.
        QFile stale(workingFile);
        if (stale.open(QIODevice::WriteOnly)) {
            stale.write("stale");
            stale.close();
        }
        bool isRaw = false;
        ProfileData profile;
        const QImage image = load(dng, isRaw, profile);
        ASSERT_FALSE(image.isNull()) << c.description;
        EXPECT_TRUE(isRaw);
        EXPECT_TRUE(profile == fake.rawProfile) << c.description;
        EXPECT_FALSE(image.colorSpace().isValid()) << c.description;
        const QRgb colour = image.pixel(80, 32);
        EXPECT_NEAR(qRed(colour), c.r, 2) << c.description;
        EXPECT_NEAR(qGreen(colour), c.g, 2) << c.description;
        EXPECT_NEAR(qBlue(colour), c.b, 2) << c.description;
        // Read back and gone: the stale file was replaced by the development, which nothing reads again.
        EXPECT_FALSE(QFileInfo::exists(workingFile)) << c.description;
    }
}

TEST_F(ImageLoadingTest, MissingRawFileFailsButReportsRawAndTheSettingsProfile) {
    fake.rawProfile = FakeCatalogue::builtIn(BuiltInProfile::ProPhotoRgb, "ProPhoto RGB");
    bool isRaw = false;
    ProfileData profile;
    EXPECT_TRUE(load(dir.filePath("gone.nef"), isRaw, profile).isNull());
    EXPECT_TRUE(isRaw);
    EXPECT_TRUE(profile == fake.rawProfile);
    EXPECT_TRUE(QFileInfo(rawCache).isDir());
}

} // namespace
