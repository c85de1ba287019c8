#pragma once

#include "ProfileColorSpace.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QImage>
#include <memory>

class tCM_ColorImageIF;

// The conversion of an export to a CMYK printer profile. The colour road of the previews ends in RGB pixels; a file
// for the press needs the printer's own ink values, so the source pixels go once, straight from the source profile
// into an 8-bit CMYK engine image, which the CMYK writer stores unchanged. Exports to RGB profiles keep the colour
// road. Every engine object belongs to the call; any thread may call.
class ExportConversion {
public:
    ExportConversion() = delete;

    // The kind of pixels an export to target writes: CMYK for a CMYK profile, Gray or Other for the other spaces,
    // RGB for an RGB profile, for the none record (nothing to convert) and for a profile that cannot be read (the
    // colour road then reports the failure).
    static ProfileColorSpace targetSpace(const ProfileData& target);

    // image (32 bits a pixel) converted from source (the catalogue's sRGB for the none record) to the CMYK profile
    // target with intent, as the colour road's target step would (the D50 media white for every intent but
    // Absolute Colorimetric), into a new 8-bit CMYK image. Null when a profile cannot be made, target is not CMYK
    // or the conversion fails.
    static std::unique_ptr<tCM_ColorImageIF> toCmyk(const QImage& image, const ProfileData& source,
                                                    const ProfileData& target, RenderingIntent intent);
};
