// DNG camera profile colour processing: illuminant weights, matrix blends, camera-to-XYZ matrices,
// hue/saturation maps, the tone curve, colour and image conversion, and the colour match's road
// through a camera profile.

#include "DcpTestBuilder.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileDCP.h"
#include "tCM_GradationCurve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using DCP = tCM_ColorProfileDCP;
using C = tCM_ColorimetryIF;
using CS = tCM_ColorProfileIF;

namespace {

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kHalf[9] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5};

DCP twoIlluminants(quint16 ls1, quint16 ls2, const double* cm1 = kIdentity, const double* cm2 = kHalf) {
    DcpTestBuilder b;
    b.matrix(50721, cm1).matrix(50722, cm2).shortValue(50778, ls1).shortValue(50779, ls2);
    return DCP(b.build());
}

// The XYZ -> camera colour matrix whose inverse maps camera (1, 1, 1) to the D50 white.
DCP whiteBalancedProfile() {
    const double m[9] = {1 / 0.96422, 0, 0, 0, 1, 0, 0, 0, 1 / 0.82521};
    DcpTestBuilder b;
    b.matrix(50721, m).shortValue(50778, 23);
    return DCP(b.build());
}

} // namespace

TEST(DcpProcessing, TemperatureWeights) {
    struct Case {
        quint16 ls1, ls2;
        double temperature, weight;
    };
    const double mid = (1.0 / 5000 - 1.0 / 6500) / (1.0 / 3000 - 1.0 / 6500);
    const Case cases[] = {
        {17, 21, 5000, mid}, {17, 21, 2000, 1.0},     {17, 21, 8000, 0.0}, {17, 21, 3000, 1.0},
        {17, 21, 6500, 0.0}, {21, 17, 5000, 1 - mid}, {21, 17, 2000, 0.0}, {21, 17, 8000, 1.0},
        {17, 21, 0, 0.0},    {18, 21, 5000, 0.0},     {17, 17, 5000, 0.0}, {23, 20, 5200, -1},
    };
    EXPECT_NEAR(mid, 0.2571, 1e-4);
    for (const auto& c : cases) {
        DCP p = twoIlluminants(c.ls1, c.ls2);
        p.setTemperature(c.temperature);
        // D50 (illuminant 1) is the lower temperature: it takes the inverse-temperature fraction.
        const double expected = c.weight >= 0 ? c.weight : (1.0 / 5200 - 1.0 / 5500) / (1.0 / 5000 - 1.0 / 5500);
        EXPECT_NEAR(p.getWeightFromTemperature(), expected, 1e-12) << c.ls1 << " " << c.ls2 << " " << c.temperature;
    }
    DCP p = twoIlluminants(17, 21);
    p.setTemperature(std::nan(""));
    EXPECT_EQ(p.getWeightFromTemperature(), 0.0);
}

TEST(DcpProcessing, MatrixBlends) {
    DCP p = twoIlluminants(17, 21);
    p.setTemperature(5000);
    const double w = p.getWeightFromTemperature();
    double m[3][3];
    ASSERT_TRUE(p.getColorMatrix(m));
    EXPECT_NEAR(m[0][0], w * 1.0 + (1 - w) * 0.5, 1e-12);
    EXPECT_EQ(m[0][1], 0.0);
    // The camera-to-XYZ matrix blends the inverses: w x 1 + (1 - w) x 2.
    ASSERT_TRUE(p.getCam2xyzOLD(m));
    EXPECT_NEAR(m[1][1], w + (1 - w) * 2.0, 1e-12);
    EXPECT_FALSE(p.getForwardMatrix(m));

    // Only one colour matrix: its inverse at every temperature.
    DcpTestBuilder one;
    one.matrix(50721, kHalf).shortValue(50778, 17);
    DCP single(one.build());
    for (double t : {0.0, 2000.0, 5000.0, 9000.0}) {
        single.setTemperature(t);
        ASSERT_TRUE(single.getCam2xyzOLD(m));
        EXPECT_DOUBLE_EQ(m[2][2], 2.0);
    }
    // No colour matrix: grey, and matchColors refuses.
    const DCP none{DcpTestBuilder().floats(50940, {0, 0, 1, 1}).build()};
    EXPECT_EQ(none.dataColorSpace(), CS::cs_GRAY);
    const C::rgbColor rgb{0.5, 0.5, 0.5};
    C::xyzColor xyz{};
    EXPECT_FALSE(none.matchColors(&rgb, &xyz, 1, nullptr));
}

