// Colorimetric conversions, transfer curves, adaptation and lookup tables against independent
// references: LittleCMS for L*a*b* <-> XYZ, Lindbloom's published Bradford matrices, IEC 61966-2-1
// sRGB values, the published correlated colour temperatures of the CIE illuminants.

#include "tCM_ColorimetryIF.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>

using C = tCM_ColorimetryIF;

namespace {

// Both whites are on the scale where Y is 1, which is the xyzColor scale in these tests. XYZColor
// holds the same quantities times 100, so a colour and its white must be converted together before
// they are compared.
const C::xyzColor kD50{0.96422, 1.0, 0.82521};
const C::xyzColor kD65{0.95047, 1.0, 1.08883};

// LittleCMS takes the white first, then the output, then the input. L*a*b* depends only on the
// ratios to the white, so the unscaled Y = 1 values can go straight in.
C::LabColor lcmsLab(const C::xyzColor& xyz, const C::xyzColor& white) {
    const cmsCIEXYZ w{white.X, white.Y, white.Z};
    const cmsCIEXYZ in{xyz.X, xyz.Y, xyz.Z};
    cmsCIELab lab;
    cmsXYZ2Lab(&w, &lab, &in);
    return {lab.L, lab.a, lab.b};
}

// The result comes back on the scale of the white passed in, here Y = 1, so it compares directly
// with xyzColor and needs a factor of 100 against XYZColor.
C::xyzColor lcmsXyz(const C::LabColor& lab, const C::xyzColor& white) {
    const cmsCIEXYZ w{white.X, white.Y, white.Z};
    const cmsCIELab in{lab.L, lab.a, lab.b};
    cmsCIEXYZ xyz;
    cmsLab2XYZ(&w, &xyz, &in);
    return {xyz.X, xyz.Y, xyz.Z};
}

} // namespace

// XYZ -> L*a*b* -> XYZ against LittleCMS, across both branches of the curve and both whites.
TEST(ColorimetryLab, MatchesLittleCms) {
    // The values are picked by their ratio to the white, with the break at 216/24389, about
    // 0.00886. {0.002, 0.003, 0.001} lies wholly on the linear segment, {0.01, 0.0075, 0.2} has
    // only Y below the break and so mixes both branches, and {1.2, 1.1, 1.0} is brighter than the
    // white, which must not be clipped at L = 100.
    const C::xyzColor colours[] = {
        {0.96422, 1.0, 0.82521}, {0.5, 0.25, 0.25},        {0.1, 0.2, 0.3},          {0.002, 0.003, 0.001},
        {0.0, 0.0, 0.0},         {0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141},
        {0.01, 0.0075, 0.2},     {1.2, 1.1, 1.0},
    };
    for (const auto& white : {kD50, kD65}) {
        for (const auto& xyz : colours) {
            const C::LabColor expected = lcmsLab(xyz, white);
            const C::LabColor lab = xyz.toLab(white);
            EXPECT_NEAR(lab.L, expected.L, 1e-9) << xyz.X << " " << xyz.Y << " " << xyz.Z;
            EXPECT_NEAR(lab.a, expected.a, 1e-9);
            EXPECT_NEAR(lab.b, expected.b, 1e-9);

            C::LabColor viaStatic;
            // Exact equality here: the static form has to give the very same L as the member
            // function, not just a close one.
            C::xyz2lab(xyz, viaStatic, white);
            EXPECT_EQ(viaStatic.L, lab.L);

            // Scaling both the colour and the white by 100 leaves the ratios alone, so the
            // expected L*a*b* values stay the same.
            const C::XYZColor big = xyz.toXYZ();
            const C::LabColor labBig = big.toLab(white.toXYZ());
            EXPECT_NEAR(labBig.L, expected.L, 1e-9);
            EXPECT_NEAR(labBig.a, expected.a, 1e-9);
            EXPECT_NEAR(labBig.b, expected.b, 1e-9);

            // The reference inverse starts from the LittleCMS L*a*b* and ours from our own, so the
            // comparison spans both directions. The check of Y against the input is tighter
            // because it is a pure round trip that involves no second library.
            const C::xyzColor back = lcmsXyz(expected, white);
            const C::xyzColor ours = lab.toxyz(white);
            EXPECT_NEAR(ours.X, back.X, 1e-9);
            EXPECT_NEAR(ours.Y, back.Y, 1e-9);
            EXPECT_NEAR(ours.Z, back.Z, 1e-9);
            EXPECT_NEAR(ours.Y, xyz.Y, 1e-12);

            const C::XYZColor oursBig = lab.toXYZ(white.toXYZ());
            // 1e-7 is the 1e-9 tolerance carried over to the scale that is 100 times larger.
            EXPECT_NEAR(oursBig.X, 100.0 * back.X, 1e-7);
            EXPECT_NEAR(oursBig.Z, 100.0 * back.Z, 1e-7);
        }
    }
}

