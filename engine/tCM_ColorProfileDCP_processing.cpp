// Colour processing of DNG camera profiles: illuminant weights, matrices, hue/saturation maps and
// the conversion of camera RGB to XYZ.

#include "tCM_ColorProfileDCP.h"

#include "tCM_ColorImageIF.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using C = tCM_ColorimetryIF;

namespace {

// Linear ProPhoto RGB (D50): the colour space of the hue/saturation maps.
constexpr double kXyzToProPhoto[3][3] = {
    {1.3457530096, -0.25560312, -0.0510246682},
    {-0.5444259963, 1.5080962194, 0.0204718467},
    {0.0, 0.0, 1.2119675456},
};

// Shared inverse, computed once (a function-local static is safe against concurrent first use).
const double (&proPhotoToXyz())[3][3] {
    static const struct Inverse {
        double m[3][3];
        Inverse() { C::invert(kXyzToProPhoto, m); }
    } inverse;
    return inverse.m;
}

// Clamped to [lo, hi]; a NaN becomes lo, so that no NaN reaches a grid index.
double clampFinite(double v, double lo, double hi) {
    if (!(v >= lo)) {
        return lo;
    }
    return v > hi ? hi : v;
}

bool validDims(const QList<int>& dims) {
    return dims.size() == 3 && dims[0] >= 1 && dims[1] >= 2 && dims[2] >= 1 &&
           dims[0] <= tCM_ColorProfileDCP::kMaxMapDivisions && dims[1] <= tCM_ColorProfileDCP::kMaxMapDivisions &&
           dims[2] <= tCM_ColorProfileDCP::kMaxMapDivisions &&
           qint64(dims[0]) * dims[1] * dims[2] <= tCM_ColorProfileDCP::kMaxMapPoints;
}

qint64 gridValues(const QList<int>& dims) {
    return dims.size() == 3 ? qint64(dims[0]) * dims[1] * dims[2] * 3 : 0;
}

QList<double> toDoubles(const QList<float>& values) {
    QList<double> out;
    out.reserve(values.size());
    for (float v : values) {
        out.append(v);
    }
    return out;
}

const char* nameOr(const char* name, const char* fallback) {
    return name ? name : fallback;
}

std::string padFor(const char* name) {
    return std::string(std::strlen(name), ' ');
}

} // namespace

bool tCM_ColorProfileDCP::isTwoIlluminant() const {
    return !C::isNull(mColorMatrix1) && mLightSource1 != 0 && !C::isNull(mColorMatrix2) && mLightSource2 != 0;
}

tCM_ColorProfileIF::eColorSpace tCM_ColorProfileDCP::dataColorSpace() const {
    return C::isNull(mColorMatrix1) ? cs_GRAY : cs_RGB;
}

bool tCM_ColorProfileDCP::getXYZTag(eTagID, xyzColor&, int* err) const {
    if (err) {
        *err = -1;
    }
    return false;
}

