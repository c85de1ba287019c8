#pragma once

#include "tCM_ColorimetryIF.h"

#include <limits>

class tCM_ColorChainIF;
class tCM_ColorImageIF;
class tCM_ColorProfileIF;

// Which L*a*b* colours a device profile cannot reproduce, in two ways:
//  - outside the device's gamut: a colour's distance from the gamut is the smallest colour difference (CIE 1976)
//    between it and any colour the profile's relative-colorimetric device-to-PCS tables give for a device value
//    inside the device's range. The search starts where the profile's own PCS-to-device tables put the colour and
//    is refined on the device-to-PCS tables, so that the distance is the gamut's, not the inverse tables';
//  - rendered elsewhere: the profile's relative-colorimetric tables, to the device and back, move the colour (its
//    rendering error). That is what a proof through the profile shows and what the device is sent: a colour the
//    device could show but its tables send somewhere visibly else is not reproduced through this profile.
// A colour is outside when its distance exceeds the tolerance, or its rendering error the rendering tolerance.
//
// For images the answer is sampled into a table (33 points a channel) and interpolated per pixel: over the 16-bit
// L*a*b* encoding, or over a three-channel source's own 8-bit values (as LittleCMS samples its gamut check), where
// the colours on the edges of the source's range lie on the table's grid. The table is filled in parts, which the
// caller may hand to several threads at once; once filled, the check runs from any number of threads at once.
class tCM_GamutCheckIF {
public:
    using LabColor = tCM_ColorimetryIF::LabColor;

    virtual ~tCM_GamutCheckIF() = default;

    virtual double tolerance() const = 0;
    virtual double renderingTolerance() const = 0;
    // The distance of one colour from the gamut, computed without the table; negative when it cannot be computed.
    virtual double distance(const LabColor& lab) const = 0;
    // How far the tables move one colour on the way to the device and back, computed without the table; negative
    // when it cannot be computed.
    virtual double renderingError(const LabColor& lab) const = 0;

    // Parts 0 to tableParts() - 1; disjoint ranges may be filled at once from several threads.
    virtual int tableParts() const = 0;
    virtual bool fillTable(int firstPart, int parts) = 0;
    // For every pixel of a 16-bit, three-channel L*a*b* image (lcms2's encoding: L * 655.35, (a + 128) * 257), or
    // of an 8-bit image in the source's space for a check made over one: 255 into the 8-bit first channel of
    // `outside` when the colour is outside (either way above), else 0. False until every part was filled, or when
    // the images do not fit.
    virtual bool checkImage(const tCM_ColorImageIF& image, tCM_ColorImageIF& outside) const = 0;

    // Null for a profile that is not of a device colour space (L*a*b*, XYZ) or whose relative-colorimetric
    // tables cannot be built in both directions, and for a negative tolerance. Without a rendering tolerance only
    // the gamut counts.
    static tCM_GamutCheckIF* createGamutCheck(const tCM_ColorProfileIF& device, double tolerance,
                                              double renderingTolerance = std::numeric_limits<double>::infinity());
    // The check over a source's space: sourceToLab leads from the source's three channels to L*a*b* (its
    // matchNormalized is all that is used, its table need not be filled) and must outlive the check. Null also when
    // the chain's input or output has other than three channels.
    static tCM_GamutCheckIF* createGamutCheck(const tCM_ColorProfileIF& device, double tolerance,
                                              double renderingTolerance, const tCM_ColorChainIF& sourceToLab);

    // Whether the profile reaches its device values through tables (lut or multi-process elements) rather than
    // through a matrix and curves: where a colour it cannot reproduce rarely lands on the edge of the device's
    // range. False for a profile the engine did not parse as ICC.
    static bool isTableBased(const tCM_ColorProfileIF& device);
};
