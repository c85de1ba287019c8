/*
 * Tests the lcms2-backed world, which converts colour arrays and images from one profile to
 * another with a fixed intent. Colour values are compared with transicc figures; images are run
 * through the world's integer and float paths, which are compared with each other and with a plain
 * lcms2 transform. The general matchImage call chooses a path itself, so tests that need a certain
 * one go through the concrete class. The sample helpers address pixels by row, column and channel,
 * which lets the same checks run on different depths and layouts.
 */
#include "ColorTestProfiles.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorWorld_MAX.h"

#include <QImage>
#include <QRandomGenerator>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using World = std::unique_ptr<tCM_ColorWorldIF>;

using namespace ColorTestProfiles;

// The result is empty if no profile can be created from the path; the caller owns it otherwise.
Profile open(const QString& path) {
    return Profile(CS::createProfile(path, false));
}

// Takes an int so that tests can also pass values outside the enumeration, such as -1 and 5. The
// result is empty where the factory refuses the combination.
World world(const CS* src, const CS* dst, int intent) {
    return World(W::createMatchWorld(src, dst, W::eRenderingIntent(intent)));
}

// Gives access to the separate integer and float calls. The world must not be empty and must
// outlive the reference.
const tCM_ColorWorld_MAX& lcms(const World& w) {
    return static_cast<const tCM_ColorWorld_MAX&>(*w);
}

// Straight-line distance in Lab: differences of 3, 4 and 0 give 5.
double deltaE(const LabColor& a, const LabColor& b) {
    return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

// The storage size decides how to read, and it is not the same as the depth: 12-bit samples, for
// instance, sit in 16-bit words.
unsigned sample(const tCM_ColorImageIF& image, int y, int x, int c) {
    const void* p = image.data(y, x, c);
    if (image.isByteEntry())
        return *static_cast<const unsigned char*>(p);
    std::uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}

// A value too large for the storage keeps its low bits only, so for a byte image v should not
// exceed 255.
void setSample(tCM_ColorImageIF& image, int y, int x, int c, unsigned v) {
    void* p = image.data(y, x, c);
    if (image.isByteEntry()) {
        *static_cast<unsigned char*>(p) = static_cast<unsigned char>(v);
    } else {
        const std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
}

void fillRandom(tCM_ColorImageIF& image, quint32 seed) {
    QRandomGenerator rng(seed);
    // The generator's bound is exclusive, so passing full + 1 lets full scale itself occur. The
    // range is that of the storage, which suits images of 8 or 16 bits.
    const unsigned full = image.isByteEntry() ? 255u : 65535u;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < image.channels(); ++c)
                setSample(image, y, x, c, rng.bounded(full + 1));
}

TEST(ColorWorld, CreateMatchWorldNullCases) {
    Profile srgb = open(sRGB);
    Profile adobe = open(adobeRGB);
    ASSERT_TRUE(srgb && adobe);
    // The world factory refuses intent four, black-point compensation; in the ColorMatch tests
    // that intent is served by the match object.
    EXPECT_FALSE(world(srgb.get(), adobe.get(), W::ri_RelativeColorimetricBPC));
    EXPECT_FALSE(world(nullptr, adobe.get(), W::ri_Perceptual));
    EXPECT_FALSE(world(srgb.get(), nullptr, W::ri_Perceptual));
    World ok = world(srgb.get(), adobe.get(), W::ri_Perceptual);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isValid());
}

