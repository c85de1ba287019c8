#include "ImageServicesWrapper.h"
#include "AppConfig.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SettingsService.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The wrapper on the registry's real services: catalogue, settings and the data tree.
class ImageServicesWrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->settingsService || !Global::shared()->imageServicesWrapper) {
            Global::shared()->initialize();
        }
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        settings = Global::shared()->settingsService;
        catalogue = Global::shared()->profileService;
        wrapper = Global::shared()->imageServicesWrapper;
        previousRaw = settings->defaultRawColorSpace();
    }
    void TearDown() override { settings->setDefaultRawColorSpace(previousRaw); }

    QTemporaryDir dir;
    SettingsService* settings = nullptr;
    ProfileService* catalogue = nullptr;
    ImageServicesWrapper* wrapper = nullptr;
    ProfileData previousRaw;
    const QImage gradient = ImageFixtures::gradient(32, 16);
};

TEST_F(ImageServicesWrapperTest, UntaggedPngIsNoProfileInTheInterfaceLanguage) {
    const QString png = dir.filePath("plain.png");
    ASSERT_TRUE(gradient.save(png));
    bool isRaw = true;
    ProfileData profile;
    ASSERT_FALSE(wrapper->loadImage(png, isRaw, profile).isNull());
    EXPECT_FALSE(isRaw);
    EXPECT_EQ(profile.builtInProfile, BuiltInProfile::None);
    EXPECT_EQ(profile.description, QString("No Profile"));
    EXPECT_EQ(profile.description, AppConfig::shared()->strings.misc.noProfile);
}

TEST_F(ImageServicesWrapperTest, RawIsDevelopedIntoTheSettingsRawSpace) {
    const ProfileData p3 = catalogue->getProfileByName("Display P3");
    ASSERT_EQ(p3.builtInProfile, BuiltInProfile::DisplayP3);
    settings->setDefaultRawColorSpace(p3);
    const QString dng = dir.filePath("Shot.DNG");
    ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, 96, 64, 0.18, {0.5, 0.2, 0.1}));
    bool isRaw = false;
    ProfileData profile;
    const QImage image = wrapper->loadImage(dng, isRaw, profile);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(isRaw);
    EXPECT_TRUE(profile == p3);
    const QRgb colour = image.pixel(80, 32);
    EXPECT_NEAR(qRed(colour), 178, 2);
    EXPECT_NEAR(qGreen(colour), 126, 2);
    EXPECT_NEAR(qBlue(colour), 95, 2);
    const QString workingFile = MiscServices::vistrelLocation(VT_Images) + "raw_cache/" +
                                QCryptographicHash::hash(dng.toUtf8(), QCryptographicHash::Md5).toHex() + ".tiff";
    EXPECT_TRUE(QFileInfo(workingFile).isFile());
}

// With a built-in profile the TIFF's profile tag holds the bytes of the catalogue's cached profile file.
TEST_F(ImageServicesWrapperTest, BuiltInProfilesAreEmbeddedFromTheProfileCache) {
    const ProfileData adobe = catalogue->getProfileByName("Adobe RGB (1998)");
    const QString cached = catalogue->resolveProfileToPath(adobe);
    ASSERT_FALSE(cached.isEmpty());
    const QString tiff = dir.filePath("out/export.tiff");
    ASSERT_TRUE(wrapper->saveImage(gradient, tiff, "Tiff", adobe));
    EXPECT_EQ(ImageFixtures::readTiff16(tiff).icc, ImageFixtures::fileBytes(cached));

    // A PNG written with a profile reads back with the same profile bytes.
    const QString png = dir.filePath("out/export.png");
    ASSERT_TRUE(wrapper->saveImage(gradient, png, "png", adobe));
    bool isRaw = true;
    ProfileData profile;
    ASSERT_FALSE(wrapper->loadImage(png, isRaw, profile).isNull());
    EXPECT_EQ(catalogue->getIccDataForProfile(profile), ImageFixtures::fileBytes(cached));
}

TEST_F(ImageServicesWrapperTest, UntaggedHeicIsTheCataloguesDisplayP3) {
    const QString heic = dir.filePath("plain.heic");
    ASSERT_TRUE(wrapper->saveImage(gradient, heic, "heic", ProfileData()));
    bool isRaw = true;
    ProfileData profile;
    ASSERT_FALSE(wrapper->loadImage(heic, isRaw, profile).isNull());
    EXPECT_TRUE(profile == catalogue->getProfileByName("Display P3"));
}

} // namespace
