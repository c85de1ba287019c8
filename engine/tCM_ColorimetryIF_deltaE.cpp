// Colour-difference formulas of tCM_ColorimetryIF. They work on single-precision copies of the colours;
// CIE76, CIE94 and CMC are evaluated in single precision, CIEDE2000 in double precision from the
// rounded inputs.

#include "tCM_ColorimetryIF.h"

#include <cmath>

using C = tCM_ColorimetryIF;

namespace {

constexpr float kDegPerRadF = 57.295826f;
constexpr double kDegPerRad = 57.29577951308232;
constexpr double kRadPerDeg = 1.0 / kDegPerRad;

float chroma(float a, float b) {
    return std::sqrt(a * a + b * b);
}

// Hue angle in degrees, 0 <= h < 360, in single precision.
float hueDegrees(float a, float b) {
    if (a == 0.0f) {
        return b > 0.0f ? 90.0f : (b < 0.0f ? 270.0f : 0.0f);
    }
    const float alpha = std::atan(std::fabs(b / a)) * kDegPerRadF;
    float h = a < 0.0f ? 180.0f - alpha : alpha;
    if (b < 0.0f) {
        h = -h;
    }
    if (h < 0.0f) {
        h += 360.0f;
    }
    if (h >= 360.0f) {
        h -= 360.0f;
    }
    return h;
}

float hueToScale(float degrees) {
    return degrees * 0.27777777f;
}

// The hue as the formulas use it: through the 0..100 scale and back, in single precision.
float hueRoundTrip(float a, float b) {
    const float scaled = hueToScale(hueDegrees(a, b));
    return scaled * 3.6f;
}

// CMC 2:1 with colour 1 as the reference; `out` receives the weighted lightness, chroma and hue terms.
double cmc(C::LABCol lab1, C::LABCol lab2, C::LCHCol* out) {
    const float sl = lab1.L < 16.0f ? 0.511f : 0.040975f * lab1.L / (1.0f + 0.01765f * lab1.L);
    const float c1 = chroma(lab1.a, lab1.b);
    const float c2 = chroma(lab2.a, lab2.b);
    const float h1 = hueRoundTrip(lab1.a, lab1.b);
    const float c1sq = c1 * c1;
    const float f = std::sqrt(c1sq * c1sq / (c1sq * c1sq + 1900.0f));
    const float t = (h1 >= 164.0f && h1 < 345.0f) ? 0.56f + std::fabs(0.2f * std::cos((h1 + 168.0f) / kDegPerRadF))
                                                  : 0.36f + std::fabs(0.4f * std::cos((h1 + 35.0f) / kDegPerRadF));
    const float sc = 0.0638f * c1 / (1.0f + 0.0131f * c1) + 0.638f;
    const float sh = sc * (f * t + 1.0f - f);
    const float dL = lab1.L - lab2.L;
    const float dC = c1 - c2;
    const float da = lab1.a - lab2.a;
    const float db = lab1.b - lab2.b;
    const float dEab2 = dL * dL + da * da + db * db;
    const float dH = std::sqrt(std::fabs(dEab2 - dL * dL - dC * dC));
    const float tL = dL / (2.0f * sl);
    const float tC = dC / sc;
    const float tH = dH / sh;
    if (out) {
        *out = {tL, tC, tH};
    }
    return std::sqrt(tL * tL + tC * tC + tH * tH);
}

// CIE 1976: the distance in L*a*b*, in the precision T of its inputs.
template <typename T>
T cie76(T L1, T a1, T b1, T L2, T a2, T b2) {
    const T dL = L1 - L2;
    const T da = a1 - a2;
    const T db = b1 - b2;
    return std::sqrt(dL * dL + da * da + db * db);
}

C::LABCol toSingle(const C::LabColor& lab) {
    return {static_cast<float>(lab.L), static_cast<float>(lab.a), static_cast<float>(lab.b)};
}

} // namespace

void C::ab2ch(float a, float b, float* chromaOut, float* hueOut) {
    if (chromaOut) {
        *chromaOut = chroma(a, b);
    }
    if (hueOut) {
        *hueOut = hueToScale(hueDegrees(a, b));
    }
}

C::LCHCol C::DeltaLCH(LABCol lab1, LABCol lab2) {
    const float h1 = hueRoundTrip(lab1.a, lab1.b);
    const float h2 = hueRoundTrip(lab2.a, lab2.b);
    return {lab1.L - lab2.L, chroma(lab1.a, lab1.b) - chroma(lab2.a, lab2.b), h1 - h2};
}

double C::DeltaEStd(LABCol lab1, LABCol lab2, LCHCol* out) {
    if (out) {
        *out = DeltaLCH(lab1, lab2);
    }
    return cie76<float>(lab1.L, lab1.a, lab1.b, lab2.L, lab2.a, lab2.b);
}

double C::deltaE76(const LabColor& lab1, const LabColor& lab2) {
    return cie76<double>(lab1.L, lab1.a, lab1.b, lab2.L, lab2.a, lab2.b);
}