// These cases need no library: each expected value follows by hand from the definition, so a
// mistake in calling the reference cannot hide one in the conversion.
TEST(ColorimetryLab, WorkedExamples) {
    const C::LabColor white = kD50.toLab(kD50);
    EXPECT_NEAR(white.L, 100.0, 1e-12);
    EXPECT_NEAR(white.a, 0.0, 1e-12);
    EXPECT_NEAR(white.b, 0.0, 1e-12);
    const C::xyzColor back = C::LabColor{100.0, 0.0, 0.0}.toxyz(kD50);
    EXPECT_NEAR(back.X, kD50.X, 1e-12);
    EXPECT_NEAR(back.Y, kD50.Y, 1e-12);
    EXPECT_NEAR(back.Z, kD50.Z, 1e-12);

    // A ratio of exactly 216/24389 takes the linear segment: 841/108 * t + 16/116, L = 8.
    const double t = 216.0 / 24389.0;
    // With a white of 1 in each component the ratio is t itself. The linear segment gives 2/29 +
    // 4/29 = 6/29, and 116 * 6/29 - 16 = 8.
    const C::LabColor onBreak = C::xyzColor{t, t, t}.toLab({1.0, 1.0, 1.0});
    EXPECT_NEAR(onBreak.L, 116.0 * (841.0 / 108.0 * t + 16.0 / 116.0) - 16.0, 1e-12);
    EXPECT_NEAR(onBreak.L, 8.0, 1e-9);

    // A dark colour round-trips, and the inverse is continuous at L = 8.
    const C::LabColor dark{5.0, 3.0, -2.0};
    // For L = 5 the Y term is 21/116, about 0.181; a = 3 adds 0.006 for X and b = -2 adds 0.01 for
    // Z. All three stay below 6/29, about 0.207, so the whole round trip runs on the linear
    // segment.
    const C::LabColor darkBack = dark.toxyz(kD50).toLab(kD50);
    EXPECT_NEAR(darkBack.L, 5.0, 1e-9);
    EXPECT_NEAR(darkBack.a, 3.0, 1e-9);
    EXPECT_NEAR(darkBack.b, -2.0, 1e-9);
    // The two values of L fall on different branches of the inverse. Near L = 8 the luminance
    // rises by about 0.0011 per unit of L, so a step of 2e-9 may change Y by about 2e-12; a larger
    // gap means that the branches do not meet.
    const double below = C::LabColor{8.0 - 1e-9, 0, 0}.toxyz(kD50).Y;
    const double above = C::LabColor{8.0 + 1e-9, 0, 0}.toxyz(kD50).Y;
    EXPECT_NEAR(below, above, 1e-10);
}

