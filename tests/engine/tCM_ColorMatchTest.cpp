/*
 * Exercises the color match object, which converts colour arrays, library images and QImages
 * between an input and an output profile. The match prepares its conversion worlds at the first
 * accepted conversion, so tests that read black points or apply compensation directly convert a
 * colour first. Intent four adds black-point compensation, with black points either requested or
 * estimated, and several tests read those values to tell whether worlds exist. Expected numbers
 * come from transicc, from lcms2 or from plain arithmetic on the D50 white.
 */
#include "tCM_ColorMatch.h"
#include "ColorTestProfiles.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"

#include <QImage>
#include <QRandomGenerator>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using M = tCM_ColorMatchIF;
using Match = std::unique_ptr<tCM_ColorMatch>;
using xyzColor = tCM_ColorimetryIF::xyzColor;

using namespace ColorTestProfiles;

// Takes the intent as an int and leaves both black points on automatic unless a test requests
// luminances on the 0 to 100 scale.
Match match(const QString& src, const QString& dst, int intent, double srcY = M::c_blackPointComp_auto,
            double dstY = M::c_blackPointComp_auto) {
    return Match(static_cast<tCM_ColorMatch*>(M::createColorMatch(src, dst, W::eRenderingIntent(intent), srcY, dstY)));
}

// Reads a 16-bit sample of row 0. The copy through memcpy makes no demand on the alignment of the
// address.
std::uint16_t word(const tCM_ColorImageIF& image, int x, int c) {
    std::uint16_t v;
    std::memcpy(&v, image.data(0, x, c), 2);
    return v;
}

// Reads row 0 of an image with 8-bit samples; on 16-bit data it would return half a sample.
unsigned byteAt(const tCM_ColorImageIF& image, int x, int c) {
    return *static_cast<const unsigned char*>(image.data(0, x, c));
}

TEST(ColorMatch, FactoriesStoreRequestsAndReportNoBlackPointOutsideIntentFour) {
    Match m = match(sRGB, adobeRGB, W::ri_RelativeColorimetric);
    ASSERT_TRUE(m->inputProfile() && m->outputProfile());
    EXPECT_EQ(m->renderingIntent(), W::ri_RelativeColorimetric);
    // -1 stands for "no black point". It has to read the same before and after the conversion
    // below, since this intent uses none.
    EXPECT_EQ(m->blackPointComp_srcY(), -1.0);
    const rgbColor in{1, 0, 0};
    rgbColor out{};
    ASSERT_TRUE(m->matchColors(&in, &out, 1));
    EXPECT_NEAR(out.r * 255, 218.898, 0.02); // transicc, as in the world tests
    EXPECT_EQ(m->blackPointComp_srcY(), -1.0);
    EXPECT_EQ(m->blackPointComp_dstY(), -1.0);

    // The default factory gives a match with no profiles and perceptual intent, so conversions
    // fail until profiles are set.
    std::unique_ptr<M> empty(M::createColorMatch());
    EXPECT_EQ(empty->inputProfile(), nullptr);
    EXPECT_EQ(empty->renderingIntent(), W::ri_Perceptual);
    EXPECT_FALSE(empty->matchColors(&in, &out, 1));
    // Without an input profile the camera-profile settings answer neutrally.
    EXPECT_EQ(empty->temperature(), 0.0);
    EXPECT_FALSE(empty->isD65_10degree());
    // There is no input profile for these settings to go to; the calls just have to return
    // normally.
    empty->setTemperature(5000);
    empty->setD65_10degree(true);
    xyzColor white{};
    EXPECT_FALSE(empty->getInputXYZTag(CS::tag_wtpt, white));
    EXPECT_FALSE(empty->setOutputXYZTag(CS::tag_wtpt, white));

    // A missing file leaves that side empty; every conversion then fails.
    Match missing = match(QStringLiteral("/nonexistent.icc"), adobeRGB, W::ri_Perceptual);
    // The factory still returns an object when a profile cannot be opened, so callers learn of the
    // failure from the null profile or the first conversion.
    EXPECT_EQ(missing->inputProfile(), nullptr);
    EXPECT_FALSE(missing->matchColors(&in, &out, 1));
}

