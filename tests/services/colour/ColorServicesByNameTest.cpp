#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "ProfileService.h"
#include "tCM_ColorProfileIF.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Lab = tCM_ColorimetryIF::LabColor;
using xyY = tCM_ColorimetryIF::xyYColor;

// No display has this number, so the road falls back to sRGB.
constexpr long cNoSuchDisplay = 99;

constexpr auto channelDistance = &ImageFixtures::channelDistance;
constexpr auto solid = &ImageFixtures::solid;

int largestDistance(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, channelDistance(a.pixel(x, y), b.pixel(x, y)));
    return largest;
}

class ColorMatchByName : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
    }
    static bool byName(QImage& image, const QString& source, const QString& target, const QString& intent,
                       bool toDisplay, bool gamutWarning = false, unsigned int colour = 0xffff0000u,
                       QImage* simulated = nullptr) {
        return ColorServices::colorMatch(image, simulated, source, target, intent, false, toDisplay, cNoSuchDisplay,
                                         gamutWarning, colour, nullptr, nullptr, nullptr, nullptr);
    }
    const QString cmyk = ImageFixtures::cmykProfilePath();
};

TEST_F(ColorMatchByName, BothNamesEmptyDoesNothing) {
    QImage image = ImageFixtures::gradient(6, 3);
    const QImage before = image;
    Lab lab{7, 7, 7};
    xyY chroma{7, 7, 7};
    LogCapture log;
    EXPECT_TRUE(ColorServices::colorMatch(image, nullptr, QString(), QString(), "Perceptual", true, true, 0, true,
                                          0xffff0000u, &lab, &lab, &chroma, &chroma));
    EXPECT_EQ(image.constBits(), before.constBits());
    EXPECT_EQ(lab.L, 7);
    EXPECT_EQ(chroma.x, 7);
    EXPECT_TRUE(log.messages(QtDebugMsg).isEmpty());
}

TEST_F(ColorMatchByName, EmptySourceTakesTheTargetRelativeColorimetric) {
    // Adobe RGB (1998) into itself, relative colorimetric, whatever intent was named: the pixels stay.
    const QImage input = ImageFixtures::gradient(16, 8);
    QImage image = input;
    ASSERT_TRUE(byName(image, QString(), "Adobe RGB (1998)", "Perceptual", false));
    QImage explicitRoad = input;
    ASSERT_TRUE(byName(explicitRoad, "Adobe RGB (1998)", "Adobe RGB (1998)", "Relative Colorimetric", false));
    EXPECT_EQ(image, explicitRoad);
    EXPECT_LE(largestDistance(image, input), 1);
}

