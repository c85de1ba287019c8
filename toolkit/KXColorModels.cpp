/*
 * Converts colours between RGB and HSB, CMYK and XYZ, and between XYZ and Lab, using pure
 * functions with no shared state. RGB is the hub: Lab is reached by chaining rgbToXyz and
 * xyzToLab, and left by labToXyz and xyzToRgb. RGB, saturation, brightness and inks run from 0 to
 * 1 in gamut, hue is in degrees, and Lab lightness runs to 100. The XYZ route first undoes the
 * sRGB gamma, because its matrices apply to linear light.
 */
#include "KXColorModels.h"

#include <algorithm>
#include <cmath>

namespace KXColorModels {

namespace {

constexpr double whiteX = 0.95047;
constexpr double whiteY = 1.0;
constexpr double whiteZ = 1.08883;

// The two thresholds are one joint seen from both sides: the cube root of 0.008856 is about
// 0.206893, and 7.787 * 0.008856 + 16/116 gives the same. Change them together, or labF and
// labInverseF stop being inverses near black.
constexpr double labEpsilon = 0.008856;
constexpr double labInverseEpsilon = 0.206893;
constexpr double labSlope = 7.787;
constexpr double labOffset = 16.0 / 116.0;

double srgbToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Negative values take the linear branch, so out-of-gamut results stay finite and keep their sign.
double linearToSrgb(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double labF(double t) {
    return t > labEpsilon ? std::cbrt(t) : labSlope * t + labOffset;
}

double labInverseF(double t) {
    return t > labInverseEpsilon ? t * t * t : (t - labOffset) / labSlope;
}

} // namespace

HsbColor rgbToHsb(const RgbColor& rgb) {
    const double max = std::max({rgb.r, rgb.g, rgb.b});
    const double min = std::min({rgb.r, rgb.g, rgb.b});
    const double delta = max - min;

    HsbColor hsb;
    if (delta != 0.0) {
        // Exact comparisons: on ties red wins over green and green over blue.
        if (max == rgb.r) {
            // The red sector straddles 0 degrees, so this can be negative and is wrapped below:
            // (1, 0, 0.5) gives -0.5, then -30, then 330.
            hsb.h = 60.0 * std::fmod((rgb.g - rgb.b) / delta, 6.0);
        } else if (max == rgb.g) {
            hsb.h = 60.0 * ((rgb.b - rgb.r) / delta + 2.0);
        } else {
            hsb.h = 60.0 * ((rgb.r - rgb.g) / delta + 4.0);
        }
        if (hsb.h < 0.0) {
            hsb.h += 360.0;
        }
    }
    // Black has no maximum to divide by, so its saturation is set to 0.
    hsb.s = max == 0.0 ? 0.0 : delta / max;
    hsb.b = max;
    return hsb;
}

RgbColor hsbToRgb(const HsbColor& hsb) {
    const double chroma = hsb.s * hsb.b;
    // The middle component rises and falls within each 120 degrees: at hue 90 the remainder is
    // 1.5, so it is half the chroma.
    const double second = chroma * (1.0 - std::fabs(std::fmod(hsb.h / 60.0, 2.0) - 1.0));
    // Added to all three components at the end, this lifts the largest one to the brightness.
    const double m = hsb.b - chroma;

    RgbColor rgb; // a hue outside [0, 360) leaves the grey (m, m, m)
    if (hsb.h >= 0.0 && hsb.h < 60.0) {
        rgb = {chroma, second, 0.0};
    } else if (hsb.h >= 60.0 && hsb.h < 120.0) {
        rgb = {second, chroma, 0.0};
    } else if (hsb.h >= 120.0 && hsb.h < 180.0) {
        rgb = {0.0, chroma, second};
    } else if (hsb.h >= 180.0 && hsb.h < 240.0) {
        rgb = {0.0, second, chroma};
    } else if (hsb.h >= 240.0 && hsb.h < 300.0) {
        rgb = {second, 0.0, chroma};
    } else if (hsb.h >= 300.0 && hsb.h < 360.0) {
        rgb = {chroma, 0.0, second};
    }
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

CmykColor rgbToCmyk(const RgbColor& rgb) {
    if (rgb.r == 0.0 && rgb.g == 0.0 && rgb.b == 0.0) {
        return {0.0, 0.0, 0.0, 1.0};
    }
    const double k = 1.0 - std::max({rgb.r, rgb.g, rgb.b});
    // A near-black would divide by almost nothing and blow the inks up.
    if (1.0 - k < 1e-9) {
        return {0.0, 0.0, 0.0, k};
    }
    // Black is taken out first and the inks are scaled to what remains: (0.5, 0.25, 0) gives k =
    // 0.5, then c = 0, m = 0.5 and y = 1.
    return {(1.0 - rgb.r - k) / (1.0 - k), (1.0 - rgb.g - k) / (1.0 - k), (1.0 - rgb.b - k) / (1.0 - k), k};
}

RgbColor cmykToRgb(const CmykColor& cmyk) {
    return {(1.0 - cmyk.c) * (1.0 - cmyk.k), (1.0 - cmyk.m) * (1.0 - cmyk.k), (1.0 - cmyk.y) * (1.0 - cmyk.k)};
}

XyzColor rgbToXyz(const RgbColor& rgb) {
    const double r = srgbToLinear(rgb.r);
    const double g = srgbToLinear(rgb.g);
    const double b = srgbToLinear(rgb.b);
    return {0.4124564 * r + 0.3575761 * g + 0.1804375 * b, 0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
            0.0193339 * r + 0.1191920 * g + 0.9503041 * b};
}

RgbColor xyzToRgb(const XyzColor& xyz) {
    const double r = 3.2404542 * xyz.x - 1.5371385 * xyz.y - 0.4985314 * xyz.z;
    const double g = -0.9692660 * xyz.x + 1.8760108 * xyz.y + 0.0415560 * xyz.z;
    const double b = 0.0556434 * xyz.x - 0.2040259 * xyz.y + 1.0572252 * xyz.z;
    // Lab values outside the sRGB gamut arrive here as components below 0 or above 1, and they are
    // passed on as they are.
    return {linearToSrgb(r), linearToSrgb(g), linearToSrgb(b)};
}

LabColor xyzToLab(const XyzColor& xyz) {
    const double fx = labF(xyz.x / whiteX);
    const double fy = labF(xyz.y / whiteY);
    const double fz = labF(xyz.z / whiteZ);
    // White has all three f values at 1 and so gives (100, 0, 0).
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

XyzColor labToXyz(const LabColor& lab) {
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = lab.a / 500.0 + fy;
    const double fz = fy - lab.b / 200.0;
    return {whiteX * labInverseF(fx), whiteY * labInverseF(fy), whiteZ * labInverseF(fz)};
}

} // namespace KXColorModels