TEST(ColorMatch, CopyTakesProfilesIntentAndBlackPointsInUse) {
    Match m = match(sRGB, xyz, W::ri_RelativeColorimetricBPC, 0.0, 5.0);
    const rgbColor in{0, 0, 0};
    XYZColor out{};
    // Converting first makes the match build its worlds, so the copy is taken from one whose black
    // points are in use.
    ASSERT_TRUE(m->matchColors(&in, &out, 1, false, false));
    std::unique_ptr<M> copy(M::createColorMatch(*m));
    EXPECT_EQ(copy->renderingIntent(), W::ri_RelativeColorimetricBPC);
    // The copy holds profile objects of its own, not the pointers of the original.
    EXPECT_NE(copy->inputProfile(), m->inputProfile());
    XYZColor again{};
    ASSERT_TRUE(copy->matchColors(&in, &again, 1, false, false));
    // Exact comparison is possible because both matches run the same calculation on the same
    // input.
    EXPECT_DOUBLE_EQ(again.Y, out.Y);
    EXPECT_EQ(copy->blackPointComp_dstY(), 5.0);
}

TEST(ColorMatch, BlackPointCompensationOfColours) {
    // Requests source black 0 and destination black 5, so nothing is estimated and the results can
    // be worked out by hand.
    Match m = match(sRGB, xyz, W::ri_RelativeColorimetricBPC, 0.0, 5.0);
    const rgbColor in[2] = {{0, 0, 0}, {1, 1, 1}};
    XYZColor out[2]{};
    ASSERT_TRUE(m->matchColors(in, out, 2, false, false));
    EXPECT_EQ(m->blackPointComp_srcY(), 0.0);
    EXPECT_EQ(m->blackPointComp_dstY(), 5.0);
    // The factor is (100 - 5) / (100 - 0) = 0.95. A value becomes 0.95 times itself plus 0.05
    // times the D50 white.
    EXPECT_DOUBLE_EQ(m->blackPointCompensationScaleFactor(), 0.95);
    // Black maps to 0.05 of the white: 0.05 * 96.422 = 4.8211 for X, and 0.05 * 82.521 = 4.12605
    // for Z.
    EXPECT_NEAR(out[0].X, 4.8211, 1e-3);
    EXPECT_NEAR(out[0].Y, 5.0, 1e-3);
    EXPECT_NEAR(out[0].Z, 4.12605, 1e-3);
    // White stays white (sRGB white is D50 in the connection space).
    EXPECT_NEAR(out[1].Y, 100.0, 0.01);

    XYZColor values[2] = {{0, 0, 0}, {96.422, 100, 82.521}};
    // The direct call works in place on XYZ values of the 0 to 100 scale. For white, 0.95 * 96.422
    // + 0.05 * 96.422 gives 96.422 again.
    ASSERT_TRUE(m->applyBlackPointCompensation(values, 2));
    EXPECT_NEAR(values[0].X, 4.8211, 1e-9);
    EXPECT_NEAR(values[0].Z, 4.12605, 1e-9);
    EXPECT_NEAR(values[1].X, 96.422, 1e-9);
    EXPECT_NEAR(values[1].Z, 82.521, 1e-9);
}

TEST(ColorMatch, BlackPointCompensationOfImagesHonoursTheLayout) {
    Match m = match(sRGB, xyz, W::ri_RelativeColorimetricBPC, 0.0, 5.0);
    const rgbColor black{0, 0, 0};
    XYZColor unused{};
    ASSERT_TRUE(m->matchColors(&black, &unused, 1, false, false)); // builds, c = 0.95
    // Interleaved, and reversed with an extra channel: both give (1580, 1638, 1352).
    Image plain(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_XYZ, 16, 3, 0, false));
    // This layout stores the channels in reverse order beside one extra channel. The data(row, x,
    // c) addressing hides that, so the loops below serve both images.
    Image reversed(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_XYZ, 16, 3, 1, true));
    for (tCM_ColorImageIF* image : {plain.get(), reversed.get()}) {
        std::memset(image->data(0, 0, 0), 0, 2);
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                std::memset(image->data(0, x, c), 0, 2);
        // In 16-bit XYZ samples 1.0 is stored as 32768, so black becomes 0.05 * 32768 = 1638 for
        // Y, 0.048211 * 32768 = 1580 for X and 0.0412605 * 32768 = 1352 for Z.
        ASSERT_TRUE(m->applyBlackPointCompensation(*image));
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(word(*image, x, 0), 1580);
            EXPECT_EQ(word(*image, x, 1), 1638);
            EXPECT_EQ(word(*image, x, 2), 1352);
        }
    }
    // Compensation on images accepts 16-bit XYZ; an RGB image and an 8-bit XYZ image are both
    // refused.
    Image rgb16(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_RGB, 16, 3, 0, false));
    Image xyz8(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_XYZ, 8, 3, 0, false));
    EXPECT_FALSE(m->applyBlackPointCompensation(*rgb16));
    EXPECT_FALSE(m->applyBlackPointCompensation(*xyz8));
}