bool tCM_ColorProfileDCP::setXYZTag(eTagID, const xyzColor&, int* err) {
    if (err) {
        *err = -1;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Interpolation between the two calibration illuminants

double tCM_ColorProfileDCP::getWeightFromTemperature() const {
    const double t = mTemperature;
    const double t1 = C::lightSourceTemperature(static_cast<C::eExifLightSource>(mLightSource1));
    const double t2 = C::lightSourceTemperature(static_cast<C::eExifLightSource>(mLightSource2));
    // A temperature that is not a finite number (set by a caller) has no place between the two.
    if (t == 0.0 || t1 == 0.0 || t2 == 0.0 || !std::isfinite(t)) {
        return 0.0;
    }
    const double inv = 1.0 / t;
    const double lo = std::max(1.0 / t1, 1.0 / t2);
    const double hi = std::min(1.0 / t1, 1.0 / t2);
    double l;
    if (lo <= hi || inv <= hi) {
        l = 0.0;
    } else if (inv >= lo) {
        l = 1.0;
    } else {
        l = (inv - hi) / (lo - hi);
    }
    if (t1 < t2) {
        return l;
    }
    if (t1 > t2) {
        return 1.0 - l;
    }
    return 0.0;
}

namespace {

bool blend(const double a[3][3], const double b[3][3], double w, double out[3][3]) {
    const bool hasA = !C::isNull(a);
    const bool hasB = !C::isNull(b);
    if (!hasA && !hasB) {
        return false;
    }
    if (!hasA) {
        C::copy(b, out);
    } else if (!hasB) {
        C::copy(a, out);
    } else {
        C::addWeighted(w, a, 1.0 - w, b, out);
    }
    return true;
}

} // namespace

bool tCM_ColorProfileDCP::getColorMatrix(double out[3][3]) const {
    return blend(mColorMatrix1, mColorMatrix2, getWeightFromTemperature(), out);
}

bool tCM_ColorProfileDCP::getForwardMatrix(double out[3][3]) const {
    return blend(mForwardMatrix1, mForwardMatrix2, getWeightFromTemperature(), out);
}

bool tCM_ColorProfileDCP::getCam2xyzOLD(double out[3][3]) const {
    double inv1[3][3], inv2[3][3];
    const bool ok1 = C::invert(mColorMatrix1, inv1);
    const bool ok2 = C::invert(mColorMatrix2, inv2);
    if (ok1 && ok2) {
        const double w = getWeightFromTemperature();
        C::addWeighted(w, inv1, 1.0 - w, inv2, out);
    } else if (ok1) {
        C::copy(inv1, out);
    } else if (ok2) {
        C::copy(inv2, out);
    } else {
        return false;
    }
    return true;
}

bool tCM_ColorProfileDCP::getCam2xyz(const double* cameraNeutral, double out[3][3]) const {
    // Without a positive neutral there is nothing to normalise by.
    if (!cameraNeutral) {
        return false;
    }
    const double largest = C::maxV(cameraNeutral);
    if (!(largest > 0.0) || !std::isfinite(largest)) {
        return false;
    }
    double n[3];
    C::mult(1.0 / largest, cameraNeutral, n);

    double forward[3][3], diag[3][3], diagInv[3][3];
    C::setDiag(n, diag);
    if (getForwardMatrix(forward) && C::invert(diag, diagInv)) {
        C::mult(forward, diagInv, out);
        return true;
    }
    double cm[3][3], m[3][3];
    if (!getColorMatrix(cm) || !C::invert(cm, m)) {
        return false;
    }
    double w[3];
    C::mult(m, n, w);
    if (w[1] == 0.0 || !std::isfinite(w[1])) {
        return false;
    }
    C::mult(1.0 / w[1], m, m);
    // The camera's white, scaled to Y = 1 before the adaptation: scaled by its largest component
    // instead, the adapted matrix would map the neutral to a multiple of the D50 white.
    double white[3];
    C::mult(m, cameraNeutral, white);
    if (!(white[1] > 0.0) || !std::isfinite(white[1])) {
        return false;
    }
    C::mult(1.0 / white[1], white, white);
    const double d50[3] = {0.96422, 1.0, 0.82521};
    double bradford[3][3];
    C::getBradfordMapWhite(white, d50, bradford);
    C::mult(bradford, m, out);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Hue/saturation maps

double* tCM_ColorProfileDCP::createHueSatMap() const {
    if (!validDims(mHueSatMapDims)) {
        return nullptr;
    }
    const qint64 expected = gridValues(mHueSatMapDims);
    const qint64 a = mHueSatMap1.size();
    const qint64 b = mHueSatMap2.size();
    const QList<double>* source = nullptr;
    bool blendBoth = false;
    if (a == 0) {
        source = b ? &mHueSatMap2 : nullptr;
    } else if (a == b) {
        blendBoth = true;
    } else {
        source = &mHueSatMap1;
    }
    // A map that does not fill the grid would be read past its end.
    if ((blendBoth && a != expected) || (source && source->size() != expected) || (!blendBoth && !source)) {
        return nullptr;
    }
    auto* map = new double[expected];
    if (blendBoth) {
        const double w = getWeightFromTemperature();
        for (qint64 i = 0; i < expected; ++i) {
            map[i] = w * mHueSatMap1[i] + (1.0 - w) * mHueSatMap2[i];
        }
    } else {
        std::copy(source->cbegin(), source->cend(), map);
    }
    return map;
}

void tCM_ColorProfileDCP::applyHueSatMap(unsigned hueDivisions, unsigned saturationDivisions, unsigned valueDivisions,
                                         const double* map, xyzColor& colour) const {
    if (!map || hueDivisions < 1 || saturationDivisions < 2 || valueDivisions < 1) {
        return;
    }
    const unsigned H = hueDivisions, S = saturationDivisions, V = valueDivisions;
    const double in[3] = {colour.X, colour.Y, colour.Z};
    double rgb[3];
    C::mult(kXyzToProPhoto, in, rgb);
    C::rgbColor c{clampFinite(rgb[0], 0.0, 1.0), clampFinite(rgb[1], 0.0, 1.0), clampFinite(rgb[2], 0.0, 1.0)};
    double h, s, v;
    c.setToHsv(&h, &s, &v);

    const double hS = H < 2 ? 0.0 : h * H / 6.0;
    const double sS = s * (S - 1);
    unsigned hLo = static_cast<unsigned>(hS);
    unsigned hHi = hLo + 1;
    if (hLo >= H - 1) {
        hLo = H - 1;
        hHi = 0;
    }
    const unsigned sLo = std::min(static_cast<unsigned>(sS), S - 2);
    const double fh = hS - hLo;
    const double fs = sS - sLo;
    auto point = [&](unsigned hi, unsigned si, unsigned vi) { return map + ((size_t(vi) * H + hi) * S + si) * 3; };

    // Bilinear in hue and saturation on one value plane.
    auto plane = [&](unsigned vi, int k) {
        const double lo = (1 - fh) * point(hLo, sLo, vi)[k] + fh * point(hHi, sLo, vi)[k];
        const double hi = (1 - fh) * point(hLo, sLo + 1, vi)[k] + fh * point(hHi, sLo + 1, vi)[k];
        return (1 - fs) * lo + fs * hi;
    };
    double shift[3];
    double ve = v;
    if (V >= 2) {
        if (mHueSatMapEncoding == 1) {
            ve = C::sRGB_Gamma_forward(v);
        }
        const double vS = ve * (V - 1);
        const unsigned vLo = std::min(static_cast<unsigned>(vS), V - 2);
        const double fv = vS - vLo;
        for (int k = 0; k < 3; ++k) {
            shift[k] = (1 - fv) * plane(vLo, k) + fv * plane(vLo + 1, k);
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            shift[k] = plane(0, k);
        }
    }

    double h2 = h + shift[0] / 60.0;
    if (h2 < 0.0) {
        h2 += 6.0;
    } else if (h2 >= 6.0) {
        h2 -= 6.0;
    }
    const double s2 = std::min(1.0, s * shift[1]);
    double v2 = clampFinite(ve * shift[2], 0.0, 1.0);
    if (mHueSatMapEncoding == 1) {
        v2 = C::sRGB_Gamma_inverse(v2);
    }
    C::rgbColor out{};
    out.setFromHsv(h2, s2, v2);
    const double outRgb[3] = {out.r, out.g, out.b};
    double xyz[3];
    C::mult(proPhotoToXyz(), outRgb, xyz);
    colour = {clampFinite(xyz[0], 0.0, 1.0), clampFinite(xyz[1], 0.0, 1.0), clampFinite(xyz[2], 0.0, 1.0)};
}

bool tCM_ColorProfileDCP::setHueSatMap(int which, const QList<int>& dims, const QList<float>& values) {
    mChangedSinceRead = true;
    QList<double>& target = which == 1 ? mHueSatMap1 : mHueSatMap2;
    QList<double>& other = which == 1 ? mHueSatMap2 : mHueSatMap1;
    if (!validDims(dims) || values.size() != gridValues(dims)) {
        mHueSatMapDims.clear();
        mHueSatMap1.clear();
        mHueSatMap2.clear();
        return false;
    }
    // The other map stays when it fits the new grid; one of another size would be read past its end.
    if (other.size() != gridValues(dims)) {
        other.clear();
    }
    mHueSatMapDims = dims;
    target = toDoubles(values);
    return true;
}

bool tCM_ColorProfileDCP::setHueSatMap1(const QList<int>& dims, const QList<float>& values) {
    return setHueSatMap(1, dims, values);
}

bool tCM_ColorProfileDCP::setHueSatMap2(const QList<int>& dims, const QList<float>& values) {
    return setHueSatMap(2, dims, values);
}

bool tCM_ColorProfileDCP::setHueSatMaps(const QList<int>& dims, const QList<float>& values1,
                                        const QList<float>& values2) {
    mChangedSinceRead = true;
    mHueSatMapDims.clear();
    mHueSatMap1.clear();
    mHueSatMap2.clear();
    if (!validDims(dims) || values1.size() != gridValues(dims) || values2.size() != gridValues(dims)) {
        return false;
    }
    mHueSatMapDims = dims;
    mHueSatMap1 = toDoubles(values1);
    mHueSatMap2 = toDoubles(values2);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Conversion

bool tCM_ColorProfileDCP::matchColors(const rgbColor* src, xyzColor* dst, int count, const double*) const {
    if (dataColorSpace() != cs_RGB || profileConnectionSpace() != cs_XYZ || !isValid()) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    double m[3][3];
    if (!getCam2xyzOLD(m) || !src || !dst) {
        return false;
    }
    const std::unique_ptr<double[]> map(createHueSatMap());
    const unsigned H = map ? unsigned(mHueSatMapDims[0]) : 0;
    const unsigned S = map ? unsigned(mHueSatMapDims[1]) : 0;
    const unsigned V = map ? unsigned(mHueSatMapDims[2]) : 0;
    const bool curve = !mToneCurve.isEmpty();
    for (int i = 0; i < count; ++i) {
        const double in[3] = {src[i].r, src[i].g, src[i].b};
        double xyz[3];
        C::mult(m, in, xyz);
        if (mD65_10degree) {
            xyz[0] *= 1.0169;
            xyz[2] *= 0.769;
        }
        if (curve) {
            for (double& component : xyz) {
                component = mToneCurve.apply(component);
            }
        }
        dst[i] = {xyz[0], xyz[1], xyz[2]};
        if (map) {
            applyHueSatMap(H, S, V, map.get(), dst[i]);
        }
    }
    return true;
}

namespace {

bool readChannels(const tCM_ColorImageIF& image, int row, int column, int count, double* out) {
    for (int k = 0; k < count; ++k) {
        const void* p = image.data(row, column, k);
        if (image.isByteEntry()) {
            out[k] = *static_cast<const unsigned char*>(p) / 255.0;
        } else if (image.isWordEntry()) {
            out[k] = *static_cast<const unsigned short*>(p) / 65535.0;
        } else {
            return false;
        }
    }
    return true;
}

unsigned short xyzCode(double v) {
    // 1.0 is 32768; a NaN (from a hostile matrix or curve) is written as 0 rather than converted.
    const double code = std::round(clampFinite(v * 32768.0, 0.0, 65535.0));
    return static_cast<unsigned short>(code);
}

} // namespace

bool tCM_ColorProfileDCP::matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const double*) const {
    if (src.width() != dst.width() || src.height() != dst.height() || dataColorSpace() != src.colorSpace() ||
        profileConnectionSpace() != dst.colorSpace() || !isValid()) {
        return false;
    }
    const int channels = src.channels();
    if (channels != 1 && channels != 3) {
        return false;
    }
    // The destination receives X, Y and Z: it needs three channels.
    if (dst.channels() < 3) {
        return false;
    }
    double m[3][3];
    const bool hasMatrix = channels == 3 && getCam2xyzOLD(m);
    const std::unique_ptr<double[]> map(channels == 3 ? createHueSatMap() : nullptr);
    const unsigned H = map ? unsigned(mHueSatMapDims[0]) : 0;
    const unsigned S = map ? unsigned(mHueSatMapDims[1]) : 0;
    const unsigned V = map ? unsigned(mHueSatMapDims[2]) : 0;
    const bool curve = !mToneCurve.isEmpty();
    const xyzColor d50{0.96422, 1.0, 0.82521};

    for (int row = 0; row < src.height(); ++row) {
        for (int column = 0; column < src.width(); ++column) {
            double in[3];
            if (!readChannels(src, row, column, channels, in)) {
                return false;
            }
            xyzColor xyz;
            if (hasMatrix) {
                double v[3];
                C::mult(m, in, v);
                if (mD65_10degree) {
                    v[0] *= 1.0169;
                    v[2] *= 0.769;
                }
                if (curve) {
                    for (double& component : v) {
                        component = mToneCurve.apply(component);
                    }
                }
                xyz = {v[0], v[1], v[2]};
                if (map) {
                    applyHueSatMap(H, S, V, map.get(), xyz);
                }
            } else if (channels == 1 && curve) {
                xyz = C::LabColor{100.0 * mToneCurve.apply(in[0]), 0.0, 0.0}.toxyz(d50);
            } else {
                return false;
            }
            if (!dst.isWordEntry()) {
                return false;
            }
            *static_cast<unsigned short*>(dst.data(row, column, 0)) = xyzCode(xyz.X);
            *static_cast<unsigned short*>(dst.data(row, column, 1)) = xyzCode(xyz.Y);
            *static_cast<unsigned short*>(dst.data(row, column, 2)) = xyzCode(xyz.Z);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Debug output

void tCM_ColorProfileDCP::dumpCurve(const tCM_GradationCurve& curve, char* name) {
    const char* n = nameOr(name, "toneCurve");
    const int count = curve.size();
    if (count == 0) {
        return;
    }
    const std::string pad = padFor(n);
    for (int j = 0; j < count; ++j) {
        if (j != 0 && !(j % 16 == 0 || count <= 32 || j == count - 1)) {
            continue;
        }
        const double x = curve.x(j), y = curve.y(j);
        std::fprintf(stderr, "%s[%10.6lf] = %10.6lf", j == 0 ? n : pad.c_str(), x, y);
        if (x > 0 && y > 0 && y < 1) {
            std::fprintf(stderr, " - approx.slope = %10.6lf", y / x);
        }
        std::fprintf(stderr, "\n");
    }
}

void tCM_ColorProfileDCP::dumpMatrix(const double m[3][3], char* name) {
    if (C::isNull(m)) {
        return;
    }
    const char* n = nameOr(name, "matrix");
    const std::string pad = padFor(n);
    for (int r = 0; r < 3; ++r) {
        if (r == 0) {
            std::fprintf(stderr, "%s =", n);
        } else {
            std::fprintf(stderr, "%s  ", pad.c_str());
        }
        std::fprintf(stderr, " %10.6lf %10.6lf %10.6lf\n", m[r][0], m[r][1], m[r][2]);
    }
}

void tCM_ColorProfileDCP::dumpVector(const double* v, char* name) {
    const char* n = nameOr(name, "vector");
    const std::string pad = padFor(n);
    std::fprintf(stderr, "%s =", n);
    std::fprintf(stderr, " %10.6lf\n", v[0]);
    for (int i = 1; i < 3; ++i) {
        std::fprintf(stderr, "%s  ", pad.c_str());
        std::fprintf(stderr, " %10.6lf\n", v[i]);
    }
}

void tCM_ColorProfileDCP::dumpHueSatMap(const QList<double>& values, const QList<int>& dims, char* name) {
    const int H = dims.value(0), S = dims.value(1), V = dims.value(2);
    // A list shorter than its grid would be read past its end.
    const bool complete = H > 0 && S > 0 && V > 0 && values.size() >= qint64(H) * S * V * 3;
    dumpHueSatMap(complete ? values.constData() : nullptr, H, S, V, name);
}

void tCM_ColorProfileDCP::dumpHueSatMap(const double* values, int H, int S, int V, char* name) {
    const char* n = nameOr(name, "hueSatMap");
    const std::string pad = padFor(n);
    std::fprintf(stderr, "%s           :   hueDim = %d   satDim = %d   valDim = %d\n", n, H, S, V);
    if (H <= 0 || S <= 0 || V <= 0 || !values) {
        return;
    }
    const int vs[3] = {0, (V - 1) / 2, V - 1};
    const int hs[4] = {0, (H - 1) / 3, (2 * H - 2) / 3, H - 1};
    const int ss[3] = {0, (S - 1) / 2, S - 1};
    for (int vi = 0; vi < V; ++vi) {
        if (std::find(std::begin(vs), std::end(vs), vi) == std::end(vs)) {
            continue;
        }
        for (int hi = 0; hi < H; ++hi) {
            if (std::find(std::begin(hs), std::end(hs), hi) == std::end(hs)) {
                continue;
            }
            for (int si = 0; si < S; ++si) {
                if (std::find(std::begin(ss), std::end(ss), si) == std::end(ss)) {
                    continue;
                }
                const double* p = values + ((qint64(vi) * H + hi) * S + si) * 3;
                std::fprintf(stderr, "%s[%2d,%2d,%2d] :   hDelta = %10.6lf   sScale = %10.6lf   vScale = %10.6lf\n",
                             pad.c_str(), hi, si, vi, p[0], p[1], p[2]);
            }
        }
    }
}

void tCM_ColorProfileDCP::fillHueSatMap(QList<double>& values, const QList<int>& dims) {
    if (values.size() >= 3 && dims.value(0) > 0) {
        values[0] = 0.0;
        values[1] = 1.0;
        values[2] = 1.0;
    }
}

void tCM_ColorProfileDCP::fillHueSatMap(double* values, int H, int S, int V) {
    if (values && H > 0 && S > 0 && V > 0) {
        values[0] = 0.0;
        values[1] = 1.0;
        values[2] = 1.0;
    }
}
