// Colour-difference formulas against published data: the 34 CIEDE2000 pairs of Sharma, Wu and Dalal
// (2005), the CMC l:c formula of LittleCMS (cmsCMCdeltaE, l = 2, c = 1), and the CIE94 graphic-arts
// formula with the geometric-mean chroma evaluated independently in double precision.

#include "tCM_ColorimetryIF.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

using C = tCM_ColorimetryIF;

namespace {

struct Pair {
    C::LabColor lab1;
    C::LabColor lab2;
    double dE;
};

// Sharma, Wu, Dalal: "The CIEDE2000 color-difference formula: implementation notes, supplementary
// test data, and mathematical observations", Color Res. Appl. 30 (2005), Table 1.
const Pair kSharma[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

C::LABCol single(const C::LabColor& lab) {
    return {static_cast<float>(lab.L), static_cast<float>(lab.a), static_cast<float>(lab.b)};
}

} // namespace

TEST(ColorDifference, Ciede2000SharmaPairs) {
    int index = 1;
    for (const auto& p : kSharma) {
        EXPECT_NEAR(C::deltaE(p.lab1, p.lab2, C::dE_2000), p.dE, 1e-4) << "pair " << index;
        // The formula is symmetric in its two colours.
        EXPECT_NEAR(C::deltaE(p.lab2, p.lab1, C::dE_2000), p.dE, 1e-4) << "pair " << index << " swapped";
        ++index;
    }
}

TEST(ColorDifference, Ciede2000ComponentsAndVariants) {
    // Hues near 27 degrees, far from the blue region where the rotation term acts.
    const C::LabColor a{60.0, 20.0, 10.0};
    const C::LabColor b{55.0, 24.0, 12.0};
    double dL = 0, dC = 0, dH = 0;
    const double dE = C::deltaE(a, b, C::dE_2000, &dL, &dC, &dH);
    // The components are the weighted terms; without the rotation term they add up in quadrature.
    const double quadrature = std::sqrt(dL * dL + dC * dC + dH * dH);
    EXPECT_NEAR(dE, quadrature, 1e-5);
    EXPECT_GT(dL, 0.0); // first minus second
    EXPECT_LT(dC, 0.0); // the second colour has the larger chroma

    C::LCHCol out{};
    EXPECT_DOUBLE_EQ(C::DeltaE2000(single(a), single(b), &out, false), dE);
    EXPECT_FLOAT_EQ(out.L, static_cast<float>(dL));

    // Without lightness weighting: dL is the plain difference, and at a mean lightness of 50 both agree.
    double dL2 = 0;
    C::deltaE(a, b, C::dE_2000L, &dL2, nullptr, nullptr);
    EXPECT_NEAR(dL2, 5.0, 1e-5);
    const C::LabColor c{45.0, 20.0, 10.0};
    EXPECT_NE(C::deltaE(a, c, C::dE_2000), C::deltaE(a, c, C::dE_2000L));
    const C::LabColor d{55.0, 12.0, -15.0};
    const C::LabColor e{45.0, 10.0, -20.0};
    EXPECT_DOUBLE_EQ(C::deltaE(d, e, C::dE_2000), C::deltaE(d, e, C::dE_2000L));
    EXPECT_DOUBLE_EQ(C::DeltaE2000L(single(d), single(e), nullptr), C::deltaE(d, e, C::dE_2000L));

    // An unknown formula number is CIEDE2000.
    EXPECT_DOUBLE_EQ(C::deltaE(a, b, static_cast<C::dE_type>(7)), dE);
}

TEST(ColorDifference, EqualColoursGiveZero) {
    const C::LabColor colours[] = {{50, 0, 0}, {73.5, -20.25, 41.0}, {0, 0, 0}, {100, 0, 0}, {30, -1, -90}};
    for (const auto& c : colours) {
        for (int type = 0; type <= 4; ++type) {
            double dL = 9, dC = 9, dH = 9;
            EXPECT_EQ(C::deltaE(c, c, static_cast<C::dE_type>(type), &dL, &dC, &dH), 0.0) << type;
            if (type == C::dE_76 || type == C::dE_2000) {
                EXPECT_EQ(dL, 0.0);
                EXPECT_EQ(dC, 0.0);
                EXPECT_EQ(dH, 0.0);
            }
        }
    }
}

TEST(ColorDifference, Cie76) {
    struct Case {
        C::LabColor lab1, lab2;
        double dE;
    };
    const Case cases[] = {
        {{50, 0, 0}, {50, 3, 4}, 5.0},
        {{100, 0, 0}, {0, 0, 0}, 100.0},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 3.1819},
        {{50, 2.5, 0}, {73, 25, -18}, 36.8680},
    };
    for (const auto& c : cases) {
        const cmsCIELab l1{c.lab1.L, c.lab1.a, c.lab1.b};
        const cmsCIELab l2{c.lab2.L, c.lab2.a, c.lab2.b};
        EXPECT_NEAR(C::deltaE(c.lab1, c.lab2, C::dE_76), cmsDeltaE(&l1, &l2), 1e-4);
        EXPECT_NEAR(C::deltaE(c.lab1, c.lab2, C::dE_76), c.dE, 1e-4);
        // The double-precision form is LittleCMS's, which computes in double too.
        EXPECT_NEAR(C::deltaE76(c.lab1, c.lab2), cmsDeltaE(&l1, &l2), 1e-12);
    }
    // A difference finer than single precision resolves near 100: the double form keeps it, deltaE rounds it to
    // the grid of floats there (steps of 2^-17).
    EXPECT_NEAR(C::deltaE76({100, 100, 100}, {100, 100, 100.00001}), 1e-5, 1e-11);
    EXPECT_DOUBLE_EQ(C::deltaE({100, 100, 100}, {100, 100, 100.00001}, C::dE_76), 1.0 / 131072.0);
    double dL = 0, dC = 0, dH = 0;
    C::deltaE({60, 0, 10}, {50, -10, 0}, C::dE_76, &dL, &dC, &dH);
    EXPECT_FLOAT_EQ(dL, 10.0f);
    EXPECT_FLOAT_EQ(dC, 0.0f);
    EXPECT_NEAR(dH, 90.0 - 180.0, 1e-4); // hue angles 90 and 180 degrees
}