TEST(ColorMatch, UnusableBlackPointsFailEveryIntentFourConversion) {
    const rgbColor in{0.5, 0.5, 0.5};
    XYZColor out{};
    LabColor labOut{};
    // A requested source black of 100, and a gray output whose black point cannot be estimated.
    Match hundred = match(sRGB, xyz, W::ri_RelativeColorimetricBPC, 100.0, 0.0);
    // With a source black of 100 the factor's divisor, 100 - 100, is zero, so no factor exists and
    // the conversion has to fail.
    EXPECT_FALSE(hundred->matchColors(&in, &out, 1, false, false));
    // -1 reports that no usable factor was found.
    EXPECT_EQ(hundred->blackPointCompensationScaleFactor(), -1.0);
    Match grayOut = match(sRGB, gray, W::ri_RelativeColorimetricBPC);
    Image rgb(tCM_ColorImageIF::createColorImage(2, 2, CS::cs_RGB, 8, 3, 0, false));
    Image grayImage(tCM_ColorImageIF::createColorImage(2, 2, CS::cs_GRAY, 8, 1, 0, false));
    // 2 * 2 pixels of 3 bytes make 12 bytes of mid grey.
    std::memset(rgb->data(0), 0x80, 12);
    EXPECT_FALSE(grayOut->matchImage(*rgb, *grayImage, nullptr));
    EXPECT_EQ(grayOut->blackPointComp_dstY(), -1.0);
    // The same intent succeeds with a Lab output and automatic black points, which ties the
    // failures above to their black points and not to the intent.
    Match fine = match(sRGB, lab, W::ri_RelativeColorimetricBPC);
    EXPECT_TRUE(fine->matchColors(&in, &labOut, 1));
}

TEST(ColorMatch, BlackPointEstimates) {
    Match m = match(sRGB, xyz, W::ri_RelativeColorimetric);
    // Expected luminances on the 0 to 100 scale; -1 means that no estimate is possible. Lab and
    // XYZ have a tolerance of 0 because they must answer exactly 0.
    struct Case {
        QString path;
        double expected, tolerance;
    } cases[] = {
        {lab, 0.0, 0.0},
        {xyz, 0.0, 0.0},
        {sRGB, 0.0, 0.01},
        {gray, -1.0, 0.0},
    };
    for (const Case& c : cases) {
        Profile p(CS::createProfile(c.path, false));
        ASSERT_TRUE(p) << c.path.toStdString();
        // The match only supplies the method here. The estimate concerns the profile passed in,
        // not the match's own pair.
        EXPECT_NEAR(m->estimateBlackPoint(*p), c.expected, c.tolerance) << c.path.toStdString();
    }
    // The printer profile's darkest black through the perceptual round trip; lcms2's own
    // detection (a different algorithm) is a rough cross-check.
    Profile fogra(CS::createProfile(fogra39, false));
    const double estimate = m->estimateBlackPoint(*fogra);
    cmsCIEXYZ bp{};
    ASSERT_TRUE(cmsDetectBlackPoint(&bp, static_cast<tCM_ColorProfile_MAX&>(*fogra).iccProfile(),
                                    INTENT_RELATIVE_COLORIMETRIC, 0));
    EXPECT_GT(estimate, 0.5);
    // lcms2 reports its black point with white at Y = 1, hence the factor 100 before the
    // comparison.
    EXPECT_NEAR(estimate, bp.Y * 100.0, 1.0);
}

