// Bezier lookup table and cubic spline: Bernstein closed forms, a natural cubic spline solved
// independently (the full moment equations by Gaussian elimination), and the rendered tables.

#include "tCM_BezierLut.h"
#include "tCM_Spline1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QMap<double, double> points(std::initializer_list<std::pair<double, double>> list) {
    QMap<double, double> map;
    for (const auto& [x, y] : list) {
        map.insert(x, y);
    }
    return map;
}

double binomial(int n, int k) {
    return std::tgamma(n + 1.0) / (std::tgamma(k + 1.0) * std::tgamma(n - k + 1.0));
}

} // namespace

TEST(BezierFunctions, CubicMatchesClosedForm) {
    double px[4] = {0.0, 10.0, 30.0, 40.0};
    double py[4] = {5.0, -2.0, 8.0, 1.0};
    for (double t : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
        const double u = 1.0 - t;
        const double ex = u * u * u * px[0] + 3 * t * u * u * px[1] + 3 * t * t * u * px[2] + t * t * t * px[3];
        const double ey = u * u * u * py[0] + 3 * t * u * u * py[1] + 3 * t * t * u * py[2] + t * t * t * py[3];
        double x = 0, y = 0;
        tCM_BezierLut::BezFunc4(t, px, py, &x, &y);
        EXPECT_NEAR(x, ex, 1e-12) << t;
        EXPECT_NEAR(y, ey, 1e-12) << t;
        tCM_BezierLut::BezFunc(4, t, px, py, &x, &y);
        EXPECT_NEAR(x, ex, 1e-12) << t;
        EXPECT_NEAR(y, ey, 1e-12) << t;
    }
    // Quadratic: (1-t)^2 P0 + 2t(1-t) P1 + t^2 P2.
    double qx[3] = {0.0, 2.0, 6.0};
    double qy[3] = {1.0, 3.0, -1.0};
    double x = 0, y = 0;
    tCM_BezierLut::BezFunc(3, 0.3, qx, qy, &x, &y);
    EXPECT_NEAR(x, 2 * 0.3 * 0.7 * 2.0 + 0.09 * 6.0, 1e-12);
    EXPECT_NEAR(y, 0.49 * 1.0 + 2 * 0.3 * 0.7 * 3.0 - 0.09, 1e-12);
}

// Past 13 points the 32-bit factorials overflow; the Bernstein weights must still be the binomial ones.
TEST(BezierFunctions, ManyPointsKeepBernsteinWeights) {
    for (int n : {5, 13, 14, 20, 30}) {
        std::vector<double> px(n), py(n);
        for (int i = 0; i < n; ++i) {
            px[i] = static_cast<double>(i) / (n - 1); // linear precision: B(t) = t
            py[i] = 1.0;                              // partition of unity
        }
        for (double t : {0.2, 0.5, 0.9}) {
            double x = 0, y = 0;
            tCM_BezierLut::BezFunc(n, t, px.data(), py.data(), &x, &y);
            EXPECT_NEAR(x, t, 1e-12) << n;
            EXPECT_NEAR(y, 1.0, 1e-12) << n;
        }
        // One weight against the closed form.
        std::vector<double> unit(n, 0.0);
        unit[n / 2] = 1.0;
        double x = 0, y = 0;
        tCM_BezierLut::BezFunc(n, 0.3, unit.data(), unit.data(), &x, &y);
        EXPECT_NEAR(x, binomial(n - 1, n / 2) * std::pow(0.3, n / 2) * std::pow(0.7, n - 1 - n / 2), 1e-12) << n;
    }
    EXPECT_EQ(tCM_BezierLut::Factorial(0), 1);
    EXPECT_EQ(tCM_BezierLut::Factorial(-3), 1);
    EXPECT_EQ(tCM_BezierLut::Factorial(5), 120);
    EXPECT_EQ(tCM_BezierLut::Factorial(12), 479001600);
    EXPECT_EQ(tCM_BezierLut::Factorial(13), std::numeric_limits<int>::max());
    EXPECT_EQ(tCM_BezierLut::Factorial(40), std::numeric_limits<int>::max());
}

TEST(BezierLut, IdentityCurve) {
    tCM_BezierLut lut(points({{0, 0}, {100, 100}}));
    const int* table = lut.table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(lut.tableLength(), 256);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i], i) << i;
    }
    // The carried averages sit a little below the diagonal (at most about 0.38 of an entry).
    EXPECT_NEAR(lut.apply(0.5), 0.4987, 1e-3);
    EXPECT_LT(lut.apply(0.5), 0.5);
    EXPECT_GT(lut.apply(0.5), 0.5 - 0.38 / 255.0);
    EXPECT_EQ(lut.apply(0.0), 0.0);
    EXPECT_DOUBLE_EQ(lut.apply(1.0), 1.0);
    EXPECT_DOUBLE_EQ(lut.apply(2.0), 1.0);
    EXPECT_EQ(lut.apply(-1.0), 0.0);
    EXPECT_EQ(lut.apply(std::nan("")), 0.0);
    EXPECT_EQ(lut.size(), 2);
    EXPECT_EQ(lut.x(1), 100.0);
    EXPECT_EQ(lut.y(5), 0.0);
}

