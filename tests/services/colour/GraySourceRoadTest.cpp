#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ProfileService.h"

#include <QFile>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <memory>
#include <vector>

// A gray photograph reaches the road as an RGB32 image with red, green and blue equal, under its gray profile: the
// road reads one channel through that profile. The references are LittleCMS transforms of the same profile files.
namespace {

using Lab = tCM_ColorimetryIF::LabColor;

const QString cFogra39 = QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc");

struct LcmsProfile {
    explicit LcmsProfile(const QString& path)
        : handle(cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r")) {}
    ~LcmsProfile() {
        if (handle)
            cmsCloseProfile(handle);
    }
    LcmsProfile(const LcmsProfile&) = delete;
    LcmsProfile& operator=(const LcmsProfile&) = delete;
    cmsHPROFILE handle;
};

struct Transform {
    Transform(const LcmsProfile& in, cmsUInt32Number inFormat, const LcmsProfile& out, cmsUInt32Number outFormat,
              cmsUInt32Number intent)
        : handle(in.handle && out.handle
                     ? cmsCreateTransform(in.handle, inFormat, out.handle, outFormat, intent, cmsFLAGS_NOOPTIMIZE)
                     : nullptr) {}
    ~Transform() {
        if (handle)
            cmsDeleteTransform(handle);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    cmsHTRANSFORM handle;
};

ProfileData grayRecord(const QString& path) {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.origin = ProfileOrigin::Embedded;
    p.colorSpace = ProfileColorSpace::Gray;
    p.path = path;
    return p;
}

ProfileData printerRecord(const QString& path) {
    ProfileData p = grayRecord(path);
    p.origin = ProfileOrigin::SampleFolder;
    p.type = ProfileType::Printer;
    p.colorSpace = ProfileColorSpace::Cmyk;
    return p;
}

// Every gray level once, 16 a row, as the loading queue hands a gray photograph over.
QImage grayRamp() {
    QImage image(16, 16, QImage::Format_RGB32);
    for (int v = 0; v < 256; ++v)
        image.setPixel(v % 16, v / 16, qRgb(v, v, v));
    return image;
}

class GraySourceRoadTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
    }
    ColorServicesWrapper& colors() { return *Global::shared()->colorServicesWrapper; }
    // The file of the display profile the road ends in.
    QString displayProfilePath() {
        const ProfileService& catalogue = *Global::shared()->profileService;
        return catalogue.resolveProfileToPath(catalogue.getProfileForDisplay(DisplayData()));
    }
    QString grayPath() const { return QString::fromLatin1(GetParam()); }
};

TEST_P(GraySourceRoadTest, BothHalvesAndTheSampleFollowTheGrayProfile) {
    const LcmsProfile gray(grayPath());
    const LcmsProfile display(displayProfilePath());
    const LcmsProfile fogra(cFogra39);
    ASSERT_TRUE(gray.handle && display.handle && fogra.handle);

    std::vector<cmsUInt8Number> levels(256);
    for (int v = 0; v < 256; ++v)
        levels[size_t(v)] = cmsUInt8Number(v);

    // The original half: gray -> display, relative colorimetric.
    std::vector<cmsUInt8Number> shown(256 * 3);
    {
        const Transform t(gray, TYPE_GRAY_8, display, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(t.handle);
        cmsDoTransform(t.handle, levels.data(), shown.data(), 256);
    }
    QImage original = grayRamp();
    ASSERT_TRUE(colors().colorMatch(original, nullptr, grayRecord(grayPath()), ProfileData(),
                                    RenderingIntent::RelativeColorimetric, false, true, DisplayData(), false, 0,
                                    nullptr, nullptr, nullptr, nullptr));
    ASSERT_FALSE(original.isNull());

    // The proof: gray -> FOGRA39 perceptual (16-bit between the steps, as the road keeps it) -> display.
    std::vector<cmsUInt16Number> ink(256 * 4);
    std::vector<cmsUInt8Number> proofed(256 * 3);
    {
        const Transform toInk(gray, TYPE_GRAY_8, fogra, TYPE_CMYK_16, INTENT_PERCEPTUAL);
        const Transform toDisplay(fogra, TYPE_CMYK_16, display, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC);
        ASSERT_TRUE(toInk.handle && toDisplay.handle);
        cmsDoTransform(toInk.handle, levels.data(), ink.data(), 256);
        cmsDoTransform(toDisplay.handle, ink.data(), proofed.data(), 256);
    }
    QImage proof = grayRamp();
    QImage simulated;
    ASSERT_TRUE(colors().colorMatch(proof, &simulated, grayRecord(grayPath()), printerRecord(cFogra39),
                                    RenderingIntent::Perceptual, false, true, DisplayData(), false, 0, nullptr, nullptr,
                                    nullptr, nullptr));
    ASSERT_FALSE(proof.isNull());
    EXPECT_EQ(simulated.size(), proof.size());

    for (int v = 0; v < 256; ++v) {
        const QRgb want = qRgb(shown[size_t(3 * v)], shown[size_t(3 * v + 1)], shown[size_t(3 * v + 2)]);
        EXPECT_LE(ImageFixtures::channelDistance(original.pixel(v % 16, v / 16), want), 1) << "original, level " << v;
        const QRgb wantProof = qRgb(proofed[size_t(3 * v)], proofed[size_t(3 * v + 1)], proofed[size_t(3 * v + 2)]);
        EXPECT_LE(ImageFixtures::channelDistance(proof.pixel(v % 16, v / 16), wantProof), 2) << "proof, level " << v;
    }

    // The sample of a mid gray: its L*a*b* through the gray profile.
    const cmsUInt8Number mid = 118;
    cmsCIELab reference{};
    {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM t = cmsCreateTransform(gray.handle, TYPE_GRAY_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(t);
        cmsDoTransform(t, &mid, &reference, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(lab);
    }
    QImage sample = ImageFixtures::solid(1, 1, qRgb(mid, mid, mid));
    Lab sourceLab{-1, -1, -1};
    Lab targetLab{-1, -1, -1};
    ASSERT_TRUE(colors().colorMatch(sample, nullptr, grayRecord(grayPath()), printerRecord(cFogra39),
                                    RenderingIntent::RelativeColorimetric, false, true, DisplayData(), false, 0,
                                    &sourceLab, &targetLab, nullptr, nullptr));
    EXPECT_NEAR(sourceLab.L, reference.L, 0.3);
    EXPECT_NEAR(sourceLab.a, 0.0, 0.3);
    EXPECT_NEAR(sourceLab.b, 0.0, 0.3);
    // A mid gray is inside the press's gamut: it prints at the same lightness.
    EXPECT_NEAR(targetLab.L, reference.L, 1.0);

    // The gamut warning compares the gray source with the press: the ramp runs, and the paper white is in gamut.
    QImage warned = grayRamp();
    ASSERT_TRUE(colors().colorMatch(warned, nullptr, grayRecord(grayPath()), printerRecord(cFogra39),
                                    RenderingIntent::RelativeColorimetric, false, true, DisplayData(), true,
                                    0xff00ff00u, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(warned.pixel(15, 15), 0xff00ff00u);
}

// A linear gray with an XYZ connection, the sRGB-curve gray of the PostScript interpreter's set, and an L* gray
// with a Lab connection.
INSTANTIATE_TEST_SUITE_P(Profiles, GraySourceRoadTest,
                         ::testing::Values("/usr/share/color/icc/Gray.icc",
                                           "/usr/share/color/icc/ghostscript/default_gray.icc",
                                           "/usr/share/color/icc/Gray-CIE_L.icc"));

} // namespace
