// What the services take for an ICC profile: the engine's rule, whoever asks. A damaged profile is neither read
// for embedding, nor described, nor written into the profile cache.

#include "IccFile.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "tCM_ColorProfileIF.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString damaged(const char* name) {
    return QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/broken/") + QLatin1String(name);
}

TEST(IccFile, EveryCallerTakesWhatTheEngineReads) {
    if (!Global::shared()->profileService)
        Global::shared()->initialize();
    const ProfileService& catalogue = *Global::shared()->profileService;
    const struct {
        QString path;
        const char* space; // empty: no ICC profile
    } cases[] = {
        {ImageFixtures::srgbProfilePath(), "RGB "},
        {ImageFixtures::grayProfilePath(), "GRAY"},
        {ImageFixtures::cmykProfilePath(), "CMYK"},
        // Damaged copies of an RGB profile: an oversized size field, a cut file, tag tables that do not fit.
        {damaged("size-field-too-large.icc"), ""},
        {damaged("truncated.icc"), ""},
        {damaged("tag-count-101.icc"), ""},
        {damaged("tag-offset-wraps.icc"), ""},
        {damaged("tag-past-end.icc"), ""},
        {damaged("no-acsp.icc"), ""},
        {damaged("short-header.icc"), ""},
    };
    const QDir cache(MiscServices::vistrelLocation(VT_Profiles));
    for (const auto& c : cases) {
        const QByteArray bytes = ImageFixtures::fileBytes(c.path);
        ASSERT_FALSE(bytes.isEmpty()) << c.path.toStdString();
        const bool profile = *c.space != '\0';
        EXPECT_EQ(IccFile::looksLikeIcc(bytes), profile) << c.path.toStdString();
        EXPECT_EQ(IccFile::dataColorSpace(bytes), QByteArray(c.space)) << c.path.toStdString();
        EXPECT_EQ(IccFile::read(c.path), profile ? bytes : QByteArray()) << c.path.toStdString();
        // The engine reads every one the services take.
        std::unique_ptr<tCM_ColorProfileIF> parsed(tCM_ColorProfileIF::createProfile(bytes));
        EXPECT_EQ(parsed != nullptr, profile) << c.path.toStdString();
        if (profile)
            continue;
        // Embedded in an image, the bytes give the none record under the image's own name, and no cache file.
        const QStringList before = cache.entryList(QDir::Files);
        const ProfileData record = catalogue.createProfileFromEmbeddedData(bytes, QStringLiteral("Embedded"));
        EXPECT_EQ(record.builtInProfile, BuiltInProfile::None) << c.path.toStdString();
        EXPECT_EQ(record.description, QStringLiteral("Embedded")) << c.path.toStdString();
        EXPECT_EQ(cache.entryList(QDir::Files), before) << c.path.toStdString();
    }
}

TEST(IccFile, ColorantsOfAnRgbProfileOnly) {
    // iccdump -v 3 /usr/share/color/icc/sRGB.icc: rXYZ 0.43585205, 0.22238159, 0.01391602 (D50-adapted).
    double m[3][3] = {};
    ASSERT_TRUE(IccFile::colorants(ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath()), m));
    EXPECT_NEAR(m[0][0], 0.43585205, 1e-8);
    EXPECT_NEAR(m[1][0], 0.22238159, 1e-8);
    EXPECT_NEAR(m[2][0], 0.01391602, 1e-8);
    EXPECT_FALSE(IccFile::colorants(ImageFixtures::fileBytes(ImageFixtures::cmykProfilePath()), m));
    EXPECT_FALSE(IccFile::colorants(ImageFixtures::fileBytes(damaged("tag-past-end.icc")), m));
}

} // namespace
