#pragma once

#include <QMap>
#include <QString>

// The colour engine's colorimetry toolbox: colour value types, conversions between CIE XYZ, xyY and
// L*a*b*, transfer curves, Bradford adaptation, 3 x 3 matrix helpers, illuminant tables and the
// colour-difference formulas. Never instantiated; every member is static or a nested type.
class tCM_ColorimetryIF {
public:
    tCM_ColorimetryIF() = delete;

    struct xyzColor;
    struct XYZColor;
    struct xyYColor;
    struct LabColor;

    // CIE XYZ with the reference white at Y = 1 (D50 white = 0.96422, 1.0, 0.82521).
    struct xyzColor {
        double X;
        double Y;
        double Z;

        LabColor toLab(const xyzColor& white) const;
        // Y of the result is on the 0..100 scale; fallback supplies x and y for black.
        xyYColor toxyY(const xyYColor& fallback) const;
        XYZColor toXYZ() const;
    };

    // CIE XYZ with the reference white at Y = 100.
    struct XYZColor {
        double X;
        double Y;
        double Z;

        xyzColor toxyz() const;
        LabColor toLab(const XYZColor& white) const;
        xyYColor toxyY(const xyYColor& fallback) const;
    };

    // Chromaticity and luminance; Y on the 0..100 scale.
    struct xyYColor {
        double x;
        double y;
        double Y;

        xyzColor toxyz() const;
        XYZColor toXYZ() const;
        // Colour and white both with Y on the 0..100 scale.
        LabColor toLab(const xyYColor& white) const;
        // Correlated colour temperature in kelvin (McCamy).
        double toK() const;
    };

    // CIE 1976 L*a*b*, L from 0 to 100.
    struct LabColor {
        double L;
        double a;
        double b;

        xyzColor toxyz(const xyzColor& white) const;
        XYZColor toXYZ(const XYZColor& white) const;
    };

    // Device RGB, nominally 0..1.
    struct rgbColor {
        double r;
        double g;
        double b;

        // Hue in sextants (0 <= h < 6), saturation and value on 0..1.
        void setFromHsv(double h, double s, double v);
        // Any of the pointers may be null.
        void setToHsv(double* h, double* s, double* v) const;
    };

    // Device CMYK, nominally 0..1.
    struct cmykColor {
        double c;
        double m;
        double y;
        double k;
    };

    enum eObserver : int { obs_2deg = 0, obs_10deg = 1 };

    enum eIlluminant : int {
        ill_D50 = 1,
        ill_A = 2,
        ill_D65 = 3,
        ill_F1 = 4,
        ill_F2 = 5,
        ill_F3 = 6,
        ill_F4 = 7,
        ill_F5 = 8,
        ill_F6 = 9,
        ill_F7 = 10,
        ill_F8 = 11,
        ill_F9 = 12,
        ill_F10 = 13,
        ill_F11 = 14,
        ill_F12 = 15,
        ill_E = 16,
        ill_D55 = 17,
        ill_D75 = 18,
        ill_B = 19,
        ill_C = 20
    };

    // Values of the EXIF LightSource tag, also the calibration-illuminant codes of DNG camera profiles.
    enum eExifLightSource : int {
        ls_Unknown = 0,
        ls_Daylight = 1,
        ls_Fluorescent = 2,
        ls_Tungsten = 3,
        ls_Flash = 4,
        ls_FineWeather = 9,
        ls_CloudyWeather = 10,
        ls_Shade = 11,
        ls_DaylightFluorescent = 12,
        ls_DayWhiteFluorescent = 13,
        ls_CoolWhiteFluorescent = 14,
        ls_WhiteFluorescent = 15,
        ls_WarmWhiteFluorescent = 16,
        ls_StandardLightA = 17,
        ls_StandardLightB = 18,
        ls_StandardLightC = 19,
        ls_D55 = 20,
        ls_D65 = 21,
        ls_D75 = 22,
        ls_D50 = 23,
        ls_ISOStudioTungsten = 24,
        ls_Other = 255
    };

    // Colour-difference formulas; the first colour is the reference.
    enum dE_type : int { dE_76 = 0, dE_94 = 1, dE_2000 = 2, dE_2000L = 3, dE_CMC = 4 };