TEST(DcpProcessing, MatchColors) {
    const DCP p = whiteBalancedProfile();
    const C::rgbColor in[2] = {{1, 1, 1}, {0.5, 0.25, 0.0}};
    C::xyzColor out[2];
    ASSERT_TRUE(p.matchColors(in, out, 2, nullptr));
    EXPECT_NEAR(out[0].X, 0.96422, 1e-4);
    EXPECT_NEAR(out[0].Y, 1.0, 1e-12);
    EXPECT_NEAR(out[0].Z, 0.82521, 1e-4);
    EXPECT_NEAR(out[1].Y, 0.25, 1e-12);

    // The D65-10 degree factors on X and Z.
    DCP d65 = whiteBalancedProfile();
    d65.setD65_10degree(true);
    ASSERT_TRUE(d65.matchColors(in, out, 1, nullptr));
    EXPECT_NEAR(out[0].X, 0.96422 * 1.0169, 1e-4);
    EXPECT_NEAR(out[0].Z, 0.82521 * 0.769, 1e-4);

    // Tone curve on every component.
    DcpTestBuilder curved;
    curved.matrix(50721, kIdentity).floats(50940, {0, 0, 0.5f, 0.25f, 1, 1});
    const DCP c(curved.build());
    const C::rgbColor half{0.5, 0.75, 1.0};
    ASSERT_TRUE(c.matchColors(&half, out, 1, nullptr));
    EXPECT_NEAR(out[0].X, 0.25, 1e-7);
    EXPECT_NEAR(out[0].Y, 0.625, 1e-7);
    EXPECT_NEAR(out[0].Z, 1.0, 1e-7);

    // count 0 is success even when no matrix inverts; a conversion then fails.
    const double singular[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    DcpTestBuilder bad;
    bad.matrix(50721, singular);
    const DCP s(bad.build());
    ASSERT_TRUE(s.isValid());
    EXPECT_TRUE(s.matchColors(in, out, 0, nullptr));
    EXPECT_FALSE(s.matchColors(in, out, 1, nullptr));
}

TEST(DcpProcessing, Cam2xyz) {
    const double neutral[3] = {0.5, 1.0, 0.8};
    // With forward matrices: forward x diag(n)^-1.
    DcpTestBuilder fwd;
    const double fm[9] = {0.8, 0.1, 0.05, 0.3, 0.7, 0.0, 0.0, 0.1, 0.7};
    fwd.matrix(50721, kIdentity).shortValue(50778, 23).matrix(50964, fm);
    const DCP withForward(fwd.build());
    double m[3][3];
    ASSERT_TRUE(withForward.getCam2xyz(neutral, m));
    EXPECT_NEAR(m[0][0], 0.8 / 0.5, 1e-12);
    EXPECT_NEAR(m[1][1], 0.7, 1e-12);
    EXPECT_NEAR(m[2][2], 0.7 / 0.8, 1e-12);
    // Without: the camera neutral lands on the D50 white.
    const double cm[9] = {0.9, 0.1, -0.1, -0.3, 1.2, 0.1, 0.0, 0.1, 0.6};
    DcpTestBuilder plain;
    plain.matrix(50721, cm).shortValue(50778, 21);
    const DCP p(plain.build());
    ASSERT_TRUE(p.getCam2xyz(neutral, m));
    double white[3];
    C::mult(m, neutral, white);
    EXPECT_NEAR(white[0], 0.96422, 1e-9);
    EXPECT_NEAR(white[1], 1.0, 1e-9);
    EXPECT_NEAR(white[2], 0.82521, 1e-9);
    const double zero[3] = {0, 0, 0};
    EXPECT_FALSE(p.getCam2xyz(zero, m));
    EXPECT_FALSE(p.getCam2xyz(nullptr, m));
}

TEST(DcpProcessing, HueSatMaps) {
    DCP p = whiteBalancedProfile();
    const QList<int> dims{6, 3, 1};
    QList<float> identity;
    QList<float> full;
    for (int i = 0; i < 6 * 3; ++i) {
        identity << 0.0f << 1.0f << 1.0f;
        full << 360.0f << 1.0f << 1.0f;
    }
    const C::xyzColor colours[] = {{0.3, 0.25, 0.1}, {0.1, 0.2, 0.3}, {0.5, 0.5, 0.4}, {0.05, 0.02, 0.2}};
    for (const auto& map : {identity, full}) {
        ASSERT_TRUE(p.setHueSatMap1(dims, map));
        std::unique_ptr<double[]> m(p.createHueSatMap());
        ASSERT_TRUE(m);
        for (C::xyzColor c : colours) {
            const C::xyzColor before = c;
            p.applyHueSatMap(6, 3, 1, m.get(), c);
            EXPECT_NEAR(c.X, before.X, 1e-9);
            EXPECT_NEAR(c.Y, before.Y, 1e-9);
            EXPECT_NEAR(c.Z, before.Z, 1e-9);
        }
    }
    // A value-scaled 3D map (V = 2) halves the value: XYZ halves for a colour inside the cube.
    QList<float> darker;
    for (int i = 0; i < 6 * 3 * 2; ++i) {
        darker << 0.0f << 1.0f << 0.5f;
    }
    ASSERT_TRUE(p.setHueSatMap2({6, 3, 2}, darker));
    EXPECT_TRUE(p.hueSatMap1().isEmpty()); // map 1 did not fit the new grid
    std::unique_ptr<double[]> m(p.createHueSatMap());
    ASSERT_TRUE(m);
    C::xyzColor c{0.3, 0.25, 0.1};
    p.applyHueSatMap(6, 3, 2, m.get(), c);
    EXPECT_NEAR(c.Y, 0.125, 1e-9);
    // NaN colours come out clamped, not as an index.
    C::xyzColor nan{std::nan(""), 0.5, 0.5};
    p.applyHueSatMap(6, 3, 2, m.get(), nan);
    EXPECT_FALSE(std::isnan(nan.X));
}

TEST(DcpProcessing, HueSatMapSetters) {
    DCP p = whiteBalancedProfile();
    const QList<float> values(90 * 2 * 1 * 3, 1.0f);
    // Saturation must have at least two divisions: the call fails and leaves no map at all.
    ASSERT_TRUE(p.setHueSatMap1({90, 2, 1}, values));
    EXPECT_FALSE(p.setHueSatMap1({90, 1, 1}, QList<float>(270, 1.0f)));
    EXPECT_TRUE(p.hueSatMapDims().isEmpty());
    EXPECT_TRUE(p.hueSatMap1().isEmpty());
    // Setting map 2 keeps map 1 (same grid).
    ASSERT_TRUE(p.setHueSatMap1({90, 2, 1}, values));
    ASSERT_TRUE(p.setHueSatMap2({90, 2, 1}, QList<float>(540, 0.5f)));
    EXPECT_EQ(p.hueSatMap1().size(), 540);
    EXPECT_EQ(p.hueSatMap2().size(), 540);
    // Both maps present: the temperature blends them.
    p.setTemperature(0); // weight 0: map 2 alone
    std::unique_ptr<double[]> m(p.createHueSatMap());
    EXPECT_EQ(m[1], 0.5);
    EXPECT_FALSE(p.setHueSatMap2({90, 2, 1}, QList<float>(7, 0.5f)));
    EXPECT_TRUE(p.hueSatMap1().isEmpty());
    EXPECT_FALSE(p.setHueSatMaps({90, 2, 1}, values, QList<float>(3, 1.0f)));
    EXPECT_TRUE(p.hueSatMapDims().isEmpty());
    EXPECT_TRUE(p.setHueSatMaps({90, 2, 1}, values, values));
    EXPECT_EQ(p.hueSatMap2().size(), 540);
    EXPECT_FALSE(p.setHueSatMap1({5000, 2, 1}, QList<float>(30000, 1.0f))); // beyond the cap
}

TEST(DcpProcessing, GradationCurve) {
    tCM_GradationCurve curve;
    EXPECT_EQ(curve.apply(static_cast<unsigned char>(200)), 200.0 / 255.0);
    EXPECT_EQ(curve.apply(static_cast<unsigned short>(1000)), 1000.0 / 65535.0);
    EXPECT_EQ(curve.apply(0.3), 0.3);
    curve.addPoint(0.5, 0.2);
    for (double x : {-1.0, 0.0, 0.5, 0.9, 2.0}) {
        EXPECT_EQ(curve.apply(x), 0.2);
    }
    curve.clear();
    curve.addPoint(0.0, 0.0);
    curve.addPoint(0.5, 0.25);
    curve.addPoint(1.0, 1.0);
    curve.addPoint(0.5, 0.3); // replaces
    EXPECT_EQ(curve.size(), 3);
    EXPECT_DOUBLE_EQ(curve.apply(0.25), 0.15);
    EXPECT_DOUBLE_EQ(curve.apply(0.75), 0.65);
    EXPECT_EQ(curve.apply(std::nan("")), 0.0);
    EXPECT_EQ(curve.x(5), 0.0);
    // The tables agree with the direct evaluation.
    for (int v : {0, 17, 64, 128, 200, 255}) {
        EXPECT_DOUBLE_EQ(curve.apply(static_cast<unsigned char>(v)), curve.apply(v / 255.0)) << v;
    }
    for (int v : {0, 1, 32767, 32768, 50000, 65535}) {
        EXPECT_DOUBLE_EQ(curve.apply(static_cast<unsigned short>(v)), curve.apply(v / 65535.0)) << v;
    }
    QList<double> one;
    curve.fillLut(one, 1);
    EXPECT_EQ(one, QList<double>{0.0});
}

// The tables follow the points: a table filled before a change is not used after it, a copy keeps its own
// points' table, and threads that first use a shared curve at the same time all read the finished table.
TEST(DcpProcessing, GradationCurveTablesFollowPointsAndThreads) {
    tCM_GradationCurve curve;
    curve.addPoint(0.0, 0.0);
    curve.addPoint(1.0, 0.5);
    EXPECT_DOUBLE_EQ(curve.apply(static_cast<unsigned char>(255)), 0.5);
    EXPECT_DOUBLE_EQ(curve.apply(static_cast<unsigned short>(65535)), 0.5);
    const tCM_GradationCurve before = curve;
    curve.addPoint(1.0, 1.0);
    EXPECT_DOUBLE_EQ(curve.apply(static_cast<unsigned char>(255)), 1.0);
    EXPECT_DOUBLE_EQ(curve.apply(static_cast<unsigned short>(65535)), 1.0);
    EXPECT_DOUBLE_EQ(before.apply(static_cast<unsigned char>(255)), 0.5);

    tCM_GradationCurve shared;
    shared.addPoint(0.0, 0.0);
    shared.addPoint(0.25, 0.5); // 2x up to 0.25, then (x + 1/3) * 2/3 to 1
    shared.addPoint(1.0, 1.0);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared, &wrong] {
            for (int v = 0; v < 65536; v += 257) {
                const double x = v / 65535.0;
                const double expected = x <= 0.25 ? 2.0 * x : 0.5 + (x - 0.25) * (2.0 / 3.0);
                if (std::abs(shared.apply(static_cast<unsigned short>(v)) - expected) > 1e-12 ||
                    std::abs(shared.apply(static_cast<unsigned char>(v / 257)) - expected) > 1e-12) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(DcpProcessing, MatchImage) {
    const DCP p = whiteBalancedProfile();
    std::unique_ptr<tCM_ColorImageIF> src(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 8, 3, 0, false));
    auto* s = static_cast<unsigned char*>(src->data(0));
    const unsigned char pixels[6] = {255, 255, 255, 128, 64, 0};
    std::copy(pixels, pixels + 6, s);
    std::unique_ptr<tCM_ColorImageIF> dst8(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_XYZ, 8, 3, 0, false));
    EXPECT_FALSE(p.matchImage(*src, *dst8, nullptr));
    std::unique_ptr<tCM_ColorImageIF> dst(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_XYZ, 16, 3, 0, false));
    ASSERT_TRUE(p.matchImage(*src, *dst, nullptr));
    const auto* d = static_cast<const unsigned short*>(dst->data(0));
    EXPECT_EQ(d[1], 32768);
    EXPECT_EQ(d[0], static_cast<unsigned short>(std::round(0.96422 * 32768)));
    EXPECT_EQ(d[4], static_cast<unsigned short>(std::round(64.0 / 255.0 * 32768)));
    // Wrong colour spaces or sizes are refused.
    std::unique_ptr<tCM_ColorImageIF> lab(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_Lab, 16, 3, 0, false));
    EXPECT_FALSE(p.matchImage(*src, *lab, nullptr));
    std::unique_ptr<tCM_ColorImageIF> wide(tCM_ColorImageIF::createColorImage(3, 1, CS::cs_XYZ, 16, 3, 0, false));
    EXPECT_FALSE(p.matchImage(*src, *wide, nullptr));

    // The grey road: a profile whose first colour matrix is absent is grey; with a tone curve a
    // one-channel 65535 becomes L* = 100, the D50 white.
    const double cm2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    DcpTestBuilder grey;
    grey.matrix(50722, cm2).floats(50940, {0, 0, 1, 1});
    const DCP g(grey.build());
    ASSERT_EQ(g.dataColorSpace(), CS::cs_GRAY);
    std::unique_ptr<tCM_ColorImageIF> gs(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_GRAY, 16, 1, 0, false));
    *static_cast<unsigned short*>(gs->data(0)) = 65535;
    std::unique_ptr<tCM_ColorImageIF> gd(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_XYZ, 16, 3, 0, false));
    ASSERT_TRUE(g.matchImage(*gs, *gd, nullptr));
    const auto* gv = static_cast<const unsigned short*>(gd->data(0));
    EXPECT_EQ(gv[0], 31596);
    EXPECT_EQ(gv[1], 32768);
    EXPECT_EQ(gv[2], 27040);
}