TEST(ColorimetryLab, BatchConversions) {
    const C::xyzColor in[3] = {{0.1, 0.2, 0.3}, {0.5, 0.25, 0.25}, kD50};
    C::LabColor lab[3];
    C::xyz2lab(in, lab, 3, kD50);
    C::xyzColor out[3];
    C::lab2xyz(lab, out, 3, kD50);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(out[i].X, in[i].X, 1e-12);
        EXPECT_NEAR(out[i].Z, in[i].Z, 1e-12);
    }
    // A zero or negative count must write nothing. The first input has Y = 0.2 and so a positive
    // L, which means that -1 can only survive if the element was not touched.
    C::LabColor untouched[1] = {{-1.0, -1.0, -1.0}};
    C::xyz2lab(in, untouched, 0, kD50);
    C::xyz2lab(in, untouched, -5, kD50);
    EXPECT_EQ(untouched[0].L, -1.0);
}

// A white with a zero component gives finite values instead of infinities and NaNs.
TEST(ColorimetryLab, ZeroWhiteGivesFiniteValues) {
    // Here all three ratios would divide by zero. In the second case only X and Z of the white are
    // zero, which puts a and b at risk while Y is still an ordinary ratio.
    const C::LabColor lab = C::xyzColor{0.5, 0.5, 0.5}.toLab({0.0, 0.0, 0.0});
    EXPECT_TRUE(std::isfinite(lab.L) && std::isfinite(lab.a) && std::isfinite(lab.b));
    EXPECT_NEAR(lab.L, 0.0, 1e-12);
    const C::LabColor big = C::XYZColor{50, 50, 50}.toLab({0.0, 100.0, 0.0});
    EXPECT_TRUE(std::isfinite(big.a) && std::isfinite(big.b));
}

TEST(ColorimetryXyY, Conversions) {
    // Chromaticity is X / (X + Y + Z) and has no value for black, so the caller supplies the x and
    // y to return in that case.
    const C::xyYColor fallback{0.3457, 0.3585, 0.0};
    const C::xyYColor black = C::xyzColor{0, 0, 0}.toxyY(fallback);
    EXPECT_EQ(black.x, 0.3457);
    EXPECT_EQ(black.y, 0.3585);
    EXPECT_EQ(black.Y, 0.0);
    const C::xyYColor blackBig = C::XYZColor{0, 0, 0}.toxyY(fallback);
    EXPECT_EQ(blackBig.x, 0.3457);
    EXPECT_EQ(blackBig.Y, 0.0);

    // The components add up to 1, so x and y equal X and Y. The luminance of xyYColor is on the 0
    // to 100 scale: 0.25 from xyzColor becomes 25, while 25 from XYZColor stays as it is.
    const C::xyYColor c = C::xyzColor{0.5, 0.25, 0.25}.toxyY(fallback);
    EXPECT_DOUBLE_EQ(c.x, 0.5);
    EXPECT_DOUBLE_EQ(c.y, 0.25);
    EXPECT_DOUBLE_EQ(c.Y, 25.0);
    const C::xyYColor cBig = C::XYZColor{50, 25, 25}.toxyY(fallback);
    EXPECT_DOUBLE_EQ(cBig.Y, 25.0);

    // The way back is X = x * Y / y = 0.5 * 25 / 0.25 = 50 and Z = (1 - x - y) * Y / y = 25;
    // toxyz() then divides by 100.
    const C::xyzColor back = c.toxyz();
    EXPECT_DOUBLE_EQ(back.X, 0.5);
    EXPECT_DOUBLE_EQ(back.Y, 0.25);
    EXPECT_DOUBLE_EQ(back.Z, 0.25);
    const C::XYZColor backBig = c.toXYZ();
    EXPECT_DOUBLE_EQ(backBig.X, 50.0);
    EXPECT_DOUBLE_EQ(backBig.Z, 25.0);

    // The inverse divides by y, so y = 0 has to be caught. The result is black even though Y is
    // 50, and toLab() follows with L, a and b all exactly 0.
    const C::xyYColor flat{0.3, 0.0, 50.0};
    const C::xyzColor z = flat.toxyz();
    EXPECT_EQ(z.X, 0.0);
    EXPECT_EQ(z.Y, 0.0);
    EXPECT_EQ(z.Z, 0.0);
    const C::XYZColor zBig = flat.toXYZ();
    EXPECT_EQ(zBig.X, 0.0);
    const C::xyYColor whitexyY = kD50.toxyY(fallback);
    const C::LabColor lab = flat.toLab(whitexyY);
    EXPECT_EQ(lab.L, 0.0);
    EXPECT_EQ(lab.a, 0.0);
    EXPECT_EQ(lab.b, 0.0);
    const C::LabColor whiteLab = whitexyY.toLab(whitexyY);
    EXPECT_NEAR(whiteLab.L, 100.0, 1e-12);
}

