#pragma once

#include "ColorRoadPlan.h"

#include <QImage>
#include <memory>

class tCM_ColorImageIF;
class tCM_ColorProfileIF;

// A 32-bit image converted along a plan, with what the callers of the colour services may ask for beside it: the
// image as simulated in the output profile, the gamut warning painted into the result, and the colour of the
// top-left pixel before and after the target step. Both forms of colorMatch are this with their own way of naming
// profiles. Everything made here belongs to the call.
class ColorRoad {
public:
    struct Colours {
        tCM_ColorimetryIF::LabColor* sourceLab = nullptr;
        tCM_ColorimetryIF::LabColor* targetLab = nullptr;
        tCM_ColorimetryIF::xyYColor* sourceXyY = nullptr;
        tCM_ColorimetryIF::xyYColor* targetXyY = nullptr;
        bool any() const { return sourceLab || targetLab || sourceXyY || targetXyY; }
    };

    // The pixels of a 32-bit image as the source profile reads them, used in place: a CMYK profile reads the four
    // bytes of each pixel in memory order as cyan, magenta, yellow and black (a CMYK photograph's inks, CmykInks); a
    // gray profile reads the gray channel (gray photographs arrive with red, green and blue equal; the green byte is
    // read); every other profile red, green and blue (RGB32, ARGB32). Null for a null image or another format. The
    // image must outlive the wrapper.
    static std::unique_ptr<tCM_ColorImageIF> sourceImage(const QImage& image, const tCM_ColorProfileIF& profile);

    // Converts image, its pixels as the plan's source profile reads them (sourceImage),
    // into a new RGB32 image of the same size assigned to image. simulatedOut, when the plan has a target step,
    // receives the image as converted to the target as an RGB32 image; the warning colour marks the result where
    // gamutWarning asks for it. The colours are measured through xyzProfile (none without one); a source colour
    // that cannot be measured is (0, 0, 0). False when the conversion, or the target colour asked for, could not
    // be done: image and simulatedOut are then left as they were.
    static bool run(QImage& image, QImage* simulatedOut, const ColorRoadPlan& plan, bool gamutWarning,
                    unsigned int warningColor, const tCM_ColorProfileIF* xyzProfile, const Colours& colours);
};