TEST(ColorMatch, RefusedCallsBuildNoWorlds) {
    Match m = match(sRGB, lab, W::ri_RelativeColorimetricBPC, 0.0, 5.0);
    const rgbColor rgb{0.5, 0.5, 0.5};
    const cmykColor cmyk{0.5, 0.5, 0.5, 0.5};
    LabColor out{};
    // Three refusals follow: a count of zero, a null input, and a value type with four channels
    // for an RGB profile.
    EXPECT_FALSE(m->matchColors(&rgb, &out, 0));
    // The cast gives the null pointer a type, which selects the RGB overload.
    EXPECT_FALSE(m->matchColors(static_cast<const rgbColor*>(nullptr), &out, 1));
    EXPECT_FALSE(m->matchColors(&cmyk, &out, 1)); // the input is RGB, not CMYK
    // The requested black point 0 would show here if a refused call had built the worlds; it does
    // show after the accepted call below.
    EXPECT_EQ(m->blackPointComp_srcY(), -1.0);
    ASSERT_TRUE(m->matchColors(&rgb, &out, 1));
    EXPECT_EQ(m->blackPointComp_srcY(), 0.0);
}

TEST(ColorMatch, SettingsDropOrKeepTheWorlds) {
    Match m = match(sRGB, lab, W::ri_RelativeColorimetricBPC, 0.0, 5.0);
    const rgbColor rgb{0.2, 0.4, 0.6};
    LabColor out{};
    ASSERT_TRUE(m->matchColors(&rgb, &out, 1));
    // Throughout this test 5.0 means the worlds are still there and -1 means they were dropped.
    EXPECT_EQ(m->blackPointComp_dstY(), 5.0);

    m->setD65_10degree(true); // keeps the worlds
    EXPECT_EQ(m->blackPointComp_dstY(), 5.0);

    // A path that names no profile changes nothing.
    EXPECT_FALSE(m->setInputProfile(QStringLiteral("/nonexistent/profile.icc")));
    // A failed change must leave the former profile and its worlds in use, which the conversion on
    // the next line confirms.
    EXPECT_EQ(m->blackPointComp_dstY(), 5.0);
    ASSERT_TRUE(m->matchColors(&rgb, &out, 1));

    // Changing the intent discards the worlds at once, so the black point reads -1 even before the
    // next conversion.
    m->setRenderingIntent(W::ri_RelativeColorimetric);
    EXPECT_EQ(m->blackPointComp_dstY(), -1.0);
    LabColor relative{};
    ASSERT_TRUE(m->matchColors(&rgb, &relative, 1));
    // Still -1 after rebuilding, now because the new intent has no compensation.
    EXPECT_EQ(m->blackPointComp_dstY(), -1.0);
    EXPECT_GT(std::fabs(relative.L - out.L), 1.0); // the compensation lifted the colour

    // An accepted profile has to take effect at the next conversion: the same RGB numbers mean
    // another colour in Adobe RGB, so a and b move by more than 1 in sum.
    ASSERT_TRUE(m->setInputProfile(adobeRGB));
    LabColor adobe{};
    ASSERT_TRUE(m->matchColors(&rgb, &adobe, 1));
    EXPECT_GT(std::fabs(adobe.a - relative.a) + std::fabs(adobe.b - relative.b), 1.0);
}

TEST(ColorMatch, OutputWhitePointOverrideReachesBothImagePaths) {
    // Absolute colorimetric to paper: overriding the paper white with D50 makes it relative.
    Match absolute = match(sRGB, fogra39, W::ri_AbsoluteColorimetric);
    Match relative = match(sRGB, fogra39, W::ri_RelativeColorimetric);
    xyzColor paper{};
    ASSERT_TRUE(absolute->getOutputXYZTag(CS::tag_wtpt, paper));
    // Makes sure the paper white really differs from D50, whose Z is 0.82521; otherwise the
    // override would change nothing and the test could not fail.
    EXPECT_GT(std::fabs(paper.Z - 0.82521), 0.01);
    // Tag values use a scale with white at Y = 1, unlike the colour values of 0 to 100 elsewhere.
    // The override is made before the first conversion.
    ASSERT_TRUE(absolute->setOutputXYZTag(CS::tag_wtpt, xyzColor{0.96422, 1.0, 0.82521}));
    // A single pixel and 6400 pixels, so that small and large images, which take different
    // conversion paths, both have to see the new white.
    for (int size : {1, 80}) {
        Image in(tCM_ColorImageIF::createColorImage(size, size, CS::cs_RGB, 8, 3, 0, false));
        // The fixed seed repeats the same pixels from run to run.
        QRandomGenerator rng(3);
        auto* bytes = static_cast<unsigned char*>(in->data(0));
        for (int i = 0; i < size * size * 3; ++i)
            bytes[i] = static_cast<unsigned char>(rng.bounded(256));
        Image a(tCM_ColorImageIF::createColorImage(size, size, CS::cs_CMYK, 8, 4, 0, false));
        Image r(tCM_ColorImageIF::createColorImage(size, size, CS::cs_CMYK, 8, 4, 0, false));
        ASSERT_TRUE(absolute->matchImage(*in, *a, nullptr));
        ASSERT_TRUE(relative->matchImage(*in, *r, nullptr));
        int worst = 0;
        // Walks both results as packed rows of four bytes per pixel and keeps the largest
        // difference of a single ink.
        for (int i = 0; i < size * size * 4; ++i)
            worst = std::max(worst, std::abs(int(static_cast<const unsigned char*>(a->data(0))[i]) -
                                             int(static_cast<const unsigned char*>(r->data(0))[i])));
        // One 8-bit step leaves room for rounding alone.
        EXPECT_LE(worst, 1) << size;
    }
}