// McCamy's estimate against the published correlated colour temperatures (CIE 15) of the
// illuminants at their 2-degree chromaticities; the cubic is within about 1.5 K of them.
TEST(ColorimetryXyY, McCamyTemperatures) {
    struct Case {
        const char* name;
        double x, y, cct;
    };
    const Case cases[] = {
        {"D65", 0.31271, 0.32902, 6504.0},
        {"D50", 0.34567, 0.35850, 5003.0},
        {"A", 0.44757, 0.40745, 2856.0},
    };
    for (const auto& c : cases) {
        // The extra parentheses are required: the preprocessor does not treat braces as grouping,
        // so the commas inside the initialiser would otherwise split the macro argument.
        EXPECT_NEAR((C::xyYColor{c.x, c.y, 100.0}.toK()), c.cct, 2.0) << c.name;
    }
    // McCamy's cubic itself, n = (x - 0.3320) / (0.1858 - y), 449 n^3 + 3525 n^2 + 6823.3 n + 5520.33,
    // evaluated independently in double precision (Python), so a wrong coefficient cannot hide in the 2 K.
    const Case formula[] = {
        {"D65", 0.31271, 0.32902, 6504.389383},
        {"D50", 0.34567, 0.35850, 5002.097434},
        {"A", 0.44757, 0.40745, 2857.289613},
    };
    for (const auto& c : formula) {
        // The tolerance is 2000 times tighter than above because this compares the formula with
        // itself and not with the physical temperature. For illuminant A, for example, the cubic
        // gives 2857.29 against the published 2856.
        EXPECT_NEAR((C::xyYColor{c.x, c.y, 100.0}.toK()), c.cct, 1e-3) << c.name;
    }
    // At the pole of the cubic there is no temperature.
    EXPECT_EQ((C::xyYColor{0.3, 0.1858, 1.0}.toK()), 0.0);
}