TEST(ColorWorld, IntentMapping) {
    // The first four intents map one to one; 4, 5 and -1 fall back to perceptual.
    struct Case {
        int intent;
        cmsUInt32Number lcms;
    } cases[] = {{0, INTENT_PERCEPTUAL}, {1, INTENT_RELATIVE_COLORIMETRIC},
                 {2, INTENT_SATURATION}, {3, INTENT_ABSOLUTE_COLORIMETRIC},
                 {4, INTENT_PERCEPTUAL}, {5, INTENT_PERCEPTUAL},
                 {-1, INTENT_PERCEPTUAL}};
    for (const Case& c : cases)
        EXPECT_EQ(tCM_ColorWorld_MAX::convertRenderingIntent(W::eRenderingIntent(c.intent)), c.lcms) << c.intent;

    // Out-of-range intents build a perceptual world; on the printer profile perceptual and
    // relative colorimetric differ, so the result tells which one was built.
    Profile srgb = open(sRGB);
    Profile fogra = open(fogra39);
    ASSERT_TRUE(srgb && fogra);
    cmykColor perceptual{}, five{}, minusOne{}, relative{};
    Profile lab(CS::createLabProfile());
    ASSERT_TRUE(lab);
    // A strongly saturated blue, chosen for the comparison because the printer profile must give
    // different inks for the two intents here, as the last check requires.
    const LabColor in{30.0, 60.0, -100.0};
    // The temporary world lives until the end of the statement, long enough for the call.
    ASSERT_TRUE(world(lab.get(), fogra.get(), 0)->matchColors(&in, &perceptual, 1));
    ASSERT_TRUE(world(lab.get(), fogra.get(), 5)->matchColors(&in, &five, 1));
    ASSERT_TRUE(world(lab.get(), fogra.get(), -1)->matchColors(&in, &minusOne, 1));
    ASSERT_TRUE(world(lab.get(), fogra.get(), 1)->matchColors(&in, &relative, 1));
    // Exact equality holds because the fallback builds the same transform, not merely a similar
    // one.
    EXPECT_DOUBLE_EQ(five.c, perceptual.c);
    EXPECT_DOUBLE_EQ(five.k, perceptual.k);
    EXPECT_DOUBLE_EQ(minusOne.m, perceptual.m);
    EXPECT_DOUBLE_EQ(minusOne.k, perceptual.k);
    // Guards the test itself: if the two intents gave the same inks, the equalities above would
    // prove nothing.
    EXPECT_GT(std::fabs(relative.k - perceptual.k) + std::fabs(relative.c - perceptual.c), 0.001);
}

