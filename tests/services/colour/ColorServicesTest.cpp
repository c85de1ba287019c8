#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ParallelBands.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Lab = tCM_ColorimetryIF::LabColor;
using xyY = tCM_ColorimetryIF::xyYColor;

ProfileData builtIn(BuiltInProfile which) {
    ProfileData p;
    p.builtInProfile = which;
    p.type = ProfileType::Display;
    p.colorSpace = ProfileColorSpace::Rgb;
    return p;
}

ProfileData fileProfile(const QString& path, ProfileType type) {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.type = type;
    p.path = path;
    return p;
}

constexpr auto channelDistance = &ImageFixtures::channelDistance;
constexpr auto solid = &ImageFixtures::solid;

class ColorServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
    }
    ColorServicesWrapper& colors() { return *Global::shared()->colorServicesWrapper; }

    // The conversion road as the previews take it, to the default display (sRGB).
    bool proof(QImage& image, const ProfileData& source, const ProfileData& target, RenderingIntent intent,
               bool gamutWarning = false, unsigned int colour = 0xffff0000u) {
        return colors().colorMatch(image, nullptr, source, target, intent, false, true, DisplayData(), gamutWarning,
                                   colour, nullptr, nullptr, nullptr, nullptr);
    }
    const ProfileData none;
    const ProfileData srgb = builtIn(BuiltInProfile::SRgb);
    const ProfileData adobe = builtIn(BuiltInProfile::AdobeRgb1998);
    const ProfileData cmyk = fileProfile(ImageFixtures::cmykProfilePath(), ProfileType::Printer);
};

