#pragma once

#include "ColorRoadPlan.h"

#include <vector>

class tCM_ColorImageIF;

// The colour of one pixel through steps of a plan: what the sampling point, and the colour outputs of a
// conversion, tell of an image. The pixel goes through each step as a one-pixel working image (as in the band
// runner), then to XYZ, and its L*a*b* (D50) and xyY are computed from that. A colour
// measured this way is the same whatever the size of the image it came from.
class ColorRoadPixel {
public:
    struct Colour {
        tCM_ColorimetryIF::LabColor lab{0.0, 0.0, 0.0};
        tCM_ColorimetryIF::xyYColor xyY{0.0, 0.0, 0.0};
    };

    // The top-left pixel of image through `steps`, one after another; false when a step cannot be made or done.
    // The pixel's result, a new caller-owned one-pixel image, goes to *pixel.
    static bool convert(const tCM_ColorImageIF& image, const std::vector<ColorRoadPlan::Step>& steps,
                        tCM_ColorImageIF** pixel);
    // The colour of the top-left pixel of image as toXyz (a step into an XYZ profile) reads it; false, and the
    // colour (0, 0, 0), when that conversion fails.
    static bool measure(const tCM_ColorImageIF& image, const ColorRoadPlan::Step& toXyz, Colour& colour);

    // The first steps of a plan, up to and including its target step; none without one.
    static std::vector<ColorRoadPlan::Step> stepsToTarget(const ColorRoadPlan& plan);
};
