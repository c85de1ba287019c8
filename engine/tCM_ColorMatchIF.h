#pragma once

#include "tCM_ColorProfileIF.h"
#include "tCM_ColorWorldIF.h"
#include "tCM_ColorimetryIF.h"

#include <QString>

class QImage;
class tCM_ColorImageIF;

// The engine's public conversion: an input and an output profile, a rendering intent and two
// black-point settings. Converts colour values and images from the input profile's data colour
// space into the output profile's. Owns copies of its profiles; builds its colour worlds on the
// first conversion and drops them whenever a setting changes. Not to be used by two threads at
// once; different matches are independent.
class tCM_ColorMatchIF {
public:
    using eRenderingIntent = tCM_ColorWorldIF::eRenderingIntent;
    using eTagID = tCM_ColorProfileIF::eTagID;
    using rgbColor = tCM_ColorimetryIF::rgbColor;
    using cmykColor = tCM_ColorimetryIF::cmykColor;
    using XYZColor = tCM_ColorimetryIF::XYZColor;
    using LabColor = tCM_ColorimetryIF::LabColor;
    using xyzColor = tCM_ColorimetryIF::xyzColor;

    // Estimate the black point from the profile.
    static const double c_blackPointComp_auto;
    // No black point set or in use.
    static const double c_blackPointComp_invalid;

    virtual ~tCM_ColorMatchIF() = default;

    virtual const tCM_ColorProfileIF* inputProfile() const = 0;
    virtual const tCM_ColorProfileIF* outputProfile() const = 0;
    virtual eRenderingIntent renderingIntent() const = 0;
    // The black points in use (Y = 100 scale) after a build for intent 4, else -1.
    virtual double blackPointComp_srcY() const = 0;
    virtual double blackPointComp_dstY() const = 0;

    virtual bool matchColors(rgbColor* values, int n) const = 0;
    virtual bool matchColors(const rgbColor* in, rgbColor* out, int n) const = 0;
    // nativeWhite: XYZ relative to the device's own white (undoing 'chad'); absoluteLuminance:
    // XYZ in cd/m2 / 100 through the RGB profile's 'lumi' tag.
    virtual bool matchColors(const rgbColor* in, XYZColor* out, int n, bool nativeWhite,
                             bool absoluteLuminance) const = 0;
    virtual bool matchColors(const XYZColor* in, rgbColor* out, int n, bool nativeWhite,
                             bool absoluteLuminance) const = 0;
    virtual bool matchColors(const rgbColor* in, LabColor* out, int n) const = 0;
    virtual bool matchColors(const cmykColor* in, LabColor* out, int n) const = 0;
    virtual bool matchColors(const LabColor* in, rgbColor* out, int n) const = 0;
    virtual bool matchColors(const LabColor* in, cmykColor* out, int n) const = 0;
    // Both images are read as RGB in place; src and dst may be the same image.
    virtual bool matchImage(const QImage& src, QImage& dst) const = 0;
    virtual bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const double* cameraNeutral) const = 0;

    virtual bool setInputProfile(const QString& path) = 0;
    virtual bool setInputProfile(const tCM_ColorProfileIF& profile) = 0;
    virtual bool setOutputProfile(const QString& path) = 0;
    virtual bool setOutputProfile(const tCM_ColorProfileIF& profile) = 0;
    virtual void setRenderingIntent(eRenderingIntent intent) = 0;
    virtual double temperature() const = 0;
    virtual void setTemperature(double kelvin) = 0;
    virtual bool isD65_10degree() const = 0;
    virtual void setD65_10degree(bool on) = 0;
    virtual bool getInputXYZTag(eTagID tag, xyzColor& xyz) const = 0;
    virtual bool setInputXYZTag(eTagID tag, const xyzColor& xyz) = 0;
    virtual bool getOutputXYZTag(eTagID tag, xyzColor& xyz) const = 0;
    virtual bool setOutputXYZTag(eTagID tag, const xyzColor& xyz) = 0;

    // Factories: each returns a new match owned by the caller, never null. Black-point values
    // below 0 (or not a number) are stored as -1, meaning "estimate".
    static tCM_ColorMatchIF* createColorMatch();
    static tCM_ColorMatchIF* createColorMatch(const tCM_ColorMatchIF& other);
    static tCM_ColorMatchIF* createColorMatch(const QString& src, const QString& dst, eRenderingIntent intent,
                                              double srcY, double dstY);
    static tCM_ColorMatchIF* createColorMatch(const QString& src, const tCM_ColorProfileIF& dst,
                                              eRenderingIntent intent, double srcY, double dstY);
    static tCM_ColorMatchIF* createColorMatch(const tCM_ColorProfileIF& src, const QString& dst,
                                              eRenderingIntent intent, double srcY, double dstY);
    static tCM_ColorMatchIF* createColorMatch(const tCM_ColorProfileIF& src, const tCM_ColorProfileIF& dst,
                                              eRenderingIntent intent, double srcY, double dstY);

    // Self-checks that print comparison tables to the debug log.
    static void test();
    static void testBlackPointCompensation();
};
