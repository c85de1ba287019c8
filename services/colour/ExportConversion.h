#pragma once

#include "ProfileColorSpace.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QImage>
#include <memory>
#include <vector>

class tCM_ColorImageIF;
class tCM_ColorMatchIF;
class tCM_ColorProfileIF;
class tCM_ImageMatchIF;

// The conversion of an export to a CMYK printer profile. The colour road of the previews ends in RGB pixels; a file
// for the press needs the printer's own ink values, so the source pixels go once, straight from the source profile
// into an 8-bit CMYK engine image, which the CMYK writer stores unchanged. Exports to RGB profiles keep the colour
// road. Every engine object belongs to the call; any thread may call.
class ExportConversion {
public:
    ~ExportConversion();
    ExportConversion(const ExportConversion&) = delete;
    ExportConversion& operator=(const ExportConversion&) = delete;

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

    // The export's conversion made ready once for an image of width x height and then run on its rows as they come,
    // band by band: source pixels (32 bits a pixel, as the colour road takes them) into the target's pixels, 32-bit
    // RGB (0xffRRGGBB) for an RGB target or the none record, four 8-bit inks (C, M, Y, K) for a CMYK target. It gives
    // the bytes the colour road gives the whole image, from one conversion made for that whole image. Null where the
    // road converts the whole image its own way (a camera-profile source, relative colorimetric with black-point
    // compensation) or a profile cannot be made: the caller then converts the whole image through the road.
    static std::unique_ptr<ExportConversion> prepare(const ProfileData& source, const ProfileData& target,
                                                     RenderingIntent intent, int width, int height);

    // Cmyk for a CMYK target, else Rgb.
    ProfileColorSpace space() const { return m_space; }

    // Converts `rows` rows of the image's width from `in` (`inStride` bytes a row) into `out`; several threads may
    // convert bands at once. False when the engine refuses.
    bool convert(const uchar* in, qsizetype inStride, uchar* out, qsizetype outStride, int rows) const;

private:
    ExportConversion() = default;

    ProfileColorSpace m_space = ProfileColorSpace::Rgb;
    int m_width = 0;
    std::unique_ptr<tCM_ColorProfileIF> m_source;
    std::unique_ptr<tCM_ColorProfileIF> m_target;
    std::unique_ptr<tCM_ColorMatchIF> m_match;
    std::unique_ptr<tCM_ImageMatchIF> m_imageMatch;
    // The source is read through its gray channel (a gray profile).
    bool m_graySource = false;
};