// Hue is counted in sextants, so a full turn is 6, not 360. For {5.5, 0.5, 0.8} the sextant is 5
// and the fraction 0.5: red is v = 0.8, green is v * (1 - s) = 0.4 and blue is v * (1 - s * 0.5) =
// 0.6.
TEST(ColorimetryHsv, FromHsv) {
    struct Case {
        double h, s, v, r, g, b;
    };
    const Case cases[] = {
        {-1.0, 1.0, 1.0, 1.0, 0.0, 1.0}, // hue brought to 5
        {6.5, 1.0, 1.0, 1.0, 0.5, 0.0},  // hue brought to 0.5
        {0.0, 1.0, 1.0, 1.0, 0.0, 0.0},   {1.0, 1.0, 1.0, 1.0, 1.0, 0.0}, {2.0, 1.0, 1.0, 0.0, 1.0, 0.0},
        {3.0, 1.0, 1.0, 0.0, 1.0, 1.0},   {4.0, 1.0, 1.0, 0.0, 0.0, 1.0}, {5.5, 0.5, 0.8, 0.8, 0.4, 0.6},
        {2.5, 0.0, 0.3, 0.3, 0.3, 0.3},   // no saturation: grey
        {-13.0, 1.0, 1.0, 1.0, 0.0, 1.0}, // several turns below
        {1e300, 1.0, 1.0, -1, -1, -1},    // a huge hue terminates (any sextant)
    };
    for (const auto& c : cases) {
        // The start value of -7 lies outside the valid range, so a channel that setFromHsv()
        // leaves unwritten fails the checks.
        C::rgbColor rgb{-7, -7, -7};
        rgb.setFromHsv(c.h, c.s, c.v);
        // A negative expected red marks the case whose sextant is not fixed. At 1e300 adding or
        // subtracting 6 does not change a double, so bringing the hue into range by repeated steps
        // would never end; only termination and a valid red are asked for.
        if (c.r < 0) {
            EXPECT_TRUE(rgb.r >= 0.0 && rgb.r <= 1.0) << c.h;
            continue;
        }
        EXPECT_NEAR(rgb.r, c.r, 1e-12) << c.h;
        EXPECT_NEAR(rgb.g, c.g, 1e-12) << c.h;
        EXPECT_NEAR(rgb.b, c.b, 1e-12) << c.h;
    }
    // A hue that is not finite belongs to no sextant, and the defined result is black, even at
    // full saturation and value.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        C::rgbColor rgb{-7, -7, -7};
        rgb.setFromHsv(bad, 1.0, 1.0);
        EXPECT_EQ(rgb.r, 0.0);
        EXPECT_EQ(rgb.g, 0.0);
        EXPECT_EQ(rgb.b, 0.0);
    }
}

TEST(ColorimetryHsv, ToHsv) {
    struct Case {
        double r, g, b, h, s, v;
    };
    // The cases let each channel be the largest in turn. For {1.0, 0.0, 0.5} red leads and (g - b)
    // / (max - min) is -0.5, which must wrap by 6 to 5.5; green leading starts from 2 and blue
    // leading from 4. Grey has no hue and reports 0.
    const Case cases[] = {
        {0.2, 0.2, 0.2, 0.0, 0.0, 0.2}, {1.0, 0.0, 0.5, 5.5, 1.0, 1.0}, {1.0, 0.5, 0.0, 0.5, 1.0, 1.0},
        {0.0, 1.0, 0.5, 2.5, 1.0, 1.0}, {0.5, 0.0, 1.0, 4.5, 1.0, 1.0}, {0.8, 0.4, 0.6, 5.5, 0.5, 0.8},
    };
    for (const auto& c : cases) {
        double h = -1, s = -1, v = -1;
        C::rgbColor{c.r, c.g, c.b}.setToHsv(&h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-12) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
        C::rgbColor back{};
        back.setFromHsv(h, s, v);
        EXPECT_NEAR(back.r, c.r, 1e-12);
        EXPECT_NEAR(back.g, c.g, 1e-12);
        EXPECT_NEAR(back.b, c.b, 1e-12);
    }
    double v = -1;
    // Each output pointer is optional. The value is the largest channel copied unchanged, hence
    // the exact comparison.
    C::rgbColor{0.1, 0.7, 0.3}.setToHsv(nullptr, nullptr, &v);
    EXPECT_EQ(v, 0.7);
}