// `transicc -n -t1 -i sRGB.icc -o fogra39.icc`, CMYK in percent.
TEST(ColorMatch, RgbImageToPrinterAgreesWithTransicc) {
    struct Case {
        unsigned char rgb[3];
        double cmyk[4];
    } cases[] = {
        {{255, 0, 0}, {0.0, 94.4869, 99.6277, 0.0}},         {{0, 255, 0}, {64.2252, 0.0, 99.1211, 0.0}},
        {{0, 0, 255}, {99.0204, 74.0749, 0.0, 0.0}},         {{128, 64, 32}, {0.0, 69.0227, 92.9915, 58.8769}},
        {{10, 200, 250}, {64.9760, 1.6876, 4.9134, 0.0366}}, {{0, 0, 0}, {99.9832, 88.1910, 51.2566, 100.0}},
    };
    // The image is one row with a pixel for each case, so its width follows the table.
    const int n = int(std::size(cases));
    Match m = match(sRGB, fogra39, W::ri_RelativeColorimetric);
    Image in(tCM_ColorImageIF::createColorImage(n, 1, CS::cs_RGB, 8, 3, 0, false));
    // The output has 16 bits although the input has 8, so the test covers mixed depths and the
    // comparison has finer steps.
    Image out(tCM_ColorImageIF::createColorImage(n, 1, CS::cs_CMYK, 16, 4, 0, false));
    for (int i = 0; i < n; ++i)
        std::memcpy(in->data(0, i, 0), cases[i].rgb, 3);
    ASSERT_TRUE(m->matchImage(*in, *out, nullptr));
    // Dividing by 655.35 turns a word into percent: 65535 / 655.35 = 100. The tolerance is 0.3
    // percent of ink.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(word(*out, i, c) / 655.35, cases[i].cmyk[c], 0.3) << i << " " << c;
}

TEST(ColorMatch, ImageRoadRefusesMismatchedImagesUntouched) {
    Match m = match(sRGB, fogra39, W::ri_RelativeColorimetric);
    Image in(tCM_ColorImageIF::createColorImage(3, 3, CS::cs_RGB, 8, 3, 0, false));
    Image smaller(tCM_ColorImageIF::createColorImage(3, 2, CS::cs_CMYK, 8, 4, 0, false));
    Image rgbOut(tCM_ColorImageIF::createColorImage(3, 3, CS::cs_RGB, 8, 3, 0, false));
    Image labIn(tCM_ColorImageIF::createColorImage(3, 3, CS::cs_Lab, 8, 3, 0, false));
    Image cmyk(tCM_ColorImageIF::createColorImage(3, 3, CS::cs_CMYK, 8, 4, 0, false));
    // Fills the outputs with a known byte so that a write by a refused call would show.
    std::memset(smaller->data(0), 0x33, 3 * 2 * 4);
    std::memset(rgbOut->data(0), 0x33, 27);
    // In turn: an output with a row too few, an RGB output for a CMYK profile, and a Lab input for
    // an RGB profile.
    EXPECT_FALSE(m->matchImage(*in, *smaller, nullptr));
    EXPECT_FALSE(m->matchImage(*in, *rgbOut, nullptr));
    EXPECT_FALSE(m->matchImage(*labIn, *cmyk, nullptr));
    EXPECT_EQ(byteAt(*smaller, 0, 0), 0x33u);
    EXPECT_EQ(byteAt(*rgbOut, 0, 0), 0x33u);
}

