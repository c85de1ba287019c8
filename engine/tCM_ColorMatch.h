/*
 * Declares the concrete colour match: two owned profiles, an intent and black-point settings, plus
 * the state derived from them. The conversions are const, yet they depend on worlds, black points
 * and matrices that are filled in late, so those members are mutable and a const call may write
 * them. A change of profile, intent or tag makes the derived state stale, and it has to be dropped
 * before the next conversion. Images and plain colour arrays go through the same settings, and the
 * static tests at the end compare both routes with calculated values.
 */
#pragma once

#include "tCM_ColorMatchIF.h"

#include <vector>

// The colour match. Intents 0 to 3 convert through one world; intent 4 (relative colorimetric
// with black-point compensation) through two relative-colorimetric worlds via the built-in XYZ
// profile, with a Y-only black-point scaling in between.
class tCM_ColorMatch : public tCM_ColorMatchIF {
public:
    // Takes ownership of both profiles (either may be null).
    tCM_ColorMatch(tCM_ColorProfileIF* src, tCM_ColorProfileIF* dst, int intent, double srcY, double dstY);
    // Copying is deleted because the object holds owning raw pointers; a memberwise copy would
    // give each profile two owners. Use createColorMatch(other) to duplicate a match.
    tCM_ColorMatch(const tCM_ColorMatch&) = delete;
    tCM_ColorMatch& operator=(const tCM_ColorMatch&) = delete;
    ~tCM_ColorMatch() override;

    // The pointer stays the property of the match and can be null. Don't hold it across a call
    // that replaces the profile.
    const tCM_ColorProfileIF* inputProfile() const override { return srcProfile; }
    const tCM_ColorProfileIF* outputProfile() const override { return dstProfile; }
    // The intent is stored as a plain int, so it is cast back to the enum here.
    eRenderingIntent renderingIntent() const override { return eRenderingIntent(intent); }
    // Returns the value in use, not the one requested: a caller who asked for an estimate reads -1
    // here until a build for intent 4 has produced a number.
    double blackPointComp_srcY() const override { return bpcSrcY; }
    double blackPointComp_dstY() const override { return bpcDstY; }

    bool matchColors(rgbColor* values, int n) const override;
    bool matchColors(const rgbColor* in, rgbColor* out, int n) const override;
    bool matchColors(const rgbColor* in, XYZColor* out, int n, bool nativeWhite, bool absoluteLuminance) const override;
    bool matchColors(const XYZColor* in, rgbColor* out, int n, bool nativeWhite, bool absoluteLuminance) const override;
    bool matchColors(const rgbColor* in, LabColor* out, int n) const override;
    bool matchColors(const cmykColor* in, LabColor* out, int n) const override;
    bool matchColors(const LabColor* in, rgbColor* out, int n) const override;
    bool matchColors(const LabColor* in, cmykColor* out, int n) const override;
    bool matchImage(const QImage& src, QImage& dst) const override;
    // cameraNeutral may be null, as it is in the self-checks, which have no camera data to pass.
    bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const double* cameraNeutral) const override;

    bool setInputProfile(const QString& path) override;
    bool setInputProfile(const tCM_ColorProfileIF& profile) override;
    bool setOutputProfile(const QString& path) override;
    bool setOutputProfile(const tCM_ColorProfileIF& profile) override;
    void setRenderingIntent(eRenderingIntent intent) override;
    double temperature() const override;
    void setTemperature(double kelvin) override;
    bool isD65_10degree() const override;
    void setD65_10degree(bool on) override;
    bool getInputXYZTag(eTagID tag, xyzColor& xyz) const override;
    bool setInputXYZTag(eTagID tag, const xyzColor& xyz) override;
    bool getOutputXYZTag(eTagID tag, xyzColor& xyz) const override;
    bool setOutputXYZTag(eTagID tag, const xyzColor& xyz) override;

    // Both are const so that the const conversions can call them; they may touch only the mutable
    // members.
    void updateMatchWorld() const;
    void invalidateMatchWorld() const;
    // The one world through which this match converts from its input profile's own data straight to the output
    // profile, built when missing; null when there is none: no valid profiles, a camera-profile input (it renders
    // to XYZ first) or relative colorimetric with black-point compensation (two worlds).
    const tCM_ColorWorldIF* directWorld() const;
    // The profile's black point (Y = 100 scale), -1 when none can be estimated.
    double estimateBlackPoint(const tCM_ColorProfileIF& profile) const;
    // The in-place form of the compensation; the next overload reads and writes separate arrays.
    bool applyBlackPointCompensation(XYZColor* values, int n) const;
    bool applyBlackPointCompensation(const XYZColor* in, XYZColor* out, int n) const;
    // 16-bit XYZ images only (32768 = 100).
    bool applyBlackPointCompensation(tCM_ColorImageIF& image) const;
    double blackPointCompensationScaleFactor() const;

    // Diagnostics: tables in the debug log.
    static void test();
    // The static tests here hide the functions of the same name in the interface class, so a call
    // through this class name reaches these.
    static void testBlackPointCompensation();
    static void testMatchColorsCMYK(const tCM_ColorMatch& match, const std::vector<cmykColor>& colours);
    static void testMatchImageCMYK(const tCM_ColorMatch& match, const std::vector<cmykColor>& colours);
    static void testMatchColorsLab(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours, double srcGamma,
                                   const double (&srcColorants)[3][3]);
    static void testMatchImageLab(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours, double srcGamma,
                                  const double (&srcColorants)[3][3]);
    static void testMatchColorsRGB(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours, double srcGamma,
                                   const double (&srcColorants)[3][3], double dstExponent,
                                   const double (&dstInverseColorants)[3][3]);
    static void testMatchImageRGB(const tCM_ColorMatch& match, const std::vector<rgbColor>& colours, double srcGamma,
                                  const double (&srcColorants)[3][3], double dstExponent,
                                  const double (&dstInverseColorants)[3][3]);
    static void dumpImage(const QString& title, const tCM_ColorImageIF& image);
    static void dumpImage(const QString& title, const QImage& image);
    static void dumpImage(const QString& title, const unsigned char* bytes, int width, int height, int bytesPerLine);
    static void dumpImage(const QString& title, const unsigned char* first, int width, int height, int bitsPerChannel,
                          int channels, long long rowStep, long long columnStep, long long channelStep);

