/*
 * Converts colours between XYZ on a 0..100 scale, xyz on a 0..1 scale, xyY, L*a*b*, RGB and HSV,
 * and supplies the transfer curves, name and temperature tables and 3x3 matrix arithmetic that go
 * with them. Every route to or from L*a*b* runs through ratios to a white point, so the white
 * passed in must be on the same scale as the colour. The value types do the work, and the xyz2lab
 * and lab2xyz functions forward to them. The chromatic adaptation matrix is assembled from the
 * matrix helpers at the end. Apart from the lookup tables, which stay constant once built, the
 * code keeps no state between calls.
 */
#include "tCM_ColorimetryIF.h"

#include <algorithm>
#include <cmath>

using C = tCM_ColorimetryIF;

namespace {

// 216/24389: below it the L*a*b* curve is linear.
constexpr double kEpsilon = 216.0 / 24389.0;
// These four constants and kEpsilon belong together. The linear leg and the cube root both give
// 6/29, about 0.2069, at kEpsilon, and the inverse pair is the same line solved for t. Changing
// one alone would put a step in the curve or break the round trip.
constexpr double kLinearSlope = 7.787037037037037;      // 841/108
constexpr double kLinearOffset = 0.13793103448275862;   // 16/116
constexpr double kInverseSlope = 0.12841854934601665;   // 108/841
constexpr double kInverseOffset = 0.017712903358071262; // 16/116 * 108/841

// A ratio of 0 gives 16/116, which labFromRatios turns into L = 0, and a ratio of 1 gives 1, hence
// L = 100. Negative ratios stay on the linear leg, so pow never sees a negative base.
double labCurve(double t) {
    return t > kEpsilon ? std::pow(t, 0.3333333333333333) : kLinearSlope * t + kLinearOffset;
}

// The leg is chosen by the cube, that is by the resulting ratio, so the switch falls at the same
// point as in labCurve. An f of 16/116 comes back as 0.
double labCurveInverse(double f) {
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : kInverseSlope * f - kInverseOffset;
}

// A white with a zero component (an unset or corrupt white point) would turn every colour into an
// infinity or a NaN; such a component contributes a ratio of 0 instead.
double whiteRatio(double value, double white) {
    return white != 0.0 ? value / white : 0.0;
}

// Equal ratios give a = b = 0, so any multiple of the white is neutral. L depends on the Y ratio
// alone.
C::LabColor labFromRatios(double tx, double ty, double tz) {
    const double fx = labCurve(tx);
    const double fy = labCurve(ty);
    const double fz = labCurve(tz);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Returns the three ratios to the white that a L*a*b* colour stands for.
void ratiosFromLab(const C::LabColor& lab, double& tx, double& ty, double& tz) {
    // Solves the three equations of labFromRatios backwards. fy has to come first because a and b
    // are stored as differences from it.
    const double fy = (lab.L + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    tx = labCurveInverse(fx);
    ty = labCurveInverse(fy);
    tz = labCurveInverse(fz);
}

// yScale brings Y to the 0..100 scale that xyY uses: 100 for xyz input, 1 for XYZ input. The
// chromaticity needs no scaling, since the factor cancels in X / s and Y / s.
C::xyYColor xyYFrom(double X, double Y, double Z, double yScale, const C::xyYColor& fallback) {
    const double s = X + Y + Z;
    if (s != 0.0) {
        return {X / s, Y / s, Y * yScale};
    }
    // A sum of zero, as for black, has no chromaticity of its own. The caller's fallback supplies
    // x and y, usually worth choosing as the white, and its Y is ignored.
    return {fallback.x, fallback.y, 0.0};
}

// The Bradford matrix, which takes XYZ to sharpened cone responses. Its rows sum to about 1, so
// equal X, Y and Z give nearly equal responses.
constexpr double kBradford[3][3] = {
    {0.8951, 0.2664, -0.1614},
    {-0.7502, 1.7135, 0.0367},
    {0.0389, -0.0685, 1.0296},
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Value types

C::LabColor C::xyzColor::toLab(const xyzColor& white) const {
    return labFromRatios(whiteRatio(X, white.X), whiteRatio(Y, white.Y), whiteRatio(Z, white.Z));
}

C::xyYColor C::xyzColor::toxyY(const xyYColor& fallback) const {
    return xyYFrom(X, Y, Z, 100.0, fallback);
}

C::XYZColor C::xyzColor::toXYZ() const {
    return {X * 100.0, Y * 100.0, Z * 100.0};
}

C::xyzColor C::XYZColor::toxyz() const {
    return {X / 100.0, Y / 100.0, Z / 100.0};
}

C::LabColor C::XYZColor::toLab(const XYZColor& white) const {
    // The divisions by 100 cancel within each ratio, so the result agrees with the xyz route apart
    // from rounding.
    return labFromRatios(whiteRatio(X / 100.0, white.X / 100.0), whiteRatio(Y / 100.0, white.Y / 100.0),
                         whiteRatio(Z / 100.0, white.Z / 100.0));
}

C::xyYColor C::XYZColor::toxyY(const xyYColor& fallback) const {
    return xyYFrom(X, Y, Z, 1.0, fallback);
}

C::xyzColor C::xyYColor::toxyz() const {
    // Both conversions out of xyY divide by y, so a y of 0 is answered with black instead of an
    // infinity or a NaN.
    if (y == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    return {x / y * Y / 100.0, Y / 100.0, (1.0 - x - y) / y * Y / 100.0};
}

C::XYZColor C::xyYColor::toXYZ() const {
    if (y == 0.0) {
        return {0.0, 0.0, 0.0};
    }
    // Recovers the sum X + Y + Z as Y / y and shares it out by chromaticity, z being 1 - x - y.
    // With x = 0.25, y = 0.5 and Y = 50 this gives 25, 50, 25.
    return {x / y * Y, Y, (1.0 - x - y) / y * Y};
}

C::LabColor C::xyYColor::toLab(const xyYColor& white) const {
    // The white is given as xyY too and must carry a non-zero Y and y. Otherwise its xyz
    // components are zero and whiteRatio makes the ratios 0.
    return toxyz().toLab(white.toxyz());
}

double C::xyYColor::toK() const {
    // McCamy's cubic has a pole at y = 0.1858 (the epicentre of its isotemperature lines); there the
    // estimate has no meaning and 0 (no temperature, as in the temperature tables) is returned.
    const double denominator = 0.1858 - y;
    if (denominator == 0.0) {
        return 0.0;
    }
    // n is the inverse slope of the line from the epicentre to the colour. For x = 0.3127, y =
    // 0.3290 it is about 0.1348, and the cubic gives about 6505 K. At x = 0.332 it is 0, leaving
    // 5520.33.
    const double n = (x - 0.332) / denominator;
    const double cct = ((449.0 * n + 3525.0) * n + 6823.3) * n + 5520.33;
    // Close to the pole n can grow until the cubic overflows, and NaN coordinates pass through the
    // test above. Both end up as 0 here.
    return std::isfinite(cct) ? cct : 0.0;
}

C::xyzColor C::LabColor::toxyz(const xyzColor& white) const {
    double tx, ty, tz;
    ratiosFromLab(*this, tx, ty, tz);
    return {white.X * tx, white.Y * ty, white.Z * tz};
}

C::XYZColor C::LabColor::toXYZ(const XYZColor& white) const {
    double tx, ty, tz;
    ratiosFromLab(*this, tx, ty, tz);
    return {white.X / 100.0 * tx * 100.0, white.Y / 100.0 * ty * 100.0, white.Z / 100.0 * tz * 100.0};
}

// Hue is counted in sextants, not degrees: 0 is red, 2 green, 4 blue, and 6 is red again. This
// matches what setToHsv returns.
void C::rgbColor::setFromHsv(double h, double s, double v) {
    // Written as a negated comparison so that a NaN saturation also takes the grey branch, along
    // with zero and negative ones. Hue is not looked at here, so a grey with a meaningless hue
    // still works.
    if (!(s > 0.0)) {
        r = g = b = v;
        return;
    }
    if (!std::isfinite(h)) {
        // No sextant can be chosen for a NaN or infinite hue.
        r = g = b = 0.0;
        return;
    }
    // Brought into [0, 6) by a remainder rather than by repeated steps of 6, which would never end for
    // a huge hue; the last test catches a tiny negative remainder that rounds up to 6.
    h = std::fmod(h, 6.0);
    // fmod keeps the sign of its first argument, so a hue of -1 is still -1 here and becomes 5.
    if (h < 0.0) {
        h += 6.0;
    }
    if (h >= 6.0) {
        h -= 6.0;
    }
    const int i = static_cast<int>(h);
    const double f = h - i;
    // p is the lowest channel, q falls from v to p across a sextant and t rises from p to v. With
    // h = 1.25, s = 0.5, v = 0.8: i = 1, f = 0.25, p = 0.4, q = 0.7, so case 1 gives 0.7, 0.8,
    // 0.4. setToHsv returns the original h, s and v, up to rounding.
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        r = g = b = 0.0;
        break;
    }
}

void C::rgbColor::setToHsv(double* h, double* s, double* v) const {
    const double mx = std::max({r, g, b});
    const double mn = std::min({r, g, b});
    const double d = mx - mn;
    // These values stand for a grey, where the largest and smallest channel agree and hue is
    // undefined.
    double hue = 0.0;
    double sat = 0.0;
    if (d > 0.0) {
        if (r == mx) {
            hue = (g - b) / d;
            // With red largest and blue above green the difference is negative. For 1, 0, 0.5 it
            // is -0.5, which wraps to 5.5 so that hue stays in [0, 6).
            if (hue < 0.0) {
                hue += 6.0;
            }
        } else if (g == mx) {
            hue = (b - r) / d + 2.0;
        } else {
            hue = (r - g) / d + 4.0;
        }
        sat = d / mx;
    }
    // A null pointer means the caller does not want that component.
    if (h) {
        *h = hue;
    }
    if (s) {
        *s = sat;
    }
    if (v) {
        *v = mx;
    }
}

// ---------------------------------------------------------------------------------------------------
// Conversions

void C::xyz2lab(const xyzColor& in, LabColor& out, const xyzColor& white) {
    out = in.toLab(white);
}

void C::lab2xyz(const LabColor& in, xyzColor& out, const xyzColor& white) {
    out = in.toxyz(white);
}

// The array forms convert element by element against one white. A count of zero or less does
// nothing.
void C::xyz2lab(const xyzColor* in, LabColor* out, int n, const xyzColor& white) {
    for (int i = 0; i < n; ++i) {
        out[i] = in[i].toLab(white);
    }
}

void C::lab2xyz(const LabColor* in, xyzColor* out, int n, const xyzColor& white) {
    for (int i = 0; i < n; ++i) {
        out[i] = in[i].toxyz(white);
    }
}

// Linear light to the encoded value. Negative input stays on the straight leg, which keeps pow
// away from a negative base.
double C::sRGB_Gamma_forward(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double C::sRGB_Gamma_inverse(double v) {
    // The threshold is 12.92 * 0.0031308, the encoded value at which the forward curve changes
    // legs, so both directions switch at the same colour. The two numbers have to be changed
    // together.
    return v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double C::Rec709_Gamma_forward(double v) {
    return v <= 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099;
}

double C::Rec709_Gamma_inverse(double v) {
    // As with sRGB, the threshold is the forward one carried through the linear leg: 4.5 * 0.018 =
    // 0.081.
    return v <= 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
}

// Builds the matrix that adapts XYZ colours from one white to another: into cone responses, scaled
// per cone, and back. Only the proportion of the cone responses matters, so both whites must share
// one scale, or the matrix also changes brightness.
void C::getBradfordMapWhite(const double* srcWhite, const double* dstWhite, double out[3][3]) {
    double src[3], dst[3];
    mult(kBradford, srcWhite, src);
    mult(kBradford, dstWhite, dst);
    double ratio[3];
    for (int i = 0; i < 3; ++i) {
        const double s = std::max(src[i], 0.0);
        const double d = std::max(dst[i], 0.0);
        // Limits the gain of each cone to 0.1..10. Responses of 0.5 and 1 give 2, while a source
        // response of zero or below gives 10 whatever the destination. Where the limit bites, the
        // source white no longer lands exactly on the destination white. The lower bound also
        // keeps the diagonal free of zeros, so the result stays invertible.
        ratio[i] = s == 0.0 ? 10.0 : std::clamp(d / s, 0.1, 10.0);
    }
    double inverse[3][3];
    if (!invert(kBradford, inverse)) {
        setUnity(out);
        return;
    }
    double diag[3][3], scaled[3][3];
    setDiag(ratio, diag);
    // Matrices act on column vectors, so the rightmost factor applies first: kBradford, then the
    // gains, then the inverse.
    mult(diag, kBradford, scaled);
    mult(inverse, scaled, out);
}

// ---------------------------------------------------------------------------------------------------
// Tables

const QMap<C::eObserver, QString>& C::sObserverNameMap() {
    static const QMap<eObserver, QString> map{
        {obs_2deg, QStringLiteral("CIE 2\u00B0 (1931)")},
        {obs_10deg, QStringLiteral("CIE 10\u00B0 (1964)")},
    };
    return map;
}

const QMap<C::eIlluminant, QString>& C::sIlluminantNameMap() {
    static const QMap<eIlluminant, QString> map = [] {
        QMap<eIlluminant, QString> m{
            {ill_D50, QStringLiteral("CIE D50")}, {ill_A, QStringLiteral("CIE A")},
            {ill_D65, QStringLiteral("CIE D65")}, {ill_E, QStringLiteral("CIE E")},
            {ill_D55, QStringLiteral("CIE D55")}, {ill_D75, QStringLiteral("CIE D75")},
            {ill_B, QStringLiteral("CIE B")},     {ill_C, QStringLiteral("CIE C")},
        };
        for (int f = 1; f <= 12; ++f) {
            // Relies on the twelve F illuminants having consecutive enum values from ill_F1 on.
            // For f = 3 the key is ill_F1 + 2 and the name is CIE F3.
            m.insert(static_cast<eIlluminant>(ill_F1 + f - 1), QStringLiteral("CIE F%1").arg(f));
        }
        return m;
    }();
    return map;
}

// Illuminants without an entry, such as ill_E, are reported by illuminantTemperature as 0, meaning
// no temperature.
const QMap<C::eIlluminant, double>& C::sIlluminantTempMap() {
    static const QMap<eIlluminant, double> map{
        {ill_D50, 5000.0}, {ill_A, 3000.0}, {ill_D65, 6500.0}, {ill_D55, 5500.0}, {ill_D75, 7500.0},
    };
    return map;
}

const QMap<C::eExifLightSource, double>& C::sLightSourceTempMap() {
    static const QMap<eExifLightSource, double> map{
        {ls_D50, 5000.0}, {ls_StandardLightA, 3000.0}, {ls_D65, 6500.0}, {ls_D55, 5500.0}, {ls_D75, 7500.0},
    };
    return map;
}

// Each table is built by the first call that needs it (a function-local static, so concurrent first
// calls build it once); the fill functions only force that.
void C::fillObserverNameMap() {
    sObserverNameMap();
}

void C::fillIlluminantNameMap() {
    sIlluminantNameMap();
}

void C::fillIlluminantTempMap() {
    sIlluminantTempMap();
}

void C::fillLightSourceTempMap() {
    sLightSourceTempMap();
}

QString C::observerName(eObserver observer) {
    // A value without an entry yields a null QString rather than an error.
    return sObserverNameMap().value(observer);
}

QString C::illuminantName(eIlluminant illuminant) {
    return sIlluminantNameMap().value(illuminant);
}

double C::illuminantTemperature(eIlluminant illuminant) {
    return sIlluminantTempMap().value(illuminant, 0.0);
}

double C::lightSourceTemperature(eExifLightSource lightSource) {
    return sLightSourceTempMap().value(lightSource, 0.0);
}

int C::observerID(eObserver observer) {
    switch (observer) {
    case obs_2deg:
        return 0;
    case obs_10deg:
        return 1;
    }
    // Reached by a value cast from outside the enumerators handled above.
    return -1;
}

int C::spectralWeightID(eIlluminant illuminant) {
    // Indexed by the numeric enum value less 1, so renumbering eIlluminant means reordering this
    // table. A value of 3 reads ids[2] and gives 6. An entry of -1 gives the same answer as a
    // value outside 1..20.
    static constexpr int ids[20] = {4, 1, 6, -1, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, 7, 2, 3};
    const int i = static_cast<int>(illuminant);
    return i >= 1 && i <= 20 ? ids[i - 1] : -1;
}

// ---------------------------------------------------------------------------------------------------
// Matrices and vectors

void C::mult(const double m[3][3], const double v[3], double out[3]) {
    // The vector is read in full before anything is written, so out may be the same array as v.
    const double v0 = v[0], v1 = v[1], v2 = v[2];
    for (int i = 0; i < 3; ++i) {
        out[i] = m[i][0] * v0 + m[i][1] * v1 + m[i][2] * v2;
    }
}

void C::mult(const double a[3][3], const double b[3][3], double out[3][3]) {
    // The product is collected in a local matrix because each element needs a whole row and column
    // of the inputs. This lets out be a or b.
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    copy(r, out);
}

void C::mult(double k, const double m[3][3], double out[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = k * m[i][j];
        }
    }
}

void C::mult(double k, const double* v, double* out) {
    for (int i = 0; i < 3; ++i) {
        out[i] = k * v[i];
    }
}

double C::det(const double m[3][3]) {
    // Expansion along the first row.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Divides the transposed cofactors by the determinant. When the determinant is exactly 0 it
// returns false and leaves out untouched, so the caller must check the result. As the inverse is
// built in a local matrix, out may be m itself.
bool C::invert(const double m[3][3], double out[3][3]) {
    const double d = det(m);
    if (d == 0.0) {
        return false;
    }
    double r[3][3];
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / d;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / d;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / d;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / d;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / d;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / d;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / d;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / d;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / d;
    copy(r, out);
    return true;
}

void C::addWeighted(double ka, const double a[3][3], double kb, const double b[3][3], double out[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Each element depends only on the same position in a and b, so out may be either of
            // them.
            out[i][j] = ka * a[i][j] + kb * b[i][j];
        }
    }
}

void C::copy(const double m[3][3], double out[3][3]) {
    if (m == out) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = m[i][j];
        }
    }
}

bool C::isNull(const double m[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // An exact comparison without tolerance: -0.0 counts as zero, a NaN does not.
            if (m[i][j] != 0.0) {
                return false;
            }
        }
    }
    return true;
}

void C::setNull(double m[3][3]) {
    setDiag(0.0, m);
}

void C::setUnity(double m[3][3]) {
    setDiag(1.0, m);
}

void C::setDiag(double k, double m[3][3]) {
    const double v[3] = {k, k, k};
    setDiag(v, m);
}

// v must not point into m, because the zeros written to a row would overwrite entries of v that
// are still to be read.
void C::setDiag(const double* v, double m[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = i == j ? v[i] : 0.0;
        }
    }
}

double C::maxV(const double* v) {
    return std::max({v[0], v[1], v[2]});
}

double C::minV(const double* v) {
    return std::min({v[0], v[1], v[2]});
}

double C::normV(const double* v) {
    // The Euclidean length, as the root of the vector's product with itself: 3, 4, 0 gives 5.
    return std::sqrt(smult(v, v));
}

double C::smult(const double* u, const double* v) {
    return smult(u, v, 3);
}

// Both arrays must hold at least n values. A count of zero or less gives 0.
double C::smult(const double* u, const double* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += u[i] * v[i];
    }
    return sum;
}