TEST(BezierLut, PowerAndRamp) {
    tCM_BezierLut lut(1, 2.2, 256);
    lut.fill(points({{0, 0}, {100, 100}}));
    EXPECT_EQ(lut.table()[128], static_cast<int>(std::round(255.0 * std::pow(128.0 / 255.0, 2.2))));
    EXPECT_EQ(lut.table()[128], 56);
    EXPECT_DOUBLE_EQ(lut.apply(128.0 / 255.0), 128.0 / 255.0);

    // Mode 2: the Bezier curve with the power applied to the table only.
    tCM_BezierLut curve(2, 2.2, 256);
    curve.fill(points({{0, 0}, {100, 100}}));
    EXPECT_EQ(curve.table()[128], 56);
    EXPECT_NEAR(curve.apply(0.5), 0.4987, 1e-3);

    // A 16-bit table with its own maximum.
    tCM_BezierLut wide(0, 1.0, 4096, 65535);
    wide.fill(points({{0, 0}, {100, 100}}));
    EXPECT_EQ(wide.table()[0], 0);
    EXPECT_EQ(wide.table()[4095], 65535);
    EXPECT_NEAR(wide.table()[2048], 2048.0 * 65535.0 / 4095.0, 20.0);
}

TEST(BezierLut, TooFewPointsAndBadSizes) {
    for (int mode : {0, 1, 2}) {
        tCM_BezierLut lut(mode, 1.0, 256);
        lut.addPoint(50, 50);
        EXPECT_EQ(lut.apply(0.5), 0.0) << mode;
        lut.table();
        EXPECT_EQ(lut.x(0), 0.0);
        lut.addPoint(100, 100);
        EXPECT_GT(lut.apply(1.0), 0.99);
        lut.removePoint(100);
        EXPECT_EQ(lut.apply(1.0), 0.0);
    }
    tCM_BezierLut empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.apply(0.3), 0.0);

    // Degenerate lengths and maxima give defined values.
    tCM_BezierLut zero(0);
    zero.fill(points({{0, 0}, {100, 100}}));
    EXPECT_EQ(zero.apply(0.5), 0.0);
    tCM_BezierLut negative(-5);
    negative.fill(points({{0, 0}, {100, 100}}));
    EXPECT_EQ(negative.apply(0.5), 0.0);
    tCM_BezierLut one(1, 2.0, 1);
    one.fill(points({{0, 0}, {100, 100}}));
    EXPECT_EQ(one.table()[0], 0);
    tCM_BezierLut noRange(2, 2.0, 16, 0);
    noRange.fill(points({{0, 0}, {100, 100}}));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(noRange.table()[i], 0);
    }
    // Points far outside the 0..100 range stay within the table.
    tCM_BezierLut wild(points({{-1e300, 5}, {1e300, 50}}));
    const int* t = wild.table();
    for (int i = 0; i < wild.tableLength(); ++i) {
        EXPECT_GE(t[i], 0);
        EXPECT_LE(t[i], 255);
    }
}

TEST(BezierLut, LazyRebuild) {
    tCM_BezierLut lut(points({{0, 0}, {100, 100}}));
    const int* before = lut.table();
    lut.setTableLength(256);
    EXPECT_EQ(lut.table(), before); // unchanged length keeps the computed table
    lut.setTableLength(1024);
    EXPECT_EQ(lut.tableLength(), 1024);
    EXPECT_EQ(lut.table()[1023], 255);
    lut.setMaxTableValue(1023);
    EXPECT_EQ(lut.table()[1023], 1023);
    EXPECT_EQ(lut.table()[512], 512);

    // An S curve: monotonic, flat ends beyond the outer points, and the midpoint kept.
    tCM_BezierLut s(points({{10, 0}, {50, 50}, {90, 100}}));
    const int* t = s.table();
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(t[i], t[i - 1]) << i;
    }
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[20], 0);
    EXPECT_EQ(t[240], 255);
    EXPECT_NEAR(t[127], 127.5, 1.5);
    s.clear();
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.apply(0.5), 0.0);
}