// IEC 61966-2-1 encoding values (the standard's formulas evaluated independently), and the break of
// the decoder at 12.92 * 0.0031308 rather than the standard's 0.04045.
TEST(ColorimetryCurves, Srgb) {
    struct Case {
        double linear, encoded;
    };
    const Case cases[] = {
        {0.0, 0.0},          {0.001, 0.01292},    {0.0031308, 0.040449936},
        {0.01, 0.099852823}, {0.18, 0.461356130}, {0.2158605, 128.0 / 255.0},
        {0.214041140, 0.5},  {0.5, 0.735356983},  {1.0, 1.0},
    };
    // Each pair is checked in both directions, so an error made alike in encoder and decoder
    // cannot cancel out as it would in a round trip.
    for (const auto& c : cases) {
        EXPECT_NEAR(C::sRGB_Gamma_forward(c.linear), c.encoded, 1e-8) << c.linear;
        EXPECT_NEAR(C::sRGB_Gamma_inverse(c.encoded), c.linear, 1e-8) << c.encoded;
    }
    // Both functions include the break point in their linear segment. 0.040449936 is the encoded
    // form of 0.0031308, so the decoder switches exactly where the encoder does.
    EXPECT_DOUBLE_EQ(C::sRGB_Gamma_forward(0.0031308), 12.92 * 0.0031308);
    EXPECT_DOUBLE_EQ(C::sRGB_Gamma_inverse(0.040449936), 0.040449936 / 12.92);
    EXPECT_NEAR(C::sRGB_Gamma_inverse(0.040449936), 0.0031308, 1e-12);
    // Just above the break the power segment is used.
    EXPECT_DOUBLE_EQ(C::sRGB_Gamma_inverse(0.04045), std::pow((0.04045 + 0.055) / 1.055, 2.4));
    // No clamping: negative values take the linear segment.
    EXPECT_DOUBLE_EQ(C::sRGB_Gamma_forward(-0.5), -6.46);
}

// ITU-R BT.709 opto-electronic transfer.
TEST(ColorimetryCurves, Rec709) {
    struct Case {
        double linear, encoded;
    };
    // At the break of 0.018 both directions have to use the linear segment: 4.5 * 0.018 = 0.081,
    // while the power segment would give about 0.0812, far outside the tolerance.
    const Case cases[] = {
        {0.0, 0.0}, {0.018, 0.081}, {0.01, 0.045}, {0.5, 1.099 * std::pow(0.5, 0.45) - 0.099}, {1.0, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(C::Rec709_Gamma_forward(c.linear), c.encoded, 1e-12) << c.linear;
        EXPECT_NEAR(C::Rec709_Gamma_inverse(c.encoded), c.linear, 1e-12) << c.encoded;
    }
    EXPECT_NEAR(C::Rec709_Gamma_forward(0.18), 0.409007, 1e-6);
}

// Lindbloom's published Bradford matrices between D65 and D50 (7 decimals).
TEST(ColorimetryBradford, LindbloomMatrices) {
    const double d65[3] = {kD65.X, kD65.Y, kD65.Z};
    const double d50[3] = {kD50.X, kD50.Y, kD50.Z};
    const double d65ToD50[3][3] = {
        {1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491}, {-0.0092345, 0.0150436, 0.7521316}};
    const double d50ToD65[3][3] = {
        {0.9555766, -0.0230393, 0.0631636}, {-0.0282895, 1.0099416, 0.0210077}, {0.0122982, -0.0204830, 1.3299098}};
    double m[3][3];
    // The source white comes first and the destination second; swapping them yields the inverse
    // map, which is checked further down.
    C::getBradfordMapWhite(d65, d50, m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The reference is rounded to 7 decimals, so it may be off by 5e-8 by itself; 6e-8
            // leaves just a little room beyond that.
            EXPECT_NEAR(m[i][j], d65ToD50[i][j], 6e-8) << i << "," << j;
        }
    }
    double mapped[3];
    // The matrix multiplies a column vector from the left. Mapping the source white onto the
    // destination white is the defining property, and it can be held far more tightly than the
    // rounded table.
    C::mult(m, d65, mapped);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mapped[i], d50[i], 1e-12);
    }
    C::getBradfordMapWhite(d50, d65, m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(m[i][j], d50ToD65[i][j], 6e-8) << i << "," << j;
        }
    }
}

