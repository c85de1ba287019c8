// Worked examples of the conversion road that any faster road must keep: which steps run for which records, the
// white point each step converts to, and what a camera-profile source is given. Each expectation is the road
// written out with the engine's own steps (ColorServicesV2::runSingleTransform), one step at a time.

#include "ColorServicesV2.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ProfileService.h"
#include "ProofRoadFixture.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using Profile = std::unique_ptr<CS>;
using V2 = ColorServicesV2;
constexpr auto Relative = RenderingIntent::RelativeColorimetric;

const char* const cFogra39 = VD_SOURCE_DIR "/tests/engine/data/fogra39.icc";

ProfileData builtIn(BuiltInProfile which, const QString& description = QString()) {
    ProfileData p;
    p.builtInProfile = which;
    p.type = ProfileType::Display;
    p.colorSpace = ProfileColorSpace::Rgb;
    p.description = description;
    return p;
}

ProfileData fileRecord(const QString& path, BuiltInProfile which = BuiltInProfile::File) {
    ProfileData p;
    p.builtInProfile = which;
    p.type = ProfileType::Printer;
    p.path = path;
    return p;
}

class RoadWorkedExamples : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
    }
    static ColorServicesWrapper& colors() { return *Global::shared()->colorServicesWrapper; }
    static CS* displayProfile() {
        return V2::createEngineProfile(Global::shared()->profileService->getProfileForDisplay(DisplayData()));
    }
    static bool road(QImage& image, const ProfileData& source, const ProfileData& target, RenderingIntent intent,
                     bool viaAdobeRgb, bool toDisplay) {
        return colors().colorMatch(image, nullptr, source, target, intent, viaAdobeRgb, toDisplay, DisplayData(), false,
                                   0, nullptr, nullptr, nullptr, nullptr);
    }
    // A 32-bit image of the last step's result, as the road copies it.
    static QImage finish(const tCM_ColorImageIF* last) { return last ? V2::rgb32Copy(*last) : QImage(); }
};

// Every pixel of a within `levels` of b's.
void expectImagesNear(const QImage& a, const QImage& b, int levels, const char* what) {
    ASSERT_FALSE(a.isNull()) << what;
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_LE(ImageFixtures::channelDistance(a.pixel(x, y), b.pixel(x, y)), levels)
                << what << " at " << x << "," << y << ": " << std::hex << a.pixel(x, y) << " vs " << b.pixel(x, y);
}

// Saturated colours that leave Adobe RGB (1998), greys that do not.
QImage widePatch() {
    QImage image(4, 2, QImage::Format_RGB32);
    const QRgb colours[8] = {qRgb(0, 255, 0),     qRgb(0, 0, 255),     qRgb(255, 0, 0),  qRgb(40, 200, 230),
                             qRgb(128, 128, 128), qRgb(255, 255, 255), qRgb(10, 10, 10), qRgb(200, 60, 20)};
    for (int i = 0; i < 8; ++i)
        image.setPixel(i % 4, i / 4, colours[i]);
    return image;
}

TEST_F(RoadWorkedExamples, ViaAdobeRgbStepRunsUnlessTheSourceIsAdobeRgb) {
    // A ProPhoto RGB image proofed to ProPhoto RGB without a display: only an Adobe RGB step in between can change
    // it, by clipping what Adobe RGB cannot hold.
    const ProfileData target = builtIn(BuiltInProfile::ProPhotoRgb);
    const QImage input = widePatch();

    QImage plain = input;
    ASSERT_TRUE(road(plain, builtIn(BuiltInProfile::ProPhotoRgb, "Adobe RGB (1998)"), target, Relative, true, false));
    // Described as Adobe RGB (1998): no Adobe step, the image comes back within a rounding.
    expectImagesNear(plain, input, 1, "no Adobe step");

    QImage viaAdobe = input;
    ASSERT_TRUE(road(viaAdobe, builtIn(BuiltInProfile::ProPhotoRgb, "ProPhoto RGB"), target, Relative, true, false));
    Profile prophoto(V2::createEngineProfile(target));
    Profile adobe(CS::createAdobeRGBProfile());
    Image source(tCM_ColorImageIF::createColorImage(input, CS::cs_RGB));
    Image inAdobe(V2::runSingleTransform(source.get(), *prophoto, *adobe, Relative, true, true, false, 5000));
    Image back(V2::runSingleTransform(inAdobe.get(), *adobe, *prophoto, Relative, true, false, false, 5000));
    expectImagesNear(viaAdobe, finish(back.get()), 1, "Adobe step");
    EXPECT_GT(ImageFixtures::channelDistance(viaAdobe.pixel(0, 0), input.pixel(0, 0)), 10)
        << "ProPhoto green is clipped by the Adobe step";
}

