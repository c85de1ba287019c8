#pragma once

#include "tCM_ColorimetryIF.h"

class tCM_ColorImageIF;
class tCM_ColorProfileIF;

// Which L*a*b* colours a device profile cannot reproduce. A colour's distance from the gamut is the smallest
// colour difference (CIE 1976) between it and any colour the profile's relative-colorimetric device-to-PCS
// tables give for a device value inside the device's range: the search starts where the profile's own
// PCS-to-device tables put the colour and is refined on the device-to-PCS tables, so a coarse or inexact inverse
// table does not make a reproducible colour look out of gamut. A colour is outside when that distance exceeds the
// tolerance given.
//
// For images the distance is sampled into a table over the 16-bit L*a*b* encoding (33 points a channel) and
// interpolated per pixel. The table is filled in parts, which the caller may hand to several threads at once;
// once filled, the check runs from any number of threads at once.
class tCM_GamutCheckIF {
public:
    using LabColor = tCM_ColorimetryIF::LabColor;

    virtual ~tCM_GamutCheckIF() = default;

    virtual double tolerance() const = 0;
    // The distance of one colour from the gamut, computed without the table; negative when it cannot be computed.
    virtual double distance(const LabColor& lab) const = 0;

    // Parts 0 to tableParts() - 1; disjoint ranges may be filled at once from several threads.
    virtual int tableParts() const = 0;
    virtual bool fillTable(int firstPart, int parts) = 0;
    // For every pixel of a 16-bit, three-channel L*a*b* image (lcms2's encoding: L * 655.35, (a + 128) * 257):
    // 255 into the 8-bit first channel of `outside` when the colour lies outside the gamut by more than the
    // tolerance, else 0. False until every part was filled, or when the images do not fit.
    virtual bool checkImage(const tCM_ColorImageIF& lab, tCM_ColorImageIF& outside) const = 0;

    // Null for a profile that is not of a device colour space (L*a*b*, XYZ) or whose relative-colorimetric
    // tables cannot be built in both directions.
    static tCM_GamutCheckIF* createGamutCheck(const tCM_ColorProfileIF& device, double tolerance);
};