TEST(ColorimetryBradford, EdgeCases) {
    const double d50[3] = {kD50.X, kD50.Y, kD50.Z};
    double m[3][3];
    C::getBradfordMapWhite(d50, d50, m);
    double unity[3][3];
    C::setUnity(unity);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(m[i][j], unity[i][j], 1e-12);
        }
    }
    // A black source white: every cone ratio is clamped to 10, so the map is 10 x identity.
    const double black[3] = {0.0, 0.0, 0.0};
    C::getBradfordMapWhite(black, d50, m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(m[i][j], i == j ? 10.0 : 0.0, 1e-9);
        }
    }
    // A black destination: every ratio clamped to 0.1.
    C::getBradfordMapWhite(d50, black, m);
    // With equal ratios the cone transform and its inverse cancel, leaving 0.1 x identity, so a
    // diagonal element shows the clamp directly.
    EXPECT_NEAR(m[1][1], 0.1, 1e-9);
}

TEST(ColorimetryMatrix, Helpers) {
    const double a[3][3] = {{2, 0, 1}, {1, 3, 2}, {1, 1, 2}};
    // Expanded along the first row: 2 * (6 - 2) - 0 + 1 * (1 - 3) = 6.
    EXPECT_DOUBLE_EQ(C::det(a), 6.0);
    double inv[3][3];
    // This must be an ASSERT: if the inversion failed, inv would be uninitialised and the
    // comparisons below would read it.
    ASSERT_TRUE(C::invert(a, inv));
    // The adjugate over the determinant, worked by hand.
    const double expected[3][3] = {{4, 1, -3}, {0, 3, -3}, {-2, -2, 6}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(inv[i][j], expected[i][j] / 6.0, 1e-15);
        }
    }
    double product[3][3];
    C::mult(a, inv, product);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-12);
        }
    }

    // The second row is twice the first, so the determinant is 0. The output is filled beforehand
    // to show that a failed inversion leaves it as it was.
    const double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    double out[3][3];
    C::setDiag(7.0, out);
    EXPECT_FALSE(C::invert(singular, out));
    EXPECT_EQ(out[0][0], 7.0);
    EXPECT_EQ(out[0][1], 0.0);

    double v[3] = {1, 2, 3};
    // Input and output are the same array, so the product has to be finished before it is stored.
    // Writing v[0] = 5 too early would turn the second element into 5 + 6 + 6 = 17 instead of 13.
    C::mult(a, v, v); // in place
    EXPECT_EQ(v[0], 5.0);
    EXPECT_EQ(v[1], 13.0);
    EXPECT_EQ(v[2], 9.0);

    double k[3][3];
    C::mult(2.0, a, k);
    EXPECT_EQ(k[1][2], 4.0);
    double kv[3];
    // v now holds the product {5, 13, 9} from above, so the middle element is 6.5.
    C::mult(0.5, v, kv);
    EXPECT_EQ(kv[1], 6.5);

    double w[3][3];
    C::addWeighted(0.25, a, 0.75, k, w);
    EXPECT_DOUBLE_EQ(w[1][1], 0.25 * 3 + 0.75 * 6);
    double c[3][3];
    C::copy(a, c);
    EXPECT_EQ(c[2][0], 1.0);
    C::setNull(c);
    EXPECT_TRUE(C::isNull(c));
    EXPECT_FALSE(C::isNull(a));
    const double diag[3] = {4, 5, 6};
    C::setDiag(diag, c);
    EXPECT_EQ(c[1][1], 5.0);
    EXPECT_EQ(c[1][0], 0.0);

    const double u[3] = {3, -4, 12};
    // The extremes are signed, not by magnitude, so the minimum is -4. The norm is the root of 9 +
    // 16 + 144 = 169.
    EXPECT_EQ(C::maxV(u), 12.0);
    EXPECT_EQ(C::minV(u), -4.0);
    EXPECT_EQ(C::normV(u), 13.0);
    EXPECT_EQ(C::smult(u, diag), 12.0 - 20.0 + 72.0);
    // The optional count limits the sum to the leading elements; zero or a negative count gives an
    // empty sum of 0.
    EXPECT_EQ(C::smult(u, diag, 2), 12.0 - 20.0);
    EXPECT_EQ(C::smult(u, diag, 0), 0.0);
    EXPECT_EQ(C::smult(u, diag, -1), 0.0);
}

