#pragma once

// Textbook colour arithmetic for the colour picker: gamma-encoded sRGB with a D65 white, HSB, naive CMYK,
// CIE XYZ and CIE L*a*b*. Independent of QColor and of the colour-management engine on purpose: the picker
// needs the same numbers on every platform, not a profile-driven conversion. Nothing here clamps; callers
// clamp what they display.
namespace KXColorModels {

struct RgbColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

struct HsbColor {
    double h = 0.0; // degrees, 0 <= h < 360
    double s = 0.0;
    double b = 0.0;
};

struct CmykColor {
    double c = 0.0;
    double m = 0.0;
    double y = 0.0;
    double k = 0.0;
};

// Relative to the D65 white, with the white's Y at 1.
struct XyzColor {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct LabColor {
    double l = 0.0;
    double a = 0.0;
    double b = 0.0;
};

HsbColor rgbToHsb(const RgbColor& rgb);
RgbColor hsbToRgb(const HsbColor& hsb);
CmykColor rgbToCmyk(const RgbColor& rgb);
RgbColor cmykToRgb(const CmykColor& cmyk);
XyzColor rgbToXyz(const RgbColor& rgb);
RgbColor xyzToRgb(const XyzColor& xyz);
LabColor xyzToLab(const XyzColor& xyz);
XyzColor labToXyz(const LabColor& lab);

} // namespace KXColorModels