TEST_F(RoadWorkedExamples, AbsoluteKeepsTheTargetsWhiteOtherIntentsForceD50) {
    // FOGRA39's paper is darker and yellower than D50. The target step of an absolute proof converts to that
    // paper; the other intents convert to a copy of the target whose media white is D50.
    const ProfileData source = builtIn(BuiltInProfile::SRgb);
    const ProfileData target = fileRecord(QString::fromLatin1(cFogra39));
    Profile sourceProfile(V2::createEngineProfile(source));
    Profile targetProfile(V2::createEngineProfile(target));
    Profile display(displayProfile());
    ASSERT_TRUE(sourceProfile && targetProfile && display);
    const QImage input = ImageFixtures::gradient(9, 7);
    for (RenderingIntent intent : {RenderingIntent::Perceptual, RenderingIntent::Saturation,
                                   RenderingIntent::AbsoluteColorimetric, RenderingIntent::RelativeColorimetric}) {
        const bool absolute = intent == RenderingIntent::AbsoluteColorimetric;
        QImage proofed = input;
        ASSERT_TRUE(road(proofed, source, target, intent, false, true));
        Image in(tCM_ColorImageIF::createColorImage(input, CS::cs_RGB));
        Image simulated(
            V2::runSingleTransform(in.get(), *sourceProfile, *targetProfile, intent, !absolute, true, false, 5000));
        Image shown(
            V2::runSingleTransform(simulated.get(), *targetProfile, *display, Relative, true, false, false, 5000));
        expectImagesNear(proofed, finish(shown.get()), 1, renderingIntentName(intent).toLatin1().constData());
        const QRgb white = proofed.pixel(8, 6);
        if (absolute)
            EXPECT_LE(qBlue(white), 252) << "the paper's yellow shows on an absolute proof " << std::hex << white;
        else
            EXPECT_GE(qBlue(white), 254) << "white stays white " << std::hex << white;
    }
}

TEST_F(RoadWorkedExamples, BuiltInThirteenIsAFileRecord) {
    const ProfileData source = builtIn(BuiltInProfile::SRgb);
    const QImage input = ImageFixtures::gradient(16, 8);
    QImage asFile = input;
    QImage asThirteen = input;
    ASSERT_TRUE(road(asFile, source, fileRecord(QString::fromLatin1(cFogra39)), Relative, false, true));
    ASSERT_TRUE(
        road(asThirteen, source, fileRecord(QString::fromLatin1(cFogra39), BuiltInProfile(13)), Relative, false, true));
    EXPECT_EQ(asThirteen, asFile);
    // Its path is what counts: without one there is no profile, and the road fails.
    QImage noPath = input;
    EXPECT_FALSE(road(noPath, source, fileRecord(QString(), BuiltInProfile(13)), Relative, false, true));
}

TEST_F(RoadWorkedExamples, CameraProfileSourceGetsFiveThousandKelvin) {
    QTemporaryDir dir;
    const ProfileData source = fileRecord(writeCameraProfile(dir));
    Profile camera(V2::createEngineProfile(source));
    ASSERT_TRUE(camera && camera->isDCP());
    Profile display(displayProfile());
    const ProfileData target = builtIn(BuiltInProfile::SRgb);
    Profile srgb(V2::createEngineProfile(target));
    const QImage input = widePatch();

    // Proofed: the target step takes the camera's temperature and neutral, the display step neither.
    const auto proofAt = [&](double kelvin) {
        Image in(tCM_ColorImageIF::createColorImage(input, CS::cs_RGB));
        Image simulated(V2::runSingleTransform(in.get(), *camera, *srgb, Relative, true, true, true, kelvin));
        Image shown(V2::runSingleTransform(simulated.get(), *srgb, *display, Relative, true, false, false, kelvin));
        return finish(shown.get());
    };
    QImage proofed = input;
    ASSERT_TRUE(road(proofed, source, target, Relative, false, true));
    expectImagesNear(proofed, proofAt(5000), 1, "5000 K");
    const QImage warmer = proofAt(2856);
    int largest = 0;
    for (int x = 0; x < 4; ++x)
        largest = std::max(largest, ImageFixtures::channelDistance(warmer.pixel(x, 0), proofed.pixel(x, 0)));
    EXPECT_GT(largest, 5) << "the temperature changes the result, so the check above means something";

    // Through Adobe RGB: the Adobe step takes the camera's part, the target step starts from Adobe RGB.
    Profile adobe(CS::createAdobeRGBProfile());
    QImage viaAdobe = input;
    ASSERT_TRUE(road(viaAdobe, source, target, Relative, true, false));
    Image in(tCM_ColorImageIF::createColorImage(input, CS::cs_RGB));
    Image inAdobe(V2::runSingleTransform(in.get(), *camera, *adobe, Relative, true, true, true, 5000));
    Image simulated(V2::runSingleTransform(inAdobe.get(), *adobe, *srgb, Relative, true, false, false, 5000));
    expectImagesNear(viaAdobe, finish(simulated.get()), 1, "camera via Adobe RGB");
}

TEST_F(RoadWorkedExamples, CameraProfileOriginalHalfGetsTheSameTemperature) {
    // Without a target the display step is the first from the camera profile: it takes the temperature too, so
    // both halves (and the sample, whose source values are taken at 5000 K) show the camera's colours alike.
    QTemporaryDir dir;
    const ProfileData source = fileRecord(writeCameraProfile(dir));
    Profile camera(V2::createEngineProfile(source));
    Profile display(displayProfile());
    ASSERT_TRUE(camera && display);
    const QImage input = widePatch();
    const auto originalAt = [&](double kelvin) {
        Image in(tCM_ColorImageIF::createColorImage(input, CS::cs_RGB));
        Image shown(V2::runSingleTransform(in.get(), *camera, *display, Relative, true, true, true, kelvin));
        return finish(shown.get());
    };
    QImage original = input;
    ASSERT_TRUE(road(original, source, ProfileData(), Relative, false, true));
    expectImagesNear(original, originalAt(5000), 1, "original half at 5000 K");
}

} // namespace