// Reference values: `transicc -n -t1 -i sRGB.icc -o compatibleWithAdobeRGB1998.icc`, 0..255.
TEST(ColorWorld, RgbToRgbAgreesWithTransicc) {
    // Inputs and outputs are written on transicc's 0 to 255 scale and divided by 255 for the
    // calls, so the tolerance of 0.02 is a fiftieth of an 8-bit step.
    struct Case {
        double in[3], out[3];
    } cases[] = {
        {{255, 0, 0}, {218.8981, 0.0, 0.0}},
        {{0, 255, 0}, {144.1386, 255.0, 59.8365}},
        {{0, 0, 255}, {0.0, 0.0, 250.1595}},
        {{128, 64, 32}, {113.5949, 66.0556, 38.8644}},
        {{10, 200, 250}, {112.9692, 198.6757, 247.9672}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    Profile srgb = open(sRGB);
    Profile adobe = open(adobeRGB);
    World w = world(srgb.get(), adobe.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        const rgbColor in{c.in[0] / 255, c.in[1] / 255, c.in[2] / 255};
        rgbColor out{};
        ASSERT_TRUE(w->matchColors(&in, &out, 1));
        EXPECT_NEAR(out.r * 255, c.out[0], 0.02);
        EXPECT_NEAR(out.g * 255, c.out[1], 0.02);
        EXPECT_NEAR(out.b * 255, c.out[2], 0.02);
        // Device outputs never leave 0..1 (sRGB green lies just outside Adobe RGB: 255.007).
        EXPECT_LE(out.g, 1.0);
        // A negative result would mean that the limiting to the device range is gone.
        EXPECT_GE(out.r, 0.0);
    }
    // In place.
    rgbColor v{1.0, 0.0, 0.0};
    // The overload with one array overwrites its input, which works here because both profiles are
    // RGB and share one value type.
    ASSERT_TRUE(w->matchColors(&v, 1));
    EXPECT_NEAR(v.r * 255, 218.8981, 0.02);
}

// `transicc -n -t1 -i sRGB.icc -o '*Lab'`; ArgyllCMS `xicclu -ff -ir -pl sRGB.icc` agrees to 0.005.
TEST(ColorWorld, RgbToLabAgreesWithTransicc) {
    // The inputs are on the 0 to 255 scale, while the Lab values are used as they stand.
    struct Case {
        double in[3];
        LabColor lab;
    } cases[] = {
        {{255, 0, 0}, {54.2788, 80.8056, 69.8762}},
        {{0, 255, 0}, {87.8260, -79.2340, 80.9804}},
        {{0, 0, 255}, {29.5615, 68.2898, -112.0338}},
        {{128, 64, 32}, {35.1310, 26.3703, 31.9607}},
        {{10, 200, 250}, {74.3648, -29.2644, -36.9620}},
        {{255, 255, 255}, {100.0, 0.0, 0.0}},
        {{0, 0, 0}, {0.0, 0.0, 0.0}},
    };
    Profile srgb = open(sRGB);
    Profile lab(CS::createLabProfile());
    World w = world(srgb.get(), lab.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        const rgbColor in{c.in[0] / 255, c.in[1] / 255, c.in[2] / 255};
        LabColor out{};
        ASSERT_TRUE(w->matchColors(&in, &out, 1));
        // Compares the colour as a whole, so small errors in L, a and b add up against a single
        // limit of 0.1.
        EXPECT_LT(deltaE(out, c.lab), 0.1) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

// FOGRA39 fixture (a LUT profile): `transicc -n -t1 -i fogra39.icc -o '*Lab'` with CMYK 0..100;
// `xicclu -s100 -ff -ir -pl fogra39.icc` agrees within 0.04.
TEST(ColorWorld, CmykToLabAgreesWithTransiccOnLutProfile) {
    // Inks run from 0 to 1 here where transicc takes 0 to 100. No ink at all gives Lab 100, 0, 0,
    // since the relative intent measures against the paper.
    struct Case {
        cmykColor in;
        LabColor lab;
    } cases[] = {
        {{1, 0, 0, 0}, {58.1204, -39.7109, -50.4805}},      {{0, 1, 0, 0}, {50.9252, 77.4102, -1.7813}},
        {{0, 0, 1, 0}, {93.7837, -4.6914, 97.8867}},        {{0, 0, 0, 1}, {17.4280, 0.0078, 0.6094}},
        {{0.4, 0.3, 0.2, 0.1}, {66.3542, 0.6563, -8.1406}}, {{0, 0, 0, 0}, {100.0, 0.0, 0.0}},
        {{1, 1, 1, 1}, {9.8208, -0.0664, 2.6289}},
    };
    Profile fogra = open(fogra39);
    Profile lab(CS::createLabProfile());
    World w = world(fogra.get(), lab.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    for (const Case& c : cases) {
        LabColor out{};
        ASSERT_TRUE(w->matchColors(&c.in, &out, 1));
        EXPECT_LT(deltaE(out, c.lab), 0.1) << c.in.c << " " << c.in.m << " " << c.in.y << " " << c.in.k;
    }
    // The CMYK -> XYZ slot: paper white is the D50 white.
    Profile xyz(CS::createXYZProfile());
    // A second world with the same input, since the output profile fixes which value type a world
    // can write.
    World toXYZ = world(fogra.get(), xyz.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(toXYZ);
    const cmykColor paper{0, 0, 0, 0};
    XYZColor white{};
    ASSERT_TRUE(toXYZ->matchColors(&paper, &white, 1));
    // The D50 white on the scale where Y is 100.
    EXPECT_NEAR(white.X, 96.422, 0.05);
    EXPECT_NEAR(white.Y, 100.0, 0.05);
    EXPECT_NEAR(white.Z, 82.521, 0.05);
}

// XYZ with white Y = 100 and CIE L*a*b* at the world's boundary: `transicc -n -t1` between
// sRGB.icc and '*XYZ' (0..100 scale) or '*Lab'.
TEST(ColorWorld, XyzAndLabEncodings) {
    Profile srgb = open(sRGB);
    Profile xyz(CS::createXYZProfile());
    Profile lab(CS::createLabProfile());
    ASSERT_TRUE(srgb && xyz && lab);
    World toXYZ = world(srgb.get(), xyz.get(), W::ri_RelativeColorimetric);
    World fromXYZ = world(xyz.get(), srgb.get(), W::ri_RelativeColorimetric);
    World fromLab = world(lab.get(), srgb.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(toXYZ && fromXYZ && fromLab);

    // White, and a dark brown whose three channels all differ, so swapped channels would show.
    const rgbColor rgb[2] = {{1, 1, 1}, {128 / 255.0, 64 / 255.0, 32 / 255.0}};
    // On the 0 to 100 scale; a world that left lcms2's white at Y = 1 would miss these by a factor
    // of 100.
    const XYZColor expected[2] = {{96.4203, 100.0015, 82.4890}, {11.5903, 8.5640, 1.8299}};
    XYZColor out[2]{};
    ASSERT_TRUE(toXYZ->matchColors(rgb, out, 2));
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(out[i].X, expected[i].X, 0.01);
        EXPECT_NEAR(out[i].Y, expected[i].Y, 0.01);
        EXPECT_NEAR(out[i].Z, expected[i].Z, 0.01);
    }
    rgbColor back[2]{};
    // Feeds the results back through the reverse world, so an error in the scale on either side
    // would keep the start values from returning.
    ASSERT_TRUE(fromXYZ->matchColors(out, back, 2));
    EXPECT_NEAR(back[1].r * 255, 128.0, 0.05);
    EXPECT_NEAR(back[1].b * 255, 32.0, 0.05);

    const LabColor labs[3] = {{50, 0, 0}, {100, 0, 0}, {30, 60, -100}};
    // Expected RGB on the 0 to 255 scale, one row for each Lab input.
    const double rgbOut[3][3] = {{118.9144, 118.9105, 118.9144}, {255, 255, 255}, {42.8327, 24.3035, 235.0350}};
    rgbColor fromLabOut[3]{};
    ASSERT_TRUE(fromLab->matchColors(labs, fromLabOut, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fromLabOut[i].r * 255, rgbOut[i][0], 0.02) << i;
        EXPECT_NEAR(fromLabOut[i].g * 255, rgbOut[i][1], 0.02) << i;
        EXPECT_NEAR(fromLabOut[i].b * 255, rgbOut[i][2], 0.02) << i;
    }
}

TEST(ColorWorld, ValueTypesThatDoNotFitTheTransformAreRefused) {
    Profile srgb = open(sRGB);
    Profile fogra = open(fogra39);
    Profile lab(CS::createLabProfile());
    World rgbToLab = world(srgb.get(), lab.get(), W::ri_RelativeColorimetric);
    World cmykToLab = world(fogra.get(), lab.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(rgbToLab && cmykToLab);
    const cmykColor cmyk{0.1, 0.2, 0.3, 0.4};
    const rgbColor rgb{0.1, 0.2, 0.3};
    // Starts with recognisable values so that the check at the end can tell whether a refused call
    // wrote to it.
    LabColor out{1, 2, 3};
    XYZColor xyzOut{};
    EXPECT_FALSE(rgbToLab->matchColors(&cmyk, &out, 1)); // four channels into a three-channel input
    EXPECT_FALSE(cmykToLab->matchColors(&rgb, &out, 1));
    EXPECT_FALSE(rgbToLab->matchColors(&rgb, &xyzOut, 1)); // the output is Lab, not XYZ
    // An empty request counts as a refusal for colour arrays, while an image without rows is
    // accepted, as the last test shows.
    EXPECT_FALSE(rgbToLab->matchColors(&rgb, &out, 0));
    EXPECT_FALSE(rgbToLab->matchColors(static_cast<const rgbColor*>(nullptr), &out, 1));
    EXPECT_EQ(out.L, 1.0);
}

// One parameter set: the profile pair, the intent number, the depth on each side and the allowed
// deviation.
struct PathCase {
    const char* name;
    QString src, dst;
    int intent;
    int srcBits, dstBits;
    double worstSteps; // largest difference from the float path, in 8-bit steps
};

// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the
// namespace of PathCase. Without it a failure message would show raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state; it exists to carry the parameter to the test.
class IntegerAndFloatPaths : public ::testing::TestWithParam<PathCase> {};

// The integer path is lcms2's own integer transform (with its finer grid for 16-bit samples), bit for bit; it departs
// from the float reference only where lcms2 resamples the conversion into a grid (LUT profiles, 16-bit samples): near
// gamut boundaries and in deep shadows. 8-bit matrix/shaper conversions agree within one 8-bit step.
TEST_P(IntegerAndFloatPaths, MatchPlainLcmsAndStayCloseToTheFloatPath) {
    const PathCase& c = GetParam();
    Profile src = open(c.src);
    Profile dst = open(c.dst);
    ASSERT_TRUE(src && dst);
    World w = world(src.get(), dst.get(), c.intent);
    ASSERT_TRUE(w);
    // Spaces and channel counts come from the profiles, so a new case needs only paths, intent and
    // depths.
    const CS::eColorSpace inSpace = src->dataColorSpace();
    const CS::eColorSpace outSpace = dst->dataColorSpace();
    const int inChannels = CS::colorChannelsFromSpace(inSpace);
    const int outChannels = CS::colorChannelsFromSpace(outSpace);
    const int size = 64;
    Image in(tCM_ColorImageIF::createColorImage(size, size, inSpace, c.srcBits, inChannels, 0, false));
    Image viaFloat(tCM_ColorImageIF::createColorImage(size, size, outSpace, c.dstBits, outChannels, 0, false));
    Image viaInteger(tCM_ColorImageIF::createColorImage(size, size, outSpace, c.dstBits, outChannels, 0, false));
    Image plain(tCM_ColorImageIF::createColorImage(size, size, outSpace, c.dstBits, outChannels, 0, false));
    // The same random input goes through all three conversions.
    fillRandom(*in, 4242);
    ASSERT_TRUE(lcms(w).matchImageFloat(*in, *viaFloat));
    ASSERT_TRUE(lcms(w).matchImageInteger(*in, *viaInteger));

    cmsHPROFILE hIn = static_cast<const tCM_ColorProfile_MAX&>(*src).iccProfile();
    cmsHPROFILE hOut = static_cast<const tCM_ColorProfile_MAX&>(*dst).iccProfile();
    // The flags have to equal those of the integer path, including the finer grid as soon as
    // either side has 16 bits; another grid would give other rounding and break the byte
    // comparison.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (c.srcBits == 16 || c.dstBits == 16 ? cmsFLAGS_HIGHRESPRECALC : 0);
    // The formatter takes bytes per sample, hence the division by 8, and FALSE selects integer
    // samples.
    cmsHTRANSFORM reference = cmsCreateTransform(hIn, cmsFormatterForColorspaceOfProfile(hIn, c.srcBits / 8, FALSE),
                                                 hOut, cmsFormatterForColorspaceOfProfile(hOut, c.dstBits / 8, FALSE),
                                                 cmsUInt32Number(c.intent), flags);
    ASSERT_TRUE(reference);
    // Converts the whole image in one run of 4096 pixels, which relies on rows that follow each
    // other without padding.
    cmsDoTransform(reference, in->data(0), plain->data(0), size * size);
    cmsDeleteTransform(reference);
    // For a 16-bit RGB output this is 64 * 64 * 3 * 2 = 24576 bytes.
    const std::size_t bytes = std::size_t(size) * size * outChannels * (c.dstBits / 8);
    EXPECT_EQ(std::memcmp(viaInteger->data(0), plain->data(0), bytes), 0);

    // One 8-bit step is 65535 / 255 = 257 in 16-bit words, so a difference of 514 there counts as
    // 2 steps.
    const double step = c.dstBits == 8 ? 1.0 : 257.0;
    double worst = 0, sum = 0;
    int beyondOneStep = 0;
    const int samples = size * size * outChannels;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int ch = 0; ch < outChannels; ++ch) {
                const double d =
                    std::fabs(double(sample(*viaFloat, y, x, ch)) - double(sample(*viaInteger, y, x, ch))) / step;
                worst = std::max(worst, d);
                sum += d;
                // The comparison adds 1 or 0, which counts the samples that lie more than one step
                // apart.
                beyondOneStep += d > 1.0;
            }
    // The peak limit belongs to the case, while the mean and the share of outliers have one limit
    // for all cases. With 12288 samples of an RGB output, at most 737 may differ by more than a
    // step, so large deviations have to stay rare.
    EXPECT_LE(worst, c.worstSteps);
    EXPECT_LT(sum / samples, 0.35) << "mean difference in 8-bit steps";
    EXPECT_LT(double(beyondOneStep) / samples, 0.06);
}

// Intent 1 is relative colorimetric and 0 perceptual. The final lambda turns the name into part of
// the test's name, so names must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ColorWorld, IntegerAndFloatPaths,
                         ::testing::Values(PathCase{"srgb_adobe_8", sRGB, adobeRGB, 1, 8, 8, 1.0},
                                           PathCase{"srgb_adobe_16", sRGB, adobeRGB, 1, 16, 16, 4.5},
                                           PathCase{"prophoto_srgb_16", proPhoto, sRGB, 0, 16, 16, 20.0},
                                           PathCase{"srgb_fogra_8", sRGB, fogra39, 1, 8, 8, 20.0},
                                           PathCase{"srgb_fogra_perceptual_16_8", sRGB, fogra39, 0, 16, 8, 9.0},
                                           PathCase{"fogra_srgb_8_16", fogra39, sRGB, 1, 8, 16, 15.0}),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(ColorWorld, WrappedQImageTakesTheIntegerPathAndMatchesTheFloatPath) {
    Profile srgb = open(sRGB);
    Profile adobe = open(adobeRGB);
    World w = world(srgb.get(), adobe.get(), W::ri_RelativeColorimetric);
    QImage source(128, 64, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    // The exclusive bound 0x1000000 covers all 24-bit colours, and the top byte is set to opaque.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, 0xFF000000u | rng.bounded(0x1000000u));
    QImage a(source.size(), QImage::Format_ARGB32);
    QImage b(source.size(), QImage::Format_ARGB32);
    // The filler puts 0x12 in the alpha byte of both targets, a value a conversion would hardly
    // leave there if it wrote that byte.
    a.fill(0x12345678u);
    b.fill(0x12345678u);
    // The wrappers work directly on the pixels of the QImages, so results are read from a and b
    // without copying back.
    Image in(tCM_ColorImageIF::createColorImage(source, CS::cs_RGB));
    Image outA(tCM_ColorImageIF::createColorImage(a, CS::cs_RGB));
    Image outB(tCM_ColorImageIF::createColorImage(b, CS::cs_RGB));
    ASSERT_TRUE(lcms(w).matchImageInteger(*in, *outA));
    ASSERT_TRUE(lcms(w).matchImageFloat(*in, *outB));
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Reads packed colours from both results; the difference is then taken per component,
            // as a difference of whole words would mix them.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            EXPECT_EQ(a.constScanLine(y)[4 * x + 3], 0x12); // the fourth byte is never written
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    // For matrix profiles with 8-bit samples the two paths may differ by rounding only.
    EXPECT_LE(worst, 1);
    // sRGB red lands on Adobe RGB (218.9, 0, 0): checks the byte order end to end.
    source.setPixel(0, 0, 0xFFFF0000u);
    // The wrapper made earlier sees the changed pixel, since it refers to the image's own memory.
    // This call lets the world choose the path.
    ASSERT_TRUE(w->matchImage(*in, *outA));
    // The mask removes the untouched alpha byte; DB is 219, the rounded 218.9.
    EXPECT_EQ(a.pixel(0, 0) & 0xFFFFFFu, 0xDB0000u);
}

TEST(ColorWorld, BottomUpRowsGoThroughTheIntegerPath) {
    Profile srgb = open(sRGB);
    Profile adobe = open(adobeRGB);
    World w = world(srgb.get(), adobe.get(), W::ri_RelativeColorimetric);
    const int width = 70, height = 70;
    // A row takes 70 * 3 = 210 bytes. The flipped buffer is addressed from its last row, at offset
    // 69 * 210 = 14490, with a row step of -210.
    std::vector<unsigned char> src(width * height * 3), flat(width * height * 3), flipped(width * height * 3);
    QRandomGenerator rng(99);
    for (auto& v : src)
        v = static_cast<unsigned char>(rng.bounded(256));
    Image in(tCM_ColorImageIF::createColorImage(src.data(), width, height, CS::cs_RGB, 8, 3, 0, false));
    Image out(tCM_ColorImageIF::createColorImage(flat.data(), width, height, CS::cs_RGB, 8, 3, 0, false));
    // The same rows stored bottom-up.
    Image up(tCM_ColorImageIF::createColorImage(flipped.data() + (height - 1) * width * 3, width, height, CS::cs_RGB, 8,
                                                3, -width * 3, 3, 1));
    ASSERT_TRUE(lcms(w).matchImageInteger(*in, *out));
    ASSERT_TRUE(lcms(w).matchImageInteger(*in, *up));
    // Row y of the normal result must equal row 69 - y of the flipped memory, so row 0 is compared
    // with the last 210 bytes.
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(flat.data() + y * width * 3, flipped.data() + (height - 1 - y) * width * 3, width * 3),
                  0);
}

TEST(ColorWorld, OutOfRangeResultsClampInsteadOfWrapping) {
    // ProPhoto's green is far outside sRGB: red and blue go below 0, green above 1.
    Profile prophoto = open(proPhoto);
    Profile srgb = open(sRGB);
    World w = world(prophoto.get(), srgb.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    const rgbColor green{0, 1, 0};
    rgbColor out{};
    ASSERT_TRUE(w->matchColors(&green, &out, 1));
    // Exact values, because limiting yields the end of the range itself and not something close to
    // it.
    EXPECT_EQ(out.r, 0.0);
    EXPECT_EQ(out.g, 1.0);
    // Both integer depths are covered, as each has its own conversion from float. A negative value
    // turned into an unsigned sample without limiting could wrap to a large one.
    for (int bits : {8, 16}) {
        Image in(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_RGB, 16, 3, 0, false));
        Image dst(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_RGB, bits, 3, 0, false));
        // Pure green in 16 bits: the same colour as the value above, now sent through the float
        // image path.
        setSample(*in, 0, 0, 0, 0);
        setSample(*in, 0, 0, 1, 65535);
        setSample(*in, 0, 0, 2, 0);
        ASSERT_TRUE(lcms(w).matchImageFloat(*in, *dst));
        const unsigned full = bits == 8 ? 255u : 65535u;
        EXPECT_EQ(sample(*dst, 0, 0, 0), 0u) << bits;
        EXPECT_EQ(sample(*dst, 0, 0, 1), full) << bits;
        EXPECT_EQ(sample(*dst, 0, 0, 2), 0u) << bits;
    }
}

TEST(ColorWorld, FloatSamplesAboveOneAreLogEncoded) {
    // XYZ -> XYZ is an identity: the destination receives the encoded samples themselves.
    Profile xyz(CS::createXYZProfile());
    World w = world(xyz.get(), xyz.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    // Since 2.0 and 4.0 exceed 1, the whole image is encoded, including its samples of 1 and
    // below.
    const float samples[4][3] = {{0.25f, 0.25f, 0.25f}, {1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}, {4.0f, 4.0f, 4.0f}};
    Image in(tCM_ColorImageIF::createColorImage(const_cast<float*>(&samples[0][0]), 4, 1, CS::cs_XYZ, 32, 3, 0, false));
    Image out(tCM_ColorImageIF::createColorImage(4, 1, CS::cs_XYZ, 16, 3, 0, false));
    ASSERT_TRUE(w->matchImage(*in, *out));
    // The 0.25 pixel becomes 0.046769 * 65535 = 3065, whereas in the second image below, with no
    // sample above 1, 0.25 stays 0.25.
    const double encoded[4] = {0.046769, 0.083333, 0.560112, 1.0}; // 1.060112 limited to full scale
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(sample(*out, 0, x, 1), encoded[x] * 65535, 2.0) << x;

    // At most 1: the samples are taken as they are.
    const float plain[2][3] = {{0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.25f}};
    Image in2(tCM_ColorImageIF::createColorImage(const_cast<float*>(&plain[0][0]), 2, 1, CS::cs_XYZ, 32, 3, 0, false));
    Image out2(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_XYZ, 16, 3, 0, false));
    ASSERT_TRUE(w->matchImage(*in2, *out2));
    // 0.5 of full scale is 32767.5, so the tolerance of 2 covers rounding to either side.
    EXPECT_NEAR(sample(*out2, 0, 0, 0), 32768, 2.0);
    // Channel 2 of pixel 1 holds 0.25, and 0.25 * 65535 is about 16384.
    EXPECT_NEAR(sample(*out2, 0, 1, 2), 16384, 2.0);
}

TEST(ColorWorld, SampleDepthsScaleByTheirOwnFullScale) {
    Profile srgb = open(sRGB);
    // The same profile on both sides leaves colours unchanged, so any change in the samples comes
    // from the scaling of depths.
    World w = world(srgb.get(), srgb.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    // 12-bit samples in 16-bit words: 4095 is white, 2048 mid.
    Image in(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 12, 3, 0, false));
    Image out(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 8, 3, 0, false));
    for (int c = 0; c < 3; ++c) {
        // Divided by 65535 instead of 4095, this white would come out near 0.06, almost black.
        setSample(*in, 0, 0, c, 4095);
        setSample(*in, 0, 1, c, 2048);
    }
    ASSERT_TRUE(w->matchImage(*in, *out));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(sample(*out, 0, 0, c), 255u);
        // 2048 / 4095 is just above one half, or 127.5 on the 8-bit scale.
        EXPECT_NEAR(sample(*out, 0, 1, c), 128.0, 1.0);
    }
    // A 4-bit destination: 15 is full scale.
    Image four(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 4, 3, 0, false));
    ASSERT_TRUE(w->matchImage(*in, *four));
    EXPECT_EQ(sample(*four, 0, 0, 0), 15u);
    // 2048 / 4095 * 15 = 7.502, which rounds to 8.
    EXPECT_EQ(sample(*four, 0, 1, 0), 8u);
}

TEST(ColorWorld, SurplusChannelsGetZeroAndExtraChannelsKeepTheirValue) {
    Profile srgb = open(sRGB);
    Profile adobe = open(adobeRGB);
    World w = world(srgb.get(), adobe.get(), W::ri_RelativeColorimetric);
    for (int size : {2, 80}) { // float path and integer path
        Image in(tCM_ColorImageIF::createColorImage(size, size, CS::cs_RGB, 8, 3, 0, false));
        // Four channels addressed for a three-colorant space, plus one extra (alpha) word; caller
        // memory, since an owned buffer ends before the last pixel's extra channel.
        std::vector<std::uint16_t> pixels(std::size_t(size) * size * 5);
        // Each pixel has five words: three colorants, one surplus channel and one extra channel,
        // which is why the vector holds size * size * 5.
        Image out(tCM_ColorImageIF::createColorImage(pixels.data(), size, size, CS::cs_RGB, 16, 4, 1, false));
        fillRandom(*in, 5);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Two different markers tell the rules apart: the conversion must replace the one
                // in channel 3 by zero and leave the one in channel 4 alone.
                setSample(*out, y, x, 3, 0xBEEF);
                setSample(*out, y, x, 4, 0xCAFE);
            }
        ASSERT_TRUE(w->matchImage(*in, *out));
        // Checks the last pixel, so that clearing which stops before the end of the image would be
        // noticed.
        EXPECT_EQ(sample(*out, size - 1, size - 1, 3), 0u) << size;
        EXPECT_EQ(sample(*out, 0, 0, 4), 0xCAFEu) << size;
        EXPECT_EQ(sample(*out, size - 1, size - 1, 4), 0xCAFEu) << size;
    }
}

TEST(ColorWorld, ImagesThatDoNotFitAreRefusedUntouched) {
    Profile srgb = open(sRGB);
    Profile fogra = open(fogra39);
    World w = world(srgb.get(), fogra.get(), W::ri_RelativeColorimetric);
    ASSERT_TRUE(w);
    Image in(tCM_ColorImageIF::createColorImage(4, 4, CS::cs_RGB, 8, 3, 0, false));
    // One misfit per image: here five rows against four, then three channels where CMYK needs
    // four, a 32-bit float output, and a gray input for an RGB profile.
    Image wrongSize(tCM_ColorImageIF::createColorImage(4, 5, CS::cs_CMYK, 8, 4, 0, false));
    Image tooFewChannels(tCM_ColorImageIF::createColorImage(4, 4, CS::cs_CMYK, 8, 3, 0, false));
    Image floatOut(tCM_ColorImageIF::createColorImage(4, 4, CS::cs_CMYK, 32, 4, 0, false));
    Image grayIn(tCM_ColorImageIF::createColorImage(4, 4, CS::cs_GRAY, 8, 1, 0, false));
    Image good(tCM_ColorImageIF::createColorImage(4, 4, CS::cs_CMYK, 8, 4, 0, false));
    // Fills all 80 bytes with a marker, so a partial conversion of the rows that do fit would be
    // seen.
    std::memset(wrongSize->data(0), 0x5A, 4 * 5 * 4);
    EXPECT_FALSE(w->matchImage(*in, *wrongSize));
    EXPECT_EQ(sample(*wrongSize, 0, 0, 0), 0x5Au);
    EXPECT_FALSE(w->matchImage(*in, *tooFewChannels));
    EXPECT_FALSE(w->matchImage(*in, *floatOut));
    // The output fits in this call, so the refusal has to come from the input image.
    EXPECT_FALSE(w->matchImage(*grayIn, *good));
    Image empty(tCM_ColorImageIF::createColorImage(4, 0, CS::cs_RGB, 8, 3, 0, false));
    Image emptyOut(tCM_ColorImageIF::createColorImage(4, 0, CS::cs_CMYK, 8, 4, 0, false));
    // With zero rows there is nothing to convert, and since spaces and sizes fit, that counts as
    // success.
    EXPECT_TRUE(w->matchImage(*empty, *emptyOut));
}

} // namespace