TEST_F(ColorMatchByName, DisplayFallsBackToSrgbWithItsDebugLines) {
    LogCapture log;
    QImage image = ImageFixtures::gradient(8, 8);
    QImage reference = image;
    ASSERT_TRUE(byName(image, "Adobe RGB (1998)", QString(), "Perceptual", true));
    const QStringList lines = log.messages(QtDebugMsg);
    EXPECT_TRUE(lines.contains("Getting Display Profile for Monitor ID: 99")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Default Display Profile Applied: sRGB")) << lines.join('\n').toStdString();
    // The same road taken with records, to the default display (sRGB): the same plan, the same pixels.
    ProfileData adobe;
    adobe.builtInProfile = BuiltInProfile::AdobeRgb1998;
    ASSERT_TRUE(ColorServicesV2::colorMatch(reference, nullptr, adobe, ProfileData(), RenderingIntent::Perceptual,
                                            false, true, DisplayData(), false, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(image, reference);
}

TEST_F(ColorMatchByName, ProofThroughCmykAgreesWithTransicc) {
    // sRGB -> default_cmyk.icc (perceptual) -> sRGB (relative colorimetric):
    //   echo "R G B" | transicc -n -t0 -i sRGB.icc -o default_cmyk.icc | transicc -n -t1 -i default_cmyk.icc -o
    //   sRGB.icc
    const struct {
        QRgb in;
        QRgb expected;
        bool marked;
    } cases[] = {
        {qRgb(0, 255, 0), qRgb(103, 189, 81), true},
        {qRgb(128, 128, 128), qRgb(130, 128, 128), false},
    };
    const unsigned int warning = 0xff00ffffu;
    for (const auto& c : cases) {
        QImage image = solid(2, 2, c.in);
        QImage simulated;
        ASSERT_TRUE(byName(image, "sRGB", cmyk, "Perceptual", true, false, warning, &simulated));
        EXPECT_LE(channelDistance(image.pixel(1, 1), c.expected), 3)
            << std::hex << image.pixel(1, 1) << " expected " << c.expected;
        // The simulated image is the CMYK one before the display step, not the shown pixels.
        EXPECT_EQ(simulated.size(), QSize(2, 2));
        EXPECT_GT(channelDistance(simulated.pixel(0, 0), image.pixel(0, 0)), 10);

        QImage warned = solid(2, 2, c.in);
        ASSERT_TRUE(byName(warned, "sRGB", cmyk, "Relative Colorimetric", true, true, warning));
        EXPECT_EQ(warned.pixel(0, 0) == warning, c.marked) << std::hex << c.in;
    }
}

TEST_F(ColorMatchByName, OutputsDescribeTheTopLeftPixel) {
    // sRGB red, L* 54.29 a* 80.80 b* 69.89 (D50,
    // `echo "255 0 0" | transicc -n -t1 -i /usr/share/color/icc/sRGB.icc -o *Lab`); in Adobe RGB (1998) with
    // relative colorimetric it keeps its colour.
    QImage image = solid(3, 3, qRgb(0, 0, 255));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    Lab sourceLab{}, targetLab{};
    xyY sourceXyY{}, targetXyY{};
    ASSERT_TRUE(ColorServices::colorMatch(image, nullptr, "sRGB", "Adobe RGB (1998)", "Relative Colorimetric", false,
                                          false, 0, false, 0, &sourceLab, &targetLab, &sourceXyY, &targetXyY));
    for (const Lab& lab : {sourceLab, targetLab}) {
        EXPECT_NEAR(lab.L, 54.29, 0.5);
        EXPECT_NEAR(lab.a, 80.80, 0.8);
        EXPECT_NEAR(lab.b, 69.89, 0.8);
    }
    EXPECT_NEAR(sourceXyY.x, targetXyY.x, 0.003);
    EXPECT_NEAR(sourceXyY.y, targetXyY.y, 0.003);
    EXPECT_GT(sourceXyY.x, 0.6);

    // The source chromaticity is only read together with the source L*a*b*.
    xyY untouched{7, 7, 7};
    QImage again = solid(1, 1, qRgb(255, 0, 0));
    ASSERT_TRUE(ColorServices::colorMatch(again, nullptr, "sRGB", QString(), "Perceptual", false, false, 0, false, 0,
                                          nullptr, nullptr, &untouched, nullptr));
    EXPECT_EQ(untouched.x, 7);
}

TEST_F(ColorMatchByName, FailingConversionGivesNoImage) {
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.icc");
    ASSERT_TRUE(ImageFixtures::writeBytes(broken, QByteArray(300, 'x')));
    const struct {
        QString source, target;
    } cases[] = {
        {"/no/such/dir/gone.icc", "sRGB"}, {"sRGB", "/no/such/dir/gone.icc"},    {"sRGB", broken},
        {"adobe rgb", QString()},          {QString(), "/no/such/dir/gone.icc"},
    };
    for (const auto& c : cases) {
        QImage image = ImageFixtures::gradient(4, 4);
        QImage simulated;
        EXPECT_FALSE(ColorServices::colorMatch(image, &simulated, c.source, c.target, "Perceptual", false, true,
                                               cNoSuchDisplay, true, 0xffff0000u, nullptr, nullptr, nullptr, nullptr))
            << c.source.toStdString() << " " << c.target.toStdString();
        EXPECT_TRUE(image.isNull());
    }
    QImage empty;
    EXPECT_FALSE(byName(empty, "sRGB", "Adobe RGB (1998)", "Perceptual", true));
}

TEST(GamutWarningMapByName, MarksEdgePixelsThatMovedFarOnly) {
    // Source pixels in the source profile against the same colours already converted to the target profile.
    // Adobe RGB green is far outside sRGB (ΔE76 ≈ 40 to sRGB green); equal profiles move nothing.
    const struct {
        const char* sourceName;
        const char* targetName;
        QRgb source, target;
        bool marked;
    } cases[] = {
        {"Adobe RGB (1998)", "sRGB", qRgb(0, 255, 0), qRgb(0, 255, 0), true},
        {"Adobe RGB (1998)", "sRGB", qRgb(128, 128, 128), qRgb(128, 128, 128), false},
        {"sRGB", "sRGB", qRgb(0, 255, 0), qRgb(0, 255, 0), false},
        // Below the threshold of 20: sRGB green against a slightly darker green at full scale.
        {"sRGB", "sRGB", qRgb(0, 255, 0), qRgb(0, 235, 0), false},
        // Far apart, but no target channel at 0 or full scale.
        {"sRGB", "sRGB", qRgb(0, 255, 0), qRgb(120, 120, 120), false},
    };
    for (const auto& c : cases) {
        const QImage source = solid(3, 2, c.source);
        QImage target = solid(3, 2, c.target);
        const QImage map =
            ColorServices::createGamutWarningMap(source, target, c.sourceName, c.targetName, "Relative Colorimetric");
        ASSERT_FALSE(map.isNull()) << c.sourceName;
        EXPECT_EQ(map.size(), source.size());
        EXPECT_EQ(map.pixelIndex(2, 1) == 1, c.marked) << c.sourceName << " " << std::hex << c.source;
    }
}

TEST(GamutWarningMapByName, NullWhenItCannotBeMade) {
    const QImage source = solid(2, 2, qRgb(0, 255, 0));
    QImage target = solid(2, 2, qRgb(0, 255, 0));
    QImage smaller = solid(1, 2, qRgb(0, 255, 0));
    EXPECT_TRUE(ColorServices::createGamutWarningMap(source, target, "", "sRGB", "Perceptual").isNull());
    EXPECT_TRUE(ColorServices::createGamutWarningMap(source, target, "sRGB", "/no/such.icc", "Perceptual").isNull());
    EXPECT_TRUE(ColorServices::createGamutWarningMap(source, smaller, "sRGB", "sRGB", "Perceptual").isNull());
    // A CMYK target profile cannot read a 32-bit RGB image.
    EXPECT_TRUE(
        ColorServices::createGamutWarningMap(source, target, "sRGB", ImageFixtures::cmykProfilePath(), "Perceptual")
            .isNull());
}

TEST(GamutWarningMapByName, LogsTheTimeOfEachStep) {
    LogCapture log;
    QImage target = solid(2, 2, qRgb(0, 255, 0));
    ASSERT_FALSE(ColorServices::createGamutWarningMap(solid(2, 2, qRgb(0, 255, 0)), target, "Adobe RGB (1998)", "sRGB",
                                                      "Perceptual")
                     .isNull());
    const QStringList lines = log.messages(QtDebugMsg).filter(QRegularExpression("^Elapsed: \\d+ ms$"));
    EXPECT_EQ(lines.size(), 3) << log.all().toStdString();
}

TEST(ProfileDescription, DescriptionElseNothing) {
    std::unique_ptr<tCM_ColorProfileIF> srgb(ColorServices::createProfile("sRGB"));
    ASSERT_TRUE(srgb);
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {"sRGB", srgb->description()},
        // iccdump -v 3 /usr/share/color/icc/ghostscript/default_cmyk.icc (the desc tag)
        {ImageFixtures::cmykProfilePath(), "Artifex CMYK SWOP Profile"},
        {"/no/such/profile.icc", QString()},
        {"", QString()},
    };
    EXPECT_FALSE(srgb->description().isEmpty());
    for (const auto& c : cases)
        EXPECT_EQ(ColorServices::getProfileDesc(c.name), c.expected) << c.name.toStdString();
}

} // namespace