// CIE94 (graphic arts, kL = kC = kH = 1) with the geometric mean of the two chromas, the formula
// evaluated independently in double precision.
TEST(ColorDifference, Cie94) {
    const Pair cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 1.3801},
        {{50, 0, 0}, {50, -1, 2}, 2.2361},
        {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.3151},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.3743},
        {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.3979},
        {{50, 2.5, 0}, {73, 25, -18}, 31.0394},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(C::deltaE(c.lab1, c.lab2, C::dE_94), c.dE, 1e-4) << c.lab1.L << " " << c.lab1.a;
    }
    // Two neutral colours: only the lightness difference is left.
    EXPECT_NEAR(C::deltaE({70, 0, 0}, {40, 0, 0}, C::dE_94), 30.0, 1e-5);
    double dL = 0, dC = 0, dH = 0;
    C::deltaE({50, 10, 0}, {45, 0, 10}, C::dE_94, &dL, &dC, &dH);
    EXPECT_FLOAT_EQ(dL, 5.0f);
    EXPECT_NEAR(dC, 0.0, 1e-6);
    EXPECT_NEAR(dH, std::sqrt(200.0) / 1.15, 1e-5);
}

// CMC 2:1 against LittleCMS's cmsCMCdeltaE and the published worked values.
TEST(ColorDifference, Cmc) {
    const Pair cases[] = {
        {{50, 10, 10}, {50, 10, 12}, 2.4183},
        {{10, 10, 10}, {12, 10, 10}, 2.0 / 1.022},
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 1.7387},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.4205},
        {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.8891},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 3.0604},
        {{50, 2.5, 0}, {73, 25, -18}, 37.9233},
    };
    for (const auto& c : cases) {
        const cmsCIELab l1{c.lab1.L, c.lab1.a, c.lab1.b};
        const cmsCIELab l2{c.lab2.L, c.lab2.a, c.lab2.b};
        const double ours = C::deltaE(c.lab1, c.lab2, C::dE_CMC);
        EXPECT_NEAR(ours, c.dE, 1e-4) << c.lab1.L << " " << c.lab1.a;
        EXPECT_NEAR(ours, cmsCMCdeltaE(&l1, &l2, 2.0, 1.0), 1e-4);
        EXPECT_DOUBLE_EQ(C::DeltaE_CMC(single(c.lab1), single(c.lab2)), ours);
    }
    // Hue boundaries of the T term: 345 degrees takes the 0.36 branch, 164 the 0.56 branch.
    auto colourAtHue = [](double degrees) {
        const double r = degrees / 57.29577951308232;
        return C::LabColor{50.0, 30.0 * std::cos(r), 30.0 * std::sin(r)};
    };
    for (double hue : {345.0, 164.0}) {
        const C::LabColor ref = colourAtHue(hue);
        const C::LabColor sample = colourAtHue(hue + 3.0);
        const double c1 = 30.0;
        const double h = hue * 0.27777777f * 3.6f; // the single-precision hue the formula sees
        const double t = (h >= 164.0 && h < 345.0) ? 0.56 + std::fabs(0.2 * std::cos((h + 168.0) / 57.29577951308232))
                                                   : 0.36 + std::fabs(0.4 * std::cos((h + 35.0) / 57.29577951308232));
        const double f = std::sqrt(std::pow(c1, 4) / (std::pow(c1, 4) + 1900.0));
        const double sc = 0.0638 * c1 / (1 + 0.0131 * c1) + 0.638;
        const double sh = sc * (f * t + 1 - f);
        const double da = ref.a - sample.a, db = ref.b - sample.b;
        const double dH = std::sqrt(da * da + db * db);
        EXPECT_NEAR(C::deltaE(ref, sample, C::dE_CMC), dH / sh, 2e-3) << hue;
    }
}

TEST(ColorDifference, HueHelpers) {
    float chroma = 0, hue = 0;
    C::ab2ch(0.0f, -5.0f, &chroma, &hue);
    EXPECT_FLOAT_EQ(chroma, 5.0f);
    EXPECT_FLOAT_EQ(hue, 270.0f * 0.27777777f);
    C::ab2ch(-1.0f, 0.0f, &chroma, &hue);
    EXPECT_FLOAT_EQ(hue, 180.0f * 0.27777777f);
    C::ab2ch(0.0f, 0.0f, &chroma, &hue);
    EXPECT_EQ(hue, 0.0f);
    C::ab2ch(1.0f, 1.0f, nullptr, &hue);
    EXPECT_NEAR(hue, 12.5f, 1e-4);
    C::ab2ch(1.0f, -1.0f, &chroma, &hue);
    EXPECT_NEAR(hue, 87.5f, 1e-4);
    C::ab2ch(-1.0f, -1.0f, &chroma, &hue);
    EXPECT_NEAR(hue, 62.5f, 1e-4);

    const C::LCHCol d = C::DeltaLCH({60, 0, 5}, {50, -3, 0});
    EXPECT_FLOAT_EQ(d.L, 10.0f);
    EXPECT_FLOAT_EQ(d.C, 2.0f);
    EXPECT_NEAR(d.H, 90.0 - 180.0, 1e-4);
}