    struct LABCol {
        float L;
        float a;
        float b;
    };

    // Lightness, chroma and hue components of a difference, in that order.
    struct LCHCol {
        float L;
        float C;
        float H;
    };

    // --- XYZ <-> L*a*b* ---
    static void xyz2lab(const xyzColor& in, LabColor& out, const xyzColor& white);
    static void lab2xyz(const LabColor& in, xyzColor& out, const xyzColor& white);
    static void xyz2lab(const xyzColor* in, LabColor* out, int n, const xyzColor& white);
    static void lab2xyz(const LabColor* in, xyzColor* out, int n, const xyzColor& white);

    // --- transfer curves ---
    static double sRGB_Gamma_forward(double v);
    static double sRGB_Gamma_inverse(double v);
    static double Rec709_Gamma_forward(double v);
    static double Rec709_Gamma_inverse(double v);

    // --- white-point adaptation ---
    static void getBradfordMapWhite(const double* srcWhite, const double* dstWhite, double out[3][3]);

    // --- names, temperatures, identifiers ---
    static QString observerName(eObserver observer);
    static QString illuminantName(eIlluminant illuminant);
    static double illuminantTemperature(eIlluminant illuminant);
    static double lightSourceTemperature(eExifLightSource lightSource);
    static int observerID(eObserver observer);
    static int spectralWeightID(eIlluminant illuminant);

    static void fillObserverNameMap();
    static void fillIlluminantNameMap();
    static void fillIlluminantTempMap();
    static void fillLightSourceTempMap();

    // --- 3 x 3 matrices (row-major) and 3-vectors ---
    static void mult(const double m[3][3], const double v[3], double out[3]);
    static void mult(const double a[3][3], const double b[3][3], double out[3][3]);
    static void mult(double k, const double m[3][3], double out[3][3]);
    static void mult(double k, const double* v, double* out);
    static bool invert(const double m[3][3], double out[3][3]);
    static double det(const double m[3][3]);
    static void addWeighted(double ka, const double a[3][3], double kb, const double b[3][3], double out[3][3]);
    static void copy(const double m[3][3], double out[3][3]);
    static bool isNull(const double m[3][3]);
    static void setNull(double m[3][3]);
    static void setUnity(double m[3][3]);
    static void setDiag(double k, double m[3][3]);
    static void setDiag(const double* v, double m[3][3]);
    static double maxV(const double* v);
    static double minV(const double* v);
    static double normV(const double* v);
    static double smult(const double* u, const double* v);
    static double smult(const double* u, const double* v, int n);

    // --- colour differences ---
    static double deltaE(const LabColor& lab1, const LabColor& lab2, dE_type type, double* dL = nullptr,
                         double* dC = nullptr, double* dH = nullptr);
    static double DeltaEStd(LABCol lab1, LABCol lab2, LCHCol* out = nullptr);
    // CIE 1976 evaluated in double precision, for searches that compare differences finer than single precision
    // resolves (the gamut check's); deltaE with dE_76 is the same formula on single-precision copies.
    static double deltaE76(const LabColor& lab1, const LabColor& lab2);
    static double DeltaE96(LABCol lab1, LABCol lab2, LCHCol* out = nullptr);
    static double DeltaE2000(LABCol lab1, LABCol lab2, LCHCol* out = nullptr, bool noLightnessWeight = false);
    static double DeltaE2000L(LABCol lab1, LABCol lab2, LCHCol* out = nullptr);
    static double DeltaE_CMC(LABCol lab1, LABCol lab2);
    static LCHCol DeltaLCH(LABCol lab1, LABCol lab2);
    // Hue on a 0..100 scale (fraction of a full turn x 100).
    static void ab2ch(float a, float b, float* chroma, float* hue);

private:
    // The process-wide lookup tables, each built once on first use.
    static const QMap<eObserver, QString>& sObserverNameMap();
    static const QMap<eIlluminant, QString>& sIlluminantNameMap();
    static const QMap<eIlluminant, double>& sIlluminantTempMap();
    static const QMap<eExifLightSource, double>& sLightSourceTempMap();
};
