// The export's conversion made once and run band by band gives the bytes the colour road gives the whole image:
// the RGB road of colorMatch for an RGB target, the CMYK road for a press profile, for every intent.
#include "ExportConversion.h"
#include "ColorServicesWrapper.h"
#include "DisplayData.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ExportConversionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->colorServicesWrapper) {
            Global::shared()->initialize();
        }
    }
    static ProfileData named(const char* name) { return Global::shared()->profileService->getProfileByName(name); }
    static ProfileData file(const QString& path) {
        return ProfileService::createProfileData(path, ProfileOrigin::FilePath);
    }

    // The conversion of the whole image in bands of `band` rows into 32-bit pixels or inks.
    static std::vector<uchar> inBands(const ExportConversion& conversion, const QImage& image, int band) {
        std::vector<uchar> out(size_t(image.width()) * size_t(image.height()) * 4);
        const qsizetype stride = qsizetype(image.width()) * 4;
        for (int first = 0; first < image.height(); first += band) {
            const int rows = qMin(band, image.height() - first);
            if (!conversion.convert(image.constScanLine(first), image.bytesPerLine(), out.data() + first * stride,
                                    stride, rows)) {
                return {};
            }
        }
        return out;
    }
};

// Red, green and blue of each pixel (the road leaves the fourth byte of its result unset).
std::vector<uchar> rgbOf(const QImage& image) {
    std::vector<uchar> rgb;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            rgb.insert(rgb.end(), {uchar(qRed(p)), uchar(qGreen(p)), uchar(qBlue(p))});
        }
    }
    return rgb;
}

std::vector<uchar> rgbOf(const std::vector<uchar>& pixels, int count) {
    return rgbOf(QImage(pixels.data(), count, 1, QImage::Format_RGB32));
}

} // namespace

TEST_F(ExportConversionTest, BandsGiveTheBytesOfTheColourRoadsWholeImage) {
    // Large enough for the engine's precalculated transforms, as every photograph is.
    const QImage colour = ImageFixtures::gradient(96, 64);
    const QImage gray = colour.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
    const ProfileData press = file(ImageFixtures::cmykProfilePath());
    const struct {
        const char* name;
        ProfileData source;
        const QImage& image;
        ProfileData target;
    } cases[] = {
        {"sRGB to Adobe RGB", named("sRGB"), colour, named("Adobe RGB (1998)")},
        {"Adobe RGB file to sRGB", file(ImageFixtures::adobeProfilePath()), colour, named("sRGB")},
        {"no profile (sRGB) to ProPhoto", ProfileData(), colour, named("ProPhoto RGB")},
        {"sRGB to the press", named("sRGB"), colour, press},
        {"gray to the press", file(ImageFixtures::grayProfilePath()), gray, press},
        {"gray to Adobe RGB", file(ImageFixtures::grayProfilePath()), gray, named("Adobe RGB (1998)")},
        {"sRGB to no profile", named("sRGB"), colour, ProfileData()},
        {"gray to no profile", file(ImageFixtures::grayProfilePath()), gray, ProfileData()},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const auto intent = RenderingIntent(i);
            SCOPED_TRACE(std::string(c.name) + ", intent " + renderingIntentName(intent).toStdString());
            const std::unique_ptr<ExportConversion> conversion =
                ExportConversion::prepare(c.source, c.target, intent, c.image.width(), c.image.height());
            ASSERT_TRUE(conversion);
            const int pixels = c.image.width() * c.image.height();
            if (conversion->space() == ProfileColorSpace::Cmyk) {
                const std::unique_ptr<tCM_ColorImageIF> inks =
                    ExportConversion::toCmyk(c.image, c.source, c.target, intent);
                ASSERT_TRUE(inks);
                std::vector<uchar> road;
                for (int y = 0; y < c.image.height(); ++y) {
                    const auto* row = static_cast<const uchar*>(inks->data(y));
                    road.insert(road.end(), row, row + c.image.width() * 4);
                }
                for (int band : {1, 7, c.image.height()}) {
                    EXPECT_EQ(inBands(*conversion, c.image, band), road) << "bands of " << band;
                }
            } else {
                QImage road = c.image;
                ASSERT_TRUE(Global::shared()->colorServicesWrapper->colorMatch(
                    road, nullptr, c.source, c.target, intent, false, false, DisplayData(), false, 0, nullptr, nullptr,
                    nullptr, nullptr));
                for (int band : {1, 7, c.image.height()}) {
                    const std::vector<uchar> ours = inBands(*conversion, c.image, band);
                    ASSERT_FALSE(ours.empty());
                    EXPECT_EQ(rgbOf(ours, pixels), rgbOf(road)) << "bands of " << band;
                }
            }
        }
    }
}

// A gray or L*a*b* target has no export writer; a profile that cannot be read leaves the conversion to the road,
// which reports it.
TEST_F(ExportConversionTest, WhatTheBandsCannotDoIsLeftToTheRoad) {
    ProfileData gone = file(ImageFixtures::adobeProfilePath());
    gone.path = QStringLiteral("/nonexistent/profile.icc");
    EXPECT_FALSE(ExportConversion::prepare(named("sRGB"), file(ImageFixtures::grayProfilePath()),
                                           RenderingIntent::Perceptual, 64, 64));
    ProfileData lab;
    lab.builtInProfile = BuiltInProfile::Lab;
    EXPECT_FALSE(ExportConversion::prepare(named("sRGB"), lab, RenderingIntent::Perceptual, 64, 64));
    EXPECT_FALSE(ExportConversion::prepare(named("sRGB"), gone, RenderingIntent::Perceptual, 64, 64));
    EXPECT_FALSE(ExportConversion::prepare(gone, named("sRGB"), RenderingIntent::Perceptual, 64, 64));
    EXPECT_FALSE(
        ExportConversion::prepare(named("sRGB"), named("Adobe RGB (1998)"), RenderingIntent::Perceptual, 0, 64));
}