TEST(ColorimetryTables, NamesTemperaturesAndIds) {
    EXPECT_EQ(C::observerName(C::obs_2deg), QString::fromUtf8("CIE 2\u00B0 (1931)"));
    EXPECT_EQ(C::observerName(C::obs_10deg), QString::fromUtf8("CIE 10\u00B0 (1964)"));
    // An unknown id gives a null string, which is stricter than an empty one.
    EXPECT_TRUE(C::observerName(static_cast<C::eObserver>(2)).isNull());

    struct Illuminant {
        C::eIlluminant id;
        const char* name;
        double temperature;
        int weight;
    };
    // A temperature of 0 means that none is listed, and a weight of -1 that there is no spectral
    // weight set. The two are independent: B, C and F2 have weights but no temperature.
    const Illuminant illuminants[] = {
        {C::ill_D50, "CIE D50", 5000, 4}, {C::ill_A, "CIE A", 3000, 1}, {C::ill_D65, "CIE D65", 6500, 6},
        {C::ill_F1, "CIE F1", 0, -1},     {C::ill_F2, "CIE F2", 0, 8},  {C::ill_F3, "CIE F3", 0, -1},
        {C::ill_F12, "CIE F12", 0, -1},   {C::ill_E, "CIE E", 0, -1},   {C::ill_D55, "CIE D55", 5500, 5},
        {C::ill_D75, "CIE D75", 7500, 7}, {C::ill_B, "CIE B", 0, 2},    {C::ill_C, "CIE C", 0, 3},
    };
    for (const auto& ill : illuminants) {
        EXPECT_EQ(C::illuminantName(ill.id), QString::fromLatin1(ill.name));
        EXPECT_EQ(C::illuminantTemperature(ill.id), ill.temperature) << ill.name;
        EXPECT_EQ(C::spectralWeightID(ill.id), ill.weight) << ill.name;
    }
    // The valid ids run from 1 to 20 without a gap; 0 and 21 are the nearest values outside and
    // must be rejected by each lookup.
    for (int id = 1; id <= 20; ++id) {
        EXPECT_FALSE(C::illuminantName(static_cast<C::eIlluminant>(id)).isEmpty()) << id;
    }
    EXPECT_TRUE(C::illuminantName(static_cast<C::eIlluminant>(0)).isNull());
    EXPECT_TRUE(C::illuminantName(static_cast<C::eIlluminant>(21)).isNull());
    EXPECT_EQ(C::spectralWeightID(static_cast<C::eIlluminant>(0)), -1);
    EXPECT_EQ(C::spectralWeightID(static_cast<C::eIlluminant>(21)), -1);

    struct LightSource {
        int code;
        double temperature;
    };
    // Only codes 17 and 20 to 23 give a temperature, and the values agree with those of A, D55,
    // D65, D75 and D50 in the table above. The other codes tried return 0.
    const LightSource sources[] = {{17, 3000}, {18, 0},    {19, 0}, {20, 5500}, {21, 6500},
                                   {22, 7500}, {23, 5000}, {0, 0},  {1, 0},     {255, 0}};
    for (const auto& ls : sources) {
        EXPECT_EQ(C::lightSourceTemperature(static_cast<C::eExifLightSource>(ls.code)), ls.temperature) << ls.code;
    }

    // These ids count from 0, and -1 marks an unknown observer, so callers must check the result
    // before using it as an index.
    EXPECT_EQ(C::observerID(C::obs_2deg), 0);
    EXPECT_EQ(C::observerID(C::obs_10deg), 1);
    EXPECT_EQ(C::observerID(static_cast<C::eObserver>(5)), -1);

    // Filling again changes nothing.
    C::fillObserverNameMap();
    C::fillIlluminantNameMap();
    C::fillIlluminantTempMap();
    C::fillLightSourceTempMap();
    EXPECT_EQ(C::illuminantName(C::ill_E), QStringLiteral("CIE E"));
}