private:
    // The two buffers are passed as untyped pointers so that one check can serve RGB, CMYK, XYZ
    // and Lab arrays alike. The expected spaces must be given separately, since the pointer no
    // longer tells them.
    bool ready(tCM_ColorProfileIF::eColorSpace in, tCM_ColorProfileIF::eColorSpace out, const void* a, const void* b,
               int n) const;
    // The result arrives in c and the return value reports success, so c should be used only after
    // true.
    bool compensationFactor(double& c) const;
    const tCM_ColorProfileIF* effectiveSource() const;
    bool replaceProfile(bool input, tCM_ColorProfileIF* fresh);
    // One body serves the RGB and CMYK overloads. The colour space is a separate argument because
    // the element type alone doesn't carry the profile's enum value.
    template <typename In>
    bool matchToLab(const In* in, LabColor* out, int n, tCM_ColorProfileIF::eColorSpace inSpace) const;
    template <typename Out>
    bool matchFromLab(const LabColor* in, Out* out, int n, tCM_ColorProfileIF::eColorSpace outSpace) const;

    // Null means "not built". The worlds are derived data and can be rebuilt from the profiles and
    // settings at any time.
    mutable tCM_ColorWorldIF* matchWorld = nullptr;
    mutable tCM_ColorWorldIF* toXYZWorld = nullptr;
    mutable tCM_ColorWorldIF* fromXYZWorld = nullptr;
    tCM_ColorProfileIF* srcProfile = nullptr;
    tCM_ColorProfileIF* dstProfile = nullptr;
    tCM_ColorProfileIF* xyzProfile = nullptr;
    // Holds 0 to 4; 4 is the value that selects the two-world route.
    int intent = 0;
    // The requested black points are kept apart from those in use. With -1 the value is estimated
    // from the profile, and since the estimate goes elsewhere the request survives, so a later
    // profile can be estimated afresh.
    double bpcSrcYRequested = -1.0;
    double bpcDstYRequested = -1.0;
    mutable double bpcSrcY = -1.0;
    mutable double bpcDstY = -1.0;
    tCM_ColorProfileIF::eColorSpace srcSpace = tCM_ColorProfileIF::cs_None;
    tCM_ColorProfileIF::eColorSpace dstSpace = tCM_ColorProfileIF::cs_None;
    // The matrices have no initialiser here, so they must be filled before anything reads them.
    // Each is kept with its inverse because the nativeWhite option is offered for both directions,
    // to XYZ and from it.
    mutable double srcChad[3][3];
    mutable double srcChadInverse[3][3];
    mutable double dstChad[3][3];
    mutable double dstChadInverse[3][3];
    // Y defaults to 1, which is neutral whether a value is multiplied or divided by it.
    mutable xyzColor srcLumi{0.0, 1.0, 0.0};
    mutable xyzColor dstLumi{0.0, 1.0, 0.0};
};
