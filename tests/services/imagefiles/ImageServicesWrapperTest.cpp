#include "ImageServicesWrapper.h"
#include "AppConfig.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "writing/IccEmbedding.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtEndian>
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

// A profile without a name of its own (Qt makes one of a PNG's gAMA and cHRM chunks, as ImageMagick writes a 16-bit
// PNG; a profile may come without a description) is shown by what it is made of, never by its cache file's digest.
TEST_F(ImageServicesWrapperTest, ProfilesWithoutANameAreNamedByWhatTheyAreMadeOf) {
    const auto be32 = [](std::initializer_list<quint32> values) {
        QByteArray data;
        for (quint32 v : values) {
            char bytes[4];
            qToBigEndian(v, bytes);
            data.append(bytes, 4);
        }
        return data;
    };
    // A PNG of Qt's with chunks put right after its header; a TIFF embedding a profile Qt made, which has no
    // description.
    const auto png = [&](const QString& name, const QList<QPair<const char*, QByteArray>>& chunks) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && gradient.save(&buffer, "PNG"));
        QByteArray inserted;
        for (const auto& [type, data] : chunks)
            inserted += IccEmbedding::pngChunkBytes(type, data.constData(), data.size());
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ImageFixtures::writeBytes(path, bytes.left(33) + inserted + bytes.mid(33)));
        return path;
    };
    const auto tiff = [&](const QString& name, const QByteArray& icc) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ImageFixtures::writeTiff(path, gradient, 8, icc));
        return path;
    };
    const QByteArray gamma22 = be32({45455});
    const QByteArray srgbChromaticities = be32({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000});
    const QByteArray wideChromaticities = be32({34570, 35850, 73470, 26530, 11520, 82640, 15660, 1770});
    const QColorSpace unnamed(QPointF(0.3457, 0.3585), QPointF(0.64, 0.33), QPointF(0.30, 0.60), QPointF(0.15, 0.06),
                              QColorSpace::TransferFunction::Gamma, 1.8f);
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {png("gama-chrm.png", {{"gAMA", gamma22}, {"cHRM", srgbChromaticities}}), "sRGB primaries, gamma 2.2"},
        {png("gama.png", {{"gAMA", gamma22}}), "sRGB primaries, gamma 2.2"},
        {png("linear-wide.png", {{"gAMA", be32({100000})}, {"cHRM", wideChromaticities}}), "Custom RGB, linear"},
        {tiff("no-description.tif", unnamed.iccProfile()), "Custom RGB, gamma 1.8"},
    };
    for (const auto& c : cases) {
        bool isRaw = false;
        ProfileData profile;
        ASSERT_FALSE(wrapper->loadImage(c.path, isRaw, profile).isNull()) << c.path.toStdString();
        EXPECT_EQ(profile.builtInProfile, BuiltInProfile::File) << c.path.toStdString();
        EXPECT_EQ(profile.origin, ProfileOrigin::Embedded) << c.path.toStdString();
        EXPECT_EQ(profile.description.toStdString(), c.expected.toStdString()) << c.path.toStdString();
    }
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
    EXPECT_FALSE(QFileInfo::exists(workingFile)) << "developed, read back and gone";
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