TEST(RenderingIntentFromString, NamesMapToTheEngineNumbering) {
    const struct {
        const char* name;
        int engine;
    } cases[] = {
        {"Perceptual", 0},
        {"perceptual", 1},
        {"Saturation", 2},
        {"Saturation and more", 2},
        {"Absolute Colorimetric", 3},
        {"Relative Colorimetric", 1},
        {"", 1},
        {"Absolute", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorServices::getRenderingIntentFromString(QString::fromLatin1(c.name)), c.engine) << c.name;
}

TEST(CreateProfileByName, BuiltInNamesAreExactOthersArePaths) {
    const struct {
        const char* name;
        bool made;
    } cases[] = {
        {"sRGB", true},
        {"Adobe RGB (1998)", true},
        {"Adobe RGB", true},
        {"DCPI-P3", true},
        {"P3D65", true},
        {"Rec. 2020", true},
        {"Lab", true},
        {"XYZ", true},
        {"adobe rgb", false},
        {"", false},
        {"/no/such/profile.icc", false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CS> p(ColorServices::createProfile(QString::fromLatin1(c.name)));
        EXPECT_EQ(p != nullptr, c.made) << c.name;
    }
    std::unique_ptr<CS> file(ColorServices::createProfile(ImageFixtures::cmykProfilePath()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->dataColorSpace(), CS::cs_CMYK);
}

TEST_F(ColorServicesTest, NoneAndNoneLeavesTheImageUntouchedUnlessShown) {
    QImage image = ImageFixtures::gradient(8, 4);
    const QImage before = image;
    Lab lab{7, 7, 7};
    xyY chroma{7, 7, 7};
    EXPECT_TRUE(colors().colorMatch(image, nullptr, none, none, RenderingIntent::Perceptual, false, false,
                                    DisplayData(), true, 0xffff0000u, &lab, nullptr, &chroma, nullptr));
    EXPECT_EQ(image, before);
    EXPECT_EQ(image.constBits(), before.constBits());
    EXPECT_EQ(lab.L, 7);
    EXPECT_EQ(chroma.x, 7);
    // Shown, the pixels are taken as sRGB, as their proof takes them: the same as from the catalogue's sRGB.
    const ProfileData srgb = Global::shared()->profileService->getProfileByName(QStringLiteral("sRGB"));
    QImage asSrgb = before;
    EXPECT_TRUE(colors().colorMatch(image, nullptr, none, none, RenderingIntent::Perceptual, false, true, DisplayData(),
                                    false, 0u, &lab, nullptr, nullptr, nullptr));
    EXPECT_TRUE(colors().colorMatch(asSrgb, nullptr, srgb, none, RenderingIntent::Perceptual, false, true,
                                    DisplayData(), false, 0u, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(image, asSrgb);
    EXPECT_NE(lab.L, 7);
}

TEST_F(ColorServicesTest, TargetNoneConvertsSourceToDisplay) {
    // Adobe RGB red shown on an sRGB display leaves the sRGB gamut: red clips at 255, green and blue at 0.
    QImage image = solid(3, 2, qRgb(255, 0, 0));
    ASSERT_TRUE(proof(image, adobe, none, RenderingIntent::Perceptual, true, 0xff00ff00u));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(qRed(image.pixel(0, 0)), 255);
    EXPECT_EQ(qGreen(image.pixel(0, 0)), 0);
    // No overlay without a target step, even with the warning on.
    EXPECT_NE(image.pixel(1, 1), 0xff00ff00u);

    // Without the display step the pixels are copied unchanged into a new image.
    QImage plain = ImageFixtures::gradient(5, 5);
    const QImage before = plain;
    ASSERT_TRUE(colors().colorMatch(plain, nullptr, srgb, none, RenderingIntent::Perceptual, false, false,
                                    DisplayData(), false, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(plain, before);
}

TEST_F(ColorServicesTest, SourceNoneIsTakenAsSrgb) {
    const QImage gradient = ImageFixtures::gradient(16, 16);
    QImage untagged = gradient;
    QImage tagged = gradient;
    ASSERT_TRUE(proof(untagged, none, adobe, RenderingIntent::RelativeColorimetric));
    ASSERT_TRUE(proof(tagged, srgb, adobe, RenderingIntent::RelativeColorimetric));
    EXPECT_EQ(untagged, tagged);
    // sRGB -> Adobe RGB -> sRGB display, relative colorimetric: within rounding of the input.
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 5)
            EXPECT_LE(channelDistance(tagged.pixel(x, y), gradient.pixel(x, y)), 1) << x << "," << y;
}

TEST_F(ColorServicesTest, OneByOneImageFillsAllFourOutputs) {
    QImage image = solid(1, 1, qRgb(255, 255, 255));
    Lab sourceLab{}, targetLab{};
    xyY sourceXyY{}, targetXyY{};
    ASSERT_TRUE(colors().colorMatch(image, nullptr, srgb, adobe, RenderingIntent::RelativeColorimetric, false, true,
                                    DisplayData(), false, 0, &sourceLab, &targetLab, &sourceXyY, &targetXyY));
    // White in either space is the D50 white: L 100, a = b = 0, chromaticity (0.3457, 0.3585), Y 100.
    for (const Lab& lab : {sourceLab, targetLab}) {
        EXPECT_NEAR(lab.L, 100.0, 0.1);
        EXPECT_NEAR(lab.a, 0.0, 0.2);
        EXPECT_NEAR(lab.b, 0.0, 0.2);
    }
    for (const xyY& c : {sourceXyY, targetXyY}) {
        EXPECT_NEAR(c.x, 0.3457, 0.001);
        EXPECT_NEAR(c.y, 0.3585, 0.001);
        EXPECT_NEAR(c.Y, 100.0, 0.1);
    }

    // With a larger image the outputs describe the top-left pixel: sRGB red, L* 54.29 a* 80.80 b* 69.89 (D50,
    // `echo "255 0 0" | transicc -n -t1 -i /usr/share/color/icc/sRGB.icc -o *Lab`).
    QImage two = solid(4, 4, qRgb(0, 0, 255));
    two.setPixel(0, 0, qRgb(255, 0, 0));
    ASSERT_TRUE(colors().colorMatch(two, nullptr, srgb, none, RenderingIntent::Perceptual, false, true, DisplayData(),
                                    false, 0, &sourceLab, nullptr, nullptr, nullptr));
    EXPECT_NEAR(sourceLab.L, 54.29, 0.3);
    EXPECT_NEAR(sourceLab.a, 80.80, 0.5);
    EXPECT_NEAR(sourceLab.b, 69.89, 0.5);
}

TEST_F(ColorServicesTest, ProofThroughCmykAgreesWithTransicc) {
    // sRGB -> default_cmyk.icc (perceptual) -> sRGB (relative colorimetric):
    //   echo "R G B" | transicc -n -t0 -i sRGB.icc -o default_cmyk.icc | transicc -n -t1 -i default_cmyk.icc -o
    //   sRGB.icc
    const struct {
        QRgb in;
        QRgb expected;
    } cases[] = {
        {qRgb(0, 255, 0), qRgb(103, 189, 81)},
        {qRgb(128, 128, 128), qRgb(130, 128, 128)},
    };
    for (const auto& c : cases) {
        QImage image = solid(2, 2, c.in);
        ASSERT_TRUE(proof(image, srgb, cmyk, RenderingIntent::Perceptual));
        EXPECT_LE(channelDistance(image.pixel(1, 1), c.expected), 3)
            << std::hex << image.pixel(1, 1) << " expected " << c.expected;
    }
}

TEST_F(ColorServicesTest, GamutWarningMarksSaturatedGreenNotGrey) {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 255, 0));
    image.setPixel(1, 0, qRgb(128, 128, 128));
    const unsigned int warning = 0xff00ffffu;
    ASSERT_TRUE(proof(image, srgb, cmyk, RenderingIntent::RelativeColorimetric, true, warning));
    EXPECT_EQ(image.pixel(0, 0), warning);
    EXPECT_NE(image.pixel(1, 0), warning);
}

TEST_F(ColorServicesTest, GamutWarningOfALargeImageIsTheWholeImagesMap) {
    // Many bands on all threads, whose edge pixels are marked while the road's L*a*b* conversions are still being
    // built or afterwards: the result must be that of one thread, and the map of whole images, each step converted
    // at once, painted into the proof.
    const QImage gradient = ImageFixtures::gradient(1024, 1024);
    const unsigned int warning = 0xff00ffffu;
    constexpr auto relative = RenderingIntent::RelativeColorimetric;
    QImage banded = gradient;
    ASSERT_TRUE(proof(banded, adobe, srgb, relative, true, warning));
    ParallelBands::setMaxThreads(1);
    QImage alone = gradient;
    const bool aloneOk = proof(alone, adobe, srgb, relative, true, warning);
    ParallelBands::setMaxThreads(0);
    ASSERT_TRUE(aloneOk);

    using V2 = ColorServicesV2;
    using Image = std::unique_ptr<tCM_ColorImageIF>;
    std::unique_ptr<CS> from(V2::createEngineProfile(adobe)), to(V2::createEngineProfile(srgb));
    std::unique_ptr<CS> lab(CS::createLabProfile());
    ASSERT_TRUE(from && to && lab);
    Image source(tCM_ColorImageIF::createColorImage(gradient, CS::cs_RGB));
    Image simulated(V2::runSingleTransform(source.get(), *from, *to, relative, true, true, false, 0.0));
    Image sourceLab(V2::runSingleTransform(source.get(), *from, *lab, relative, false, true, false, 0.0));
    Image targetLab(V2::runSingleTransform(simulated.get(), *to, *lab, relative, false, false, false, 0.0));
    ASSERT_TRUE(simulated && sourceLab && targetLab);
    const QImage map = ColorServices::createGamutWarningMap(*sourceLab, *targetLab, *simulated, 0.1);
    ASSERT_FALSE(map.isNull());
    QImage whole = gradient;
    ASSERT_TRUE(proof(whole, adobe, srgb, relative));
    ColorServices::applyGamutWarningMap(map, whole, warning);

    long long marked = 0;
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            marked += banded.pixel(x, y) == warning;
    EXPECT_GT(marked, 1000); // the gradient reaches colours sRGB cannot show
    EXPECT_EQ(banded, alone);
    EXPECT_EQ(banded, whole);
}

TEST_F(ColorServicesTest, FailingConversionGivesNoImage) {
    // A profile file that has gone, as source or as target: the caller must see the failure, never the input.
    const ProfileData gone = fileProfile("/no/such/dir/gone.icc", ProfileType::Printer);
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.icc");
    ASSERT_TRUE(ImageFixtures::writeBytes(broken, QByteArray(300, 'x')));
    const ProfileData garbage = fileProfile(broken, ProfileType::Printer);
    const struct {
        ProfileData source, target;
    } cases[] = {{gone, srgb}, {srgb, gone}, {srgb, garbage}, {garbage, none}};
    for (const auto& c : cases) {
        QImage image = ImageFixtures::gradient(4, 4);
        QImage simulated;
        EXPECT_FALSE(colors().colorMatch(image, &simulated, c.source, c.target, RenderingIntent::Perceptual, false,
                                         true, DisplayData(), true, 0xffff0000u, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(image.isNull());
    }
    // A null input image is a failure too.
    QImage empty;
    EXPECT_FALSE(proof(empty, srgb, adobe, RenderingIntent::Perceptual));
}

TEST_F(ColorServicesTest, SimulatedImageAndLabTargetRoad) {
    QImage image = solid(3, 3, qRgb(255, 255, 255));
    QImage simulated;
    ASSERT_TRUE(colors().colorMatch(image, &simulated, srgb, cmyk, RenderingIntent::RelativeColorimetric, false, true,
                                    DisplayData(), false, 0, nullptr, nullptr, nullptr, nullptr));
    // White on paper is no ink: the first three CMYK channels, scaled to 8 bits, are 0.
    ASSERT_EQ(simulated.size(), QSize(3, 3));
    EXPECT_EQ(simulated.pixel(1, 1) & 0xffffffu, 0u);

    QImage toLab = solid(2, 2, qRgb(255, 255, 255));
    ASSERT_TRUE(proof(toLab, srgb, builtIn(BuiltInProfile::Lab), RenderingIntent::Perceptual));
    EXPECT_LE(channelDistance(toLab.pixel(0, 0), qRgb(255, 255, 255)), 2);
}

TEST_F(ColorServicesTest, LargeImagesConvertAlikeInBands) {
    // Big enough for several bands: every band must give what a single small conversion gives.
    const QImage gradient = ImageFixtures::gradient(1024, 1024);
    QImage whole = gradient;
    ASSERT_TRUE(proof(whole, srgb, cmyk, RenderingIntent::Perceptual));
    for (int y : {0, 300, 511, 700, 1023}) {
        QImage row = gradient.copy(0, y, 1024, 1).scaled(1024, 8);
        ASSERT_TRUE(proof(row, srgb, cmyk, RenderingIntent::Perceptual));
        for (int x = 0; x < 1024; x += 97)
            EXPECT_LE(channelDistance(whole.pixel(x, y), row.pixel(x, 0)), 1) << x << "," << y;
    }
}

// --- gamut map ---

std::unique_ptr<tCM_ColorImageIF> labImage(int width, std::initializer_list<std::array<std::uint16_t, 3>> pixels) {
    std::unique_ptr<tCM_ColorImageIF> image(tCM_ColorImageIF::createColorImage(width, 1, CS::cs_Lab, 16, 3, 0, false));
    int x = 0;
    for (const auto& p : pixels) {
        for (int c = 0; c < 3; ++c)
            std::memcpy(image->data(0, x, c), &p[c], 2);
        ++x;
    }
    return image;
}

TEST(GamutWarningMap, MarksOnlyEdgePixelsThatMoved) {
    // L = s / 65535 * 100, so the nearest samples to L 0.1 and 0.05 give a ΔE of about 0.1 and 0.05 against L 0.
    const auto sFor = [](double L) { return std::uint16_t(std::lround(L / 100.0 * 65535.0)); };
    const std::uint16_t mid = 32768;
    // Pixels: 0 edge + big ΔE, 1 inside + big ΔE, 2 edge + no ΔE, 3 edge + ΔE ~0.1, 4 edge + ΔE ~0.05.
    auto source =
        labImage(5, {{sFor(50), mid, mid}, {sFor(50), mid, mid}, {sFor(50), mid, mid}, {0, mid, mid}, {0, mid, mid}});
    auto target = labImage(5, {{sFor(50), mid + 2000, mid},
                               {sFor(50), mid + 2000, mid},
                               {sFor(50), mid, mid},
                               {sFor(0.1), mid, mid},
                               {sFor(0.05), mid, mid}});
    std::unique_ptr<tCM_ColorImageIF> device(tCM_ColorImageIF::createColorImage(5, 1, CS::cs_RGB, 8, 3, 0, false));
    const unsigned char rgb[5][3] = {{255, 10, 10}, {200, 10, 10}, {0, 100, 100}, {10, 0, 10}, {10, 10, 255}};
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
            *static_cast<unsigned char*>(device->data(0, x, c)) = rgb[x][c];
    const QImage map = ColorServices::createGamutWarningMap(*source, *target, *device, 0.1);
    ASSERT_FALSE(map.isNull());
    EXPECT_EQ(map.format(), QImage::Format_MonoLSB);
    const uchar bits = map.constScanLine(0)[0];
    EXPECT_TRUE(bits & 1);   // at full scale, moved far
    EXPECT_FALSE(bits & 2);  // inside the gamut, however far it moved
    EXPECT_FALSE(bits & 4);  // at the edge but did not move
    EXPECT_TRUE(bits & 8);   // ΔE 0.1
    EXPECT_FALSE(bits & 16); // ΔE 0.05

    // Gray, Lab or another size of device image: no map.
    std::unique_ptr<tCM_ColorImageIF> gray(tCM_ColorImageIF::createColorImage(5, 1, CS::cs_GRAY, 8, 1, 0, false));
    EXPECT_TRUE(ColorServices::createGamutWarningMap(*source, *target, *gray, 0.1).isNull());
    EXPECT_TRUE(ColorServices::createGamutWarningMap(*source, *target, *source, 0.1).isNull());
    std::unique_ptr<tCM_ColorImageIF> wide(tCM_ColorImageIF::createColorImage(6, 1, CS::cs_RGB, 8, 3, 0, false));
    EXPECT_TRUE(ColorServices::createGamutWarningMap(*source, *target, *wide, 0.1).isNull());
}

TEST(GamutWarningMap, ApplyPaintsSetBitsWithAlpha) {
    QImage map(10, 2, QImage::Format_MonoLSB);
    map.fill(0);
    map.scanLine(1)[1] = 0x02; // pixel (9, 1)
    QImage image = solid(10, 2, qRgb(1, 2, 3));
    const QImage before = image;
    ColorServices::applyGamutWarningMap(map, image, 0x80ff0000u);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(image.constScanLine(1))[9], 0x80ff0000u);
    EXPECT_EQ(image.pixel(8, 1), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(9, 0), qRgb(1, 2, 3));

    QImage other = before;
    ColorServices::applyGamutWarningMap(QImage(), other, 0xffff0000u);
    ColorServices::applyGamutWarningMap(map.copy(0, 0, 9, 2), other, 0xffff0000u);
    EXPECT_EQ(other, before);
}

// --- outlines ---

TEST_F(ColorServicesTest, OutlineOfSrgbIsItsPrimaries) {
    // The sRGB colorants (D50-adapted) of the built-in profile.
    const QList<QPointF> outline = colors().readGamutExperimental(srgb, RenderingIntent::RelativeColorimetric);
    ASSERT_EQ(outline.size(), 3);
    const QPointF expected[3] = {{0.6484, 0.3309}, {0.3212, 0.5978}, {0.1559, 0.0660}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(outline[i].x(), expected[i].x(), 0.002) << i;
        EXPECT_NEAR(outline[i].y(), expected[i].y(), 0.002) << i;
    }
}

TEST_F(ColorServicesTest, CubeOutlinesFor120Points) {
    // A printer-type record always takes the cube edges, RGB or CMYK.
    ProfileData printerRgb = srgb;
    printerRgb.type = ProfileType::Printer;
    const QList<QPointF> rgb = colors().readGamutExperimental(printerRgb, RenderingIntent::Perceptual);
    ASSERT_EQ(rgb.size(), 120);
    QPointF red, green, blue;
    colors().readGamut(srgb, RenderingIntent::Perceptual, red, green, blue);
    EXPECT_NEAR(rgb[0].x(), red.x(), 0.003);
    EXPECT_NEAR(rgb[0].y(), red.y(), 0.003);
    EXPECT_NEAR(rgb[40].x(), green.x(), 0.003); // the 41st point is green (0, 1, 0)
    // The 21st is yellow (1, 1, 0): between red and green, above the red-green line's lower end.
    EXPECT_GT(rgb[20].x(), green.x());
    EXPECT_LT(rgb[20].x(), red.x());

    const QList<QPointF> cmykOutline = colors().readGamutExperimental(cmyk, RenderingIntent::Perceptual);
    ASSERT_EQ(cmykOutline.size(), 120);
    // Starts at the red corner: x well above white's.
    EXPECT_GT(cmykOutline[0].x(), 0.5);
    for (const QPointF& p : cmykOutline)
        EXPECT_FALSE(p.x() == 0.0 && p.y() == 0.0);
}

TEST_F(ColorServicesTest, OutlineOfNothingIsEmpty) {
    EXPECT_TRUE(colors().readGamutExperimental(none, RenderingIntent::Perceptual).isEmpty());
    EXPECT_TRUE(colors()
                    .readGamutExperimental(fileProfile(QString(), ProfileType::Display), RenderingIntent::Perceptual)
                    .isEmpty());
    EXPECT_TRUE(
        colors()
            .readGamutExperimental(fileProfile("/no/such.icc", ProfileType::Printer), RenderingIntent::Perceptual)
            .isEmpty());
}

} // namespace
