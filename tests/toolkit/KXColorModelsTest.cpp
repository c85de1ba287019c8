/*
 * Checks the conversions between RGB, HSB, CMYK, XYZ and Lab against worked or published numbers,
 * then by converting back. Components are doubles, with RGB nominally from 0 to 1 and hue in
 * degrees. The reverse step starts from the computed result and not from the table, so an error in
 * either direction shows. Values outside the nominal ranges have tests of their own, since they
 * have to stay defined.
 */
#include "KXColorModels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace KXColorModels;

namespace {

using Triple = std::array<double, 3>;
// These overloads bring the three-component colour types to one array form, so that a single
// expectNear() serves them all.
Triple v(const RgbColor& c) {
    return {c.r, c.g, c.b};
}
Triple v(const HsbColor& c) {
    return {c.h, c.s, c.b};
}
Triple v(const XyzColor& c) {
    return {c.x, c.y, c.z};
}
Triple v(const LabColor& c) {
    return {c.l, c.a, c.b};
}

void expectNear(const Triple& actual, const Triple& expected, double tolerance) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// Dark orange (0.5, 0.25, 0) as an example: the largest component is 0.5 and the spread 0.5, so
// the hue is 60 * 0.25 / 0.5 = 30, the saturation 0.5 / 0.5 = 1 and the brightness 0.5. Greys have
// no spread; their hue and saturation are expected as 0.
struct HsbCase {
    const char* name;
    RgbColor rgb;
    HsbColor hsb;
};

// Hand-worked from the hexcone definition; (1, 0, 0.5) exercises the negative fmod branch (-30 + 360).
const HsbCase hsbCases[] = {
    {"grey", {0.5, 0.5, 0.5}, {0.0, 0.0, 0.5}},
    {"black", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    {"white", {1.0, 1.0, 1.0}, {0.0, 0.0, 1.0}},
    {"red", {1.0, 0.0, 0.0}, {0.0, 1.0, 1.0}},
    {"rose", {1.0, 0.0, 0.5}, {330.0, 1.0, 1.0}},
    {"green", {0.0, 1.0, 0.0}, {120.0, 1.0, 1.0}},
    {"blue", {0.0, 0.0, 1.0}, {240.0, 1.0, 1.0}},
    {"yellow tie red wins", {1.0, 1.0, 0.0}, {60.0, 1.0, 1.0}},
    {"cyan tie green wins", {0.0, 0.5, 0.5}, {180.0, 1.0, 0.5}},
    {"dark orange", {0.5, 0.25, 0.0}, {30.0, 1.0, 0.5}},
};

} // namespace

TEST(KXColorModels, RgbToHsbAndBack) {
    for (const HsbCase& c : hsbCases) {
        SCOPED_TRACE(c.name);
        const HsbColor hsb = rgbToHsb(c.rgb);
        expectNear(v(hsb), v(c.hsb), 1e-9);
        expectNear(v(hsbToRgb(hsb)), v(c.rgb), 1e-9);
    }
}

TEST(KXColorModels, HueOutsideRangeGivesGrey) {
    // s 0.5, b 0.8: m = 0.4 in every component for a hue outside [0, 360).
    for (double hue : {360.0, 400.0, -1.0}) {
        SCOPED_TRACE(hue);
        expectNear(v(hsbToRgb({hue, 0.5, 0.8})), {0.4, 0.4, 0.4}, 1e-12);
    }
    // Just below 360 the last sextant still applies: a small blue part, about 0.0017, remains,
    // where the grey result would have 0 for red.
    const RgbColor nearRed = hsbToRgb({359.9, 1.0, 1.0});
    EXPECT_NEAR(nearRed.r, 1.0, 1e-12);
    EXPECT_NEAR(nearRed.g, 0.0, 1e-12);
    EXPECT_LT(nearRed.b, 0.01);
    EXPECT_GT(nearRed.b, 0.0);
}

TEST(KXColorModels, RgbToCmyk) {
    struct Case {
        RgbColor rgb;
        CmykColor cmyk;
    };
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0}},
        {{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0, 0.0}},
        {{1.0, 0.0, 0.0}, {0.0, 1.0, 1.0, 0.0}},
        {{0.5, 0.25, 0.0}, {0.0, 0.5, 1.0, 0.5}},
        // So dark that 1 - k is below 1e-9: no division, the inks stay 0.
        {{1e-12, 0.0, 0.0}, {0.0, 0.0, 0.0, 1.0 - 1e-12}},
    };
    // For (0.5, 0.25, 0) black is 1 - 0.5 = 0.5, and each ink is what is left, divided by 1 - k:
    // magenta (1 - 0.25 - 0.5) / 0.5 = 0.5, yellow 0.5 / 0.5 = 1.
    for (const Case& c : cases) {
        const CmykColor cmyk = rgbToCmyk(c.rgb);
        EXPECT_NEAR(cmyk.c, c.cmyk.c, 1e-12);
        EXPECT_NEAR(cmyk.m, c.cmyk.m, 1e-12);
        EXPECT_NEAR(cmyk.y, c.cmyk.y, 1e-12);
        EXPECT_DOUBLE_EQ(cmyk.k, c.cmyk.k);
        expectNear(v(cmykToRgb(cmyk)), v(c.rgb), 1e-12);
    }
}