double C::DeltaE96(LABCol lab1, LABCol lab2, LCHCol* out) {
    const float c1 = chroma(lab1.a, lab1.b);
    const float c2 = chroma(lab2.a, lab2.b);
    const float cg = std::sqrt(c1 * c2);
    const float dL = lab1.L - lab2.L;
    const float dC = c1 - c2;
    // The hue term is a small difference of products of the order of C^2: in single precision it loses
    // every significant digit for close colours of high chroma, so it is formed in double precision.
    const double aa1 = lab1.a, bb1 = lab1.b, aa2 = lab2.a, bb2 = lab2.b;
    const double c12 = std::sqrt((aa1 * aa1 + bb1 * bb1) * (aa2 * aa2 + bb2 * bb2));
    const float dH2 = static_cast<float>(2.0 * (c12 - aa1 * aa2 - bb1 * bb2));
    const float dH = dH2 > 0.0f ? std::sqrt(dH2) : -std::sqrt(-dH2);
    const float sc = 1.0f + 0.045f * cg;
    const float sh = 1.0f + 0.015f * cg;
    const float tC = dC / sc;
    const float tH = dH / sh;
    if (out) {
        *out = {dL, tC, tH};
    }
    const float tC2 = tC * tC;
    const float tH2 = tH * tH;
    return std::sqrt(dL * dL + tC2 + tH2);
}

double C::DeltaE2000(LABCol lab1, LABCol lab2, LCHCol* out, bool noLightnessWeight) {
    const double L1 = lab1.L, a1 = lab1.a, b1 = lab1.b;
    const double L2 = lab2.L, a2 = lab2.a, b2 = lab2.b;
    const double c1 = chroma(lab1.a, lab1.b);
    const double c2 = chroma(lab2.a, lab2.b);
    const double cm = (c1 + c2) / 2.0;
    const double g = cm > 0.0 ? 0.5 * (1.0 - std::sqrt(1.0 / (1.0 + std::pow(25.0 / cm, 7.0)))) : 0.5;
    const double ap1 = (1.0 + g) * a1;
    const double ap2 = (1.0 + g) * a2;
    const double cp1 = std::sqrt(ap1 * ap1 + b1 * b1);
    const double cp2 = std::sqrt(ap2 * ap2 + b2 * b2);
    double hp1 = std::atan2(b1, ap1) * kDegPerRad;
    if (hp1 < 0.0) {
        hp1 += 360.0;
    }
    double hp2 = std::atan2(b2, ap2) * kDegPerRad;
    if (hp2 < 0.0) {
        hp2 += 360.0;
    }

    const double dLp = L2 - L1;
    const double dCp = cp2 - cp1;
    double dhp = hp2 - hp1;
    if (dhp < -180.0) {
        dhp += 360.0;
    } else if (dhp > 180.0) {
        dhp -= 360.0;
    }
    const double dHp = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dhp / 2.0 * kRadPerDeg);

    const double Lm = (L1 + L2) / 2.0;
    const double cpm = (cp1 + cp2) / 2.0;
    // Hues exactly opposite (a difference of 180 degrees, as for colours mirrored through the neutral
    // axis) come out of atan2 a few ulps either side of 180; such a tie takes the first branch.
    const double hm = std::fabs(hp1 - hp2) <= 180.0 + 1e-9 ? (hp1 + hp2) / 2.0 : (hp1 + hp2 + 360.0) / 2.0;

    const double t = 1.0 - 0.17 * std::cos((hm - 30.0) * kRadPerDeg) + 0.24 * std::cos(2.0 * hm * kRadPerDeg) +
                     0.32 * std::cos((3.0 * hm + 6.0) * kRadPerDeg) - 0.20 * std::cos((4.0 * hm - 63.0) * kRadPerDeg);
    const double hr = (hm - 275.0) / 25.0;
    const double dTheta = 30.0 * std::exp(-hr * hr);
    const double rc = cpm > 0.0 ? 2.0 * std::sqrt(1.0 / (1.0 + std::pow(25.0 / cpm, 7.0))) : 0.0;

    const double lm50 = (Lm - 50.0) * (Lm - 50.0);
    const double sl = noLightnessWeight ? 1.0 : 1.0 + 0.015 * lm50 / std::sqrt(20.0 + lm50);
    const double sc = 1.0 + 0.045 * cpm;
    const double sh = 1.0 + 0.015 * cpm * t;
    const double rt = -std::sin(2.0 * dTheta * kRadPerDeg) * rc;

    const double tL = dLp / sl;
    const double tC = dCp / sc;
    const double tH = dHp / sh;
    if (out) {
        *out = {static_cast<float>(-tL), static_cast<float>(-tC), static_cast<float>(-tH)};
    }
    return std::sqrt(tL * tL + tC * tC + tH * tH + rt * tC * tH);
}

double C::DeltaE2000L(LABCol lab1, LABCol lab2, LCHCol* out) {
    return DeltaE2000(lab1, lab2, out, true);
}

double C::DeltaE_CMC(LABCol lab1, LABCol lab2) {
    return cmc(lab1, lab2, nullptr);
}

double C::deltaE(const LabColor& lab1, const LabColor& lab2, dE_type type, double* dL, double* dC, double* dH) {
    const LABCol s1 = toSingle(lab1);
    const LABCol s2 = toSingle(lab2);
    // The per-pixel CIE76 call of the gamut warning asks for no components: skip the hue arithmetic.
    LCHCol parts{0.0f, 0.0f, 0.0f};
    LCHCol* const partsOut = (dL || dC || dH) ? &parts : nullptr;
    double result;
    switch (type) {
    case dE_76:
        result = DeltaEStd(s1, s2, partsOut);
        break;
    case dE_94:
        result = DeltaE96(s1, s2, partsOut);
        break;
    case dE_2000L:
        result = DeltaE2000L(s1, s2, partsOut);
        break;
    case dE_CMC:
        result = cmc(s1, s2, partsOut);
        break;
    case dE_2000:
    default:
        result = DeltaE2000(s1, s2, partsOut, false);
        break;
    }
    if (dL) {
        *dL = parts.L;
    }
    if (dC) {
        *dC = parts.C;
    }
    if (dH) {
        *dH = parts.H;
    }
    return result;
}