// The sampling step follows the table length; each step is fine enough that no entry is left unwritten
// (an unwritten entry would read 0 in the table).
TEST(BezierLut, SamplingStepsFillEveryEntry) {
    for (int length : {256, 257, 4096, 4097, 8192}) {
        tCM_BezierLut identity(0, 1.0, length);
        identity.fill(points({{0, 0}, {100, 100}}));
        const int* t = identity.table();
        for (int i = 1; i < length; ++i) {
            ASSERT_GE(t[i], t[i - 1]) << length << " at " << i;
        }
        EXPECT_EQ(t[length - 1], length - 1);

        tCM_BezierLut bent(0, 1.0, length);
        bent.fill(points({{0, 0}, {40, 60}, {100, 100}}));
        const int* b = bent.table();
        for (int i = 2; i < length; ++i) {
            ASSERT_GT(b[i], 0) << length << " at " << i;
        }
        EXPECT_NEAR(bent.apply(0.4), 0.6, 0.01) << length;
    }
}

TEST(Spline1, NaturalSplineWorkedExample) {
    tCM_Spline1 s(points({{0, 0}, {0.5, 0.25}, {1, 1}}));
    EXPECT_DOUBLE_EQ(s.apply(0.25), 0.078125);
    EXPECT_DOUBLE_EQ(s.apply(0.5), 0.25);
    EXPECT_DOUBLE_EQ(s.apply(0.0), 0.0);
    EXPECT_DOUBLE_EQ(s.apply(1.0), 1.0);
    EXPECT_DOUBLE_EQ(s.apply(0.25, 2.0), 0.15625);
    EXPECT_EQ(s.x(1), 0.5);
    EXPECT_EQ(s.y(2), 1.0);
    EXPECT_EQ(s.y(3), 0.0);

    const tCM_Spline1 inv = s.inverted();
    EXPECT_EQ(inv.size(), 3);
    EXPECT_EQ(inv.x(1), 0.25);
    EXPECT_EQ(inv.y(1), 0.5);
    EXPECT_EQ(inv.x(2), 1.0);
}

// Against the natural spline through five points, solved independently from the full system of
// moment equations; single-precision interval arithmetic limits agreement to about 1e-7.
TEST(Spline1, MatchesIndependentNaturalSpline) {
    tCM_Spline1 s(points({{0, 0}, {0.2, 0.1}, {0.5, 0.6}, {0.7, 0.65}, {1.0, 1.0}}));
    struct Case {
        double x, y;
    };
    const Case cases[] = {{0.1, 0.022413793},  {0.3, 0.265134100},  {0.45, 0.541211686}, {0.6, 0.638146552},
                          {0.85, 0.778933190}, {0.95, 0.921761255}, {0.2, 0.1},          {0.7, 0.65}};
    for (const auto& c : cases) {
        EXPECT_NEAR(s.apply(c.x), c.y, 5e-7) << c.x;
    }
}

TEST(Spline1, EdgeCases) {
    tCM_Spline1 empty;
    EXPECT_EQ(empty.apply(0.3, 5.0), 0.3);
    tCM_Spline1 single(points({{0.5, 0.9}}));
    EXPECT_EQ(single.apply(0.3, 2.0), 0.3);
    EXPECT_EQ(single.x(0), 0.0);

    tCM_Spline1 flat(points({{0, 1}, {1, 1}}));
    for (double x : {0.0, 0.3, 0.77, 1.0}) {
        EXPECT_EQ(flat.apply(x, 3.0), 3.0);
    }
    // Neighbours closer than single precision resolves: the mean of the two values, without factor.
    tCM_Spline1 tight(points({{0.0, 0.2}, {1e-50, 0.4}}));
    EXPECT_DOUBLE_EQ(tight.apply(0.0, 10.0), 0.3);

    // Clamped ends (zero slope) differ from the natural ones.
    tCM_Spline1 clamped(points({{0, 0}, {0.5, 0.25}, {1, 1}}));
    clamped.init(false);
    EXPECT_NE(clamped.apply(0.25), 0.078125);
    EXPECT_NEAR(clamped.apply(1e-6), 0.0, 1e-6);
    // A change returns to the natural default.
    clamped.addPoint(1, 1);
    EXPECT_DOUBLE_EQ(clamped.apply(0.25), 0.078125);

    // Outside the points the end cubics are extended.
    tCM_Spline1 line(points({{0, 0}, {1, 1}}));
    EXPECT_DOUBLE_EQ(line.apply(2.0), 2.0);
    line.removePoint(1);
    EXPECT_EQ(line.apply(0.7), 0.7);
    line.fill(points({{0, 1}, {2, 3}}));
    EXPECT_DOUBLE_EQ(line.apply(1.0), 2.0);
    line.clear();
    EXPECT_TRUE(line.isEmpty());

    // Equal values: the inverted spline keeps the point with the larger x.
    tCM_Spline1 plateau(points({{0, 0}, {0.4, 0.5}, {0.6, 0.5}, {1, 1}}));
    const tCM_Spline1 inv = plateau.inverted();
    EXPECT_EQ(inv.size(), 3);
    EXPECT_EQ(inv.y(1), 0.6);
}
