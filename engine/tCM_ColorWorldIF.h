#pragma once

#include "tCM_ColorimetryIF.h"

#include <QList>
#include <QString>

class QMutex;
class tCM_ColorImageIF;
class tCM_ColorProfileIF;

// One ready-built transform from a source to a destination profile with one rendering intent.
// Worlds are built and used by the colour match only. Value conversions see device values 0..1
// (outputs clamped to that range), XYZ with white Y = 100 and L*a*b* in CIE units.
class tCM_ColorWorldIF {
public:
    using rgbColor = tCM_ColorimetryIF::rgbColor;
    using cmykColor = tCM_ColorimetryIF::cmykColor;
    using XYZColor = tCM_ColorimetryIF::XYZColor;
    using LabColor = tCM_ColorimetryIF::LabColor;

    enum eRenderingIntent : int {
        ri_Perceptual = 0,
        ri_RelativeColorimetric = 1,
        ri_Saturation = 2,
        ri_AbsoluteColorimetric = 3,
        // Relative colorimetric with black-point compensation: composed by the colour match from
        // two relative-colorimetric worlds; no world is ever built for it.
        ri_RelativeColorimetricBPC = 4
    };

    static const QString cAdobeCMM;

    virtual ~tCM_ColorWorldIF() = default;

    virtual bool isValid() const = 0;
    virtual bool matchColors(rgbColor* values, int n) const = 0;
    virtual bool matchColors(const rgbColor* in, rgbColor* out, int n) const = 0;
    virtual bool matchColors(const rgbColor* in, XYZColor* out, int n) const = 0;
    virtual bool matchColors(const cmykColor* in, XYZColor* out, int n) const = 0;
    virtual bool matchColors(const XYZColor* in, rgbColor* out, int n) const = 0;
    virtual bool matchColors(const XYZColor* in, cmykColor* out, int n) const = 0;
    virtual bool matchColors(const rgbColor* in, LabColor* out, int n) const = 0;
    virtual bool matchColors(const cmykColor* in, LabColor* out, int n) const = 0;
    virtual bool matchColors(const LabColor* in, rgbColor* out, int n) const = 0;
    virtual bool matchColors(const LabColor* in, cmykColor* out, int n) const = 0;
    virtual bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const = 0;

    // Null for ri_RelativeColorimetricBPC, a missing or non-ICC profile, or a transform that cannot
    // be built; a returned world is valid and belongs to the caller.
    static tCM_ColorWorldIF* createMatchWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                                              eRenderingIntent intent);
    static bool enumCMMs(QList<QString>* names, QList<QString>* descriptions);
    static bool selectCMM(const QString& name);
    static const QString& selectedCMM();
    // The engine hands out no lock.
    static QMutex* mutex();
};