// The colour match takes a camera profile as input: camera RGB -> XYZ through the profile, then on to
// sRGB. The camera white lands on sRGB white, a camera grey on a neutral grey.
TEST(DcpProcessing, ColourMatchThroughCameraProfile) {
    const DCP camera = whiteBalancedProfile();
    std::unique_ptr<tCM_ColorProfileIF> srgb(tCM_ColorProfileIF::createSRGBProfile());
    ASSERT_TRUE(srgb);
    std::unique_ptr<tCM_ColorMatchIF> match(tCM_ColorMatchIF::createColorMatch(
        camera, *srgb, tCM_ColorWorldIF::ri_RelativeColorimetric, tCM_ColorMatchIF::c_blackPointComp_auto,
        tCM_ColorMatchIF::c_blackPointComp_auto));
    ASSERT_TRUE(match);
    match->setTemperature(5000);
    std::unique_ptr<tCM_ColorImageIF> src(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 8, 3, 0, false));
    auto* s = static_cast<unsigned char*>(src->data(0));
    const unsigned char pixels[6] = {255, 255, 255, 46, 46, 46}; // 46/255 = 0.18, mid grey in linear light
    std::copy(pixels, pixels + 6, s);
    std::unique_ptr<tCM_ColorImageIF> dst(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_RGB, 8, 3, 0, false));
    ASSERT_TRUE(match->matchImage(*src, *dst, nullptr));
    const auto* d = static_cast<const unsigned char*>(dst->data(0));
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(d[k], 255, 1) << k;
        // Linear 0.1804 in sRGB encoding is 0.4626 (118 of 255).
        EXPECT_NEAR(d[3 + k], 118, 2) << k;
    }
}