TEST(ColorMatch, CompensatedImageRoadLiftsBlackTowardsThePrinterBlack) {
    // sRGB black (Y 0) goes to the printer's black point instead of being clipped; the result is
    // checked against lcms2's own black-point compensation, a different algorithm: roughly.
    Match bpc = match(sRGB, fogra39, W::ri_RelativeColorimetricBPC);
    Image in(tCM_ColorImageIF::createColorImage(5, 1, CS::cs_RGB, 16, 3, 0, false));
    // Each value is used for all three channels, giving neutral greys from black to white.
    const std::uint16_t greys[5] = {0, 4000, 12000, 30000, 65535};
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
            std::memcpy(in->data(0, x, c), &greys[x], 2);
    Image out(tCM_ColorImageIF::createColorImage(5, 1, CS::cs_CMYK, 16, 4, 0, false));
    ASSERT_TRUE(bpc->matchImage(*in, *out, nullptr));
    // The destination black was left on automatic, so it has a value only after the conversion has
    // made the match estimate it.
    EXPECT_GT(bpc->blackPointComp_dstY(), 0.5);
    EXPECT_NEAR(bpc->blackPointComp_srcY(), 0.0, 0.01);

    Profile srgb(CS::createProfile(sRGB, false));
    Profile fogra(CS::createProfile(fogra39, false));
    // The reference transform names its 16-bit layouts itself, so it depends on lcms2 and the two
    // profiles but not on the code under test.
    cmsHTRANSFORM reference =
        cmsCreateTransform(static_cast<tCM_ColorProfile_MAX&>(*srgb).iccProfile(), TYPE_RGB_16,
                           static_cast<tCM_ColorProfile_MAX&>(*fogra).iccProfile(), TYPE_CMYK_16,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(reference);
    std::uint16_t expected[5 * 4];
    // Reads the row as packed RGB words and writes four words per pixel, which is why the result
    // is indexed with 4 * x below.
    cmsDoTransform(reference, in->data(0), expected, 5);
    cmsDeleteTransform(reference);
    // Compare both in Lab through the printer profile.
    Match toLab = match(fogra39, lab, W::ri_RelativeColorimetric);
    cmykColor ours[5], theirs[5];
    for (int x = 0; x < 5; ++x) {
        // Colour values run from 0 to 1, so full ink 65535 becomes 1.0.
        ours[x] = {word(*out, x, 0) / 65535.0, word(*out, x, 1) / 65535.0, word(*out, x, 2) / 65535.0,
                   word(*out, x, 3) / 65535.0};
        theirs[x] = {expected[4 * x] / 65535.0, expected[4 * x + 1] / 65535.0, expected[4 * x + 2] / 65535.0,
                     expected[4 * x + 3] / 65535.0};
    }
    LabColor a[5], b[5];
    ASSERT_TRUE(toLab->matchColors(ours, a, 5));
    ASSERT_TRUE(toLab->matchColors(theirs, b, 5));
    // Only lightness is compared, within 2 units, since the two algorithms need not agree closely.
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(a[x].L, b[x].L, 2.0) << x;
    // The compensated black is the printer's black, lighter than nothing.
    EXPECT_GT(a[0].L, 5.0);
}

TEST(ColorMatch, QImageRoadConvertsInPlaceAndNeverWritesSharedPixels) {
    Match m = match(sRGB, adobeRGB, W::ri_RelativeColorimetric);
    QImage original(2, 2, QImage::Format_RGB32);
    original.fill(0xFFFF0000u);
    // Copying a QImage shares the pixel buffer until one side is written. The conversion into the
    // copy must therefore detach it first, or the original would change too.
    QImage shared = original;
    ASSERT_TRUE(m->matchImage(original, shared));
    EXPECT_EQ(original.pixel(0, 0), 0xFFFF0000u);
    // Red 255 converts to about 218.9, stored as 219 or DB; the alpha byte stays FF.
    EXPECT_EQ(shared.pixel(1, 1), 0xFFDB0000u);
    // Passing one image as both source and target converts it in place.
    ASSERT_TRUE(m->matchImage(original, original));
    EXPECT_EQ(original.pixel(0, 1), 0xFFDB0000u);
    // Three bytes per pixel is a layout this call does not accept as output.
    QImage wrong(2, 2, QImage::Format_RGB888);
    EXPECT_FALSE(m->matchImage(original, wrong));
}

TEST(ColorMatch, CreateMatched) {
    Profile fogra(CS::createProfile(fogra39, false));
    Profile srgb(CS::createProfile(sRGB, false));
    Image rgb(tCM_ColorImageIF::createColorImage(4, 2, CS::cs_RGB, 8, 3, 0, false));
    std::memset(rgb->data(0), 0x40, 4 * 2 * 3);
    // The source side comes from the profile attached to the image, so without one the result is
    // null.
    EXPECT_EQ(rgb->createMatched(*fogra, W::ri_Perceptual, nullptr), nullptr); // no attached profile
    // The image is given a plain pointer; ownership stays with the smart pointer, which here
    // outlives the calls.
    rgb->setColorProfile(srgb.get());
    Image cmyk(rgb->createMatched(*fogra, W::ri_Perceptual, nullptr));
    ASSERT_TRUE(cmyk);
    // Color space and channel count follow the destination profile, while the 8-bit depth follows
    // the source image.
    EXPECT_EQ(cmyk->colorSpace(), CS::cs_CMYK);
    EXPECT_EQ(cmyk->channels(), 4);
    EXPECT_EQ(cmyk->bitsPerChannel(), 8);
    ASSERT_TRUE(cmyk->colorProfile());
    // Compares descriptions and not addresses, so it does not matter whether the result holds the
    // same profile object or another one.
    EXPECT_EQ(cmyk->colorProfile()->description(), fogra->description());
    EXPECT_GT(byteAt(*cmyk, 0, 3), 0u); // a dark grey carries black ink

    // A float image gives a 16-bit result that the match can write.
    float samples[2 * 3] = {0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f};
    Image floats(tCM_ColorImageIF::createColorImage(samples, 2, 1, CS::cs_RGB, 32, 3, 0, false));
    floats->setColorProfile(srgb.get());
    Profile adobe(CS::createProfile(adobeRGB, false));
    Image matched(floats->createMatched(*adobe, W::ri_RelativeColorimetric, nullptr));
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->bitsPerChannel(), 16);
    // Pixel 1 is the red one. 65535 / 255 = 257 converts its word to the 0 to 255 scale.
    EXPECT_NEAR(word(*matched, 1, 0) / 257.0, 218.898, 0.05);
}

