#pragma once

#include "ProfileData.h"
#include "tCM_ColorimetryIF.h"

#include <QImage>
#include <QPointF>
#include <QString>

class tCM_ColorImageIF;
class tCM_ColorMatchIF;
class tCM_ColorProfileIF;

// Static helpers of the colour conversion: the engine profile for a name, the engine's intent for an English
// intent name, the gamut-warning map and the primaries of a profile. Stateless; callable from any thread. What a
// function returns that the engine made belongs to the caller.
class ColorServices {
public:
    ColorServices() = default;

    // The engine's ICC numbering (0 perceptual, 1 relative, 2 saturation, 3 absolute) for a name that starts with
    // one of the four English intent names, compared case-sensitively; relative colorimetric for anything else.
    static int getRenderingIntentFromString(const QString& name);
    // The built-in colour space of that exact name, else the profile file, resource or camera profile at that
    // path; null when none can be made.
    static tCM_ColorProfileIF* createProfile(const QString& name);
    // The name under which createProfile() finds the record's profile: a built-in colour space's name, else the
    // record's path; empty for the none record.
    static QString builtInProfileName(const ProfileData& profile);

    // One bit per pixel (Format_MonoLSB), set where the pixel is out of gamut by the rules of the road's warning
    // (GamutWarning) for deviceImage, the source image converted to targetProfile. Null when the map cannot be
    // made (gray, L*a*b* and XYZ targets among them).
    static QImage createGamutWarningMap(const tCM_ColorImageIF& sourceImage, const tCM_ColorProfileIF& sourceProfile,
                                        const tCM_ColorImageIF& deviceImage, const tCM_ColorProfileIF& targetProfile);
    // The edge rule on two 16-bit L*a*b* images already converted, with the given threshold.
    static QImage createGamutWarningMap(const tCM_ColorImageIF& sourceLab, const tCM_ColorImageIF& targetLab,
                                        const tCM_ColorImageIF& deviceImage, double threshold);
    // The map from two 32-bit images and profile names: source in sourceName against target in targetName, both
    // taken to L*a*b* with the named intent, threshold mThresholdDeltaE. Null when a profile cannot be made, the
    // sizes differ or a conversion is refused (a target profile that is not RGB cannot read a 32-bit image).
    static QImage createGamutWarningMap(const QImage& source, QImage& target, const QString& sourceName,
                                        const QString& targetName, const QString& intent);
    // Stores color unchanged as the 32-bit pixel value of every pixel whose bit is set; nothing for a null map or
    // one of another size.
    static void applyGamutWarningMap(const QImage& map, QImage& image, const unsigned int& color);

    // The conversion road with profiles and intent given by name, the display's profile by its number (sRGB when
    // it has none that can be read): the plan and runners of ColorServicesV2::colorMatch. Both names empty: nothing to
    // do, true. An empty source name takes the target as source, relative colorimetric, no Adobe RGB step. An empty
    // target name skips the target step. Returns false with a null image when a named profile cannot be made or a step
    // fails, so unconverted pixels never pass for converted ones.
    static bool colorMatch(QImage& image, QImage* simulatedOut, QString source, QString target, QString intent,
                           bool viaAdobeRgb, bool toDisplay, long displayNumber, bool gamutWarning,
                           const unsigned int& warningColor, tCM_ColorimetryIF::LabColor* sourceLab,
                           tCM_ColorimetryIF::LabColor* targetLab, tCM_ColorimetryIF::xyYColor* sourceXyY,
                           tCM_ColorimetryIF::xyYColor* targetXyY);

    // The xy chromaticities of the profile's red, green and blue colorants, or (0, 0) each when it has none.
    // intent and isPrinter do not change the answer.
    static void readGamut(const QString& name, QPointF& red, QPointF& green, QPointF& blue, const QString& intent,
                          bool isPrinter);
    // The description of the profile of that name, else the file's base name; empty when no profile can be made.
    static QString getProfileDesc(const QString& name);

    // Converts src into dst (same size, dst in out's data colour space) as a plan of one step, run by the band runner
    // (ColorRoadBands). temperature > 0 is given to the match (for a camera-profile input); forceD50White replaces
    // the output profile's media white point by D50 for the conversion.
    static bool matchImageInBands(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const tCM_ColorProfileIF& in,
                                  const tCM_ColorProfileIF& out, int engineIntent, double temperature,
                                  bool forceD50White, const double* cameraNeutral);

    // The threshold of the map made from two 32-bit images.
    static constexpr double mThresholdDeltaE = 20.0;
};