TEST(KXColorModels, PublishedXyzAndLabValues) {
    // Reference values for sRGB under D65 as published with the sRGB matrices (white 0.95047, 1, 1.08883;
    // red L* 53.2408, a* 80.0925, b* 67.2032), to four decimals.
    struct Case {
        RgbColor rgb;
        XyzColor xyz;
        LabColor lab;
    };
    // The primaries give the matrix columns themselves, and white gives the row sums: 0.2126729 +
    // 0.7151522 + 0.0721750 = 1.0000001, hence the odd Y.
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, {0.95047, 1.0000001, 1.08883}, {100.0, 0.0, 0.0}},
        {{1.0, 0.0, 0.0}, {0.4124564, 0.2126729, 0.0193339}, {53.2408, 80.0925, 67.2032}},
        {{0.0, 1.0, 0.0}, {0.3575761, 0.7151522, 0.1191920}, {87.7347, -86.1827, 83.1793}},
        {{0.0, 0.0, 1.0}, {0.1804375, 0.0721750, 0.9503041}, {32.2970, 79.1875, -107.8602}},
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const XyzColor xyz = rgbToXyz(c.rgb);
        expectNear(v(xyz), v(c.xyz), 1e-7);
        // The wider tolerance fits Lab references given to four decimals; the XYZ values carry
        // seven.
        expectNear(v(xyzToLab(xyz)), v(c.lab), 5e-4);
    }
}

TEST(KXColorModels, LabOutsideSrgbIsReturnedUnclamped) {
    expectNear(v(labToXyz({0.0, 0.0, 0.0})), {0.0, 0.0, 0.0}, 1e-12);
    // Red and blue come out above 1 here; the conversion leaves it to its caller to clamp them.
    expectNear(v(xyzToRgb(labToXyz({100.0, 128.0, -128.0}))), {1.40, 0.54, 2.00}, 0.01);

    // A negative linear value takes the linear branch and stays negative rather than NaN.
    const RgbColor negative = xyzToRgb({0.0, 0.5, 0.0});
    // Red has a negative weight for Y in the XYZ to RGB matrix, so Y alone drives it below zero.
    EXPECT_LT(negative.r, 0.0);
    EXPECT_FALSE(std::isnan(negative.r));
}

TEST(KXColorModels, RoundTripThroughLabHoldsInsideSrgb) {
    // The published matrices are inverse to about 1e-7 only; saturated reds lose a little more than 1e-6.
    double worst = 0.0;
    for (int r = 0; r <= 20; ++r) {
        for (int g = 0; g <= 20; ++g) {
            for (int b = 0; b <= 20; ++b) {
                // Steps of 1 / 20 give 21 values per component, 9261 colours in all. Only the
                // largest error is kept, so a failure reports one number.
                const RgbColor in{r / 20.0, g / 20.0, b / 20.0};
                const RgbColor out = xyzToRgb(labToXyz(xyzToLab(rgbToXyz(in))));
                worst = std::max({worst, std::fabs(out.r - in.r), std::fabs(out.g - in.g), std::fabs(out.b - in.b)});
            }
        }
    }
    EXPECT_LT(worst, 2e-6);
}