TEST(ColorMatch, SeparateMatchesRunInParallelWithTheSameResults) {
    // One match per thread, as the application's workers do: no shared state, no cache.
    const int size = 96;
    // The source is filled before any thread starts and is then only read, so the threads can
    // share it.
    Image in(tCM_ColorImageIF::createColorImage(size, size, CS::cs_RGB, 16, 3, 0, false));
    QRandomGenerator rng(11);
    auto* words = static_cast<std::uint16_t*>(in->data(0));
    for (int i = 0; i < size * size * 3; ++i)
        words[i] = static_cast<std::uint16_t>(rng.bounded(65536));
    // Builds its own match and wraps the caller's vector as the destination, so threads write to
    // separate memory. The vector gets its full size first, because the image points into it.
    auto convert = [&](std::vector<unsigned char>& out) {
        Match m = match(sRGB, fogra39, W::ri_Perceptual);
        out.assign(std::size_t(size) * size * 4, 0);
        Image dst(tCM_ColorImageIF::createColorImage(out.data(), size, size, CS::cs_CMYK, 8, 4, 0, false));
        // Repeating the conversion with one match also exercises the worlds after they have been
        // built, and gives the threads more time to overlap.
        for (int round = 0; round < 5; ++round)
            if (!m->matchImage(*in, *dst, nullptr))
                out.clear();
    };
    std::vector<unsigned char> serial;
    convert(serial);
    // Created at full size up front: the threads hold references to the elements, which a growing
    // vector would invalidate.
    std::vector<std::vector<unsigned char>> results(4);
    std::vector<std::thread> threads;
    // std::thread copies its arguments, so std::ref is needed for the results to land in this
    // vector.
    for (auto& r : results)
        threads.emplace_back(convert, std::ref(r));
    // Joining first ends the writes, so the comparison below reads finished buffers.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, serial);
}

} // namespace
