#pragma once

#include "RenderingIntent.h"

#include <QImage>
#include <vector>

class tCM_ColorImageIF;
class tCM_ColorProfileIF;

// The conversion steps of one colorMatch call and its gamut warning, made ready once and run over the image in
// row bands on several threads at once (ParallelBands). Each step's conversion is built once for the call and
// shared by the bands; a band runs every step and the warning while its rows are in the core's cache, so no
// whole-image working image is made. From an 8-bit source through a target that is not RGB (a printer's CMYK,
// gray, L*a*b*) to an RGB display, the steps are one chained conversion (each step in floating point, clipped to
// its range, rounded once) sampled into a table: the proof then does not drift on coarse printer tables, and a
// colour proofs to the same value whatever the size of its image. Everything made here belongs to the call.
class ColorServicesRoad {
public:
    // One step of the road: a colour match from one profile to the next.
    struct Step {
        const tCM_ColorProfileIF* from = nullptr;
        const tCM_ColorProfileIF* to = nullptr;
        RenderingIntent intent = RenderingIntent::RelativeColorimetric;
        bool forceD50White = false;
        // Hand the camera neutral to the match (used only by a camera-profile input).
        bool cameraNeutral = false;
        // Above 0: the colour temperature given to the match (a camera-profile input).
        double temperature = 0.0;
    };

    struct Request {
        std::vector<Step> steps;
        // The step to the simulated output profile, or -1 without one.
        int targetStep = -1;
        // The last step goes to the display.
        bool toDisplay = false;
        // The warning paints out-of-gamut pixels of the result with warningColor; it needs a target step.
        bool gamutWarning = false;
        unsigned int warningColor = 0;
        // The source's profile, whose L*a*b* the warning compares.
        const tCM_ColorProfileIF* sourceProfile = nullptr;
        // Receives the image as converted to the target, as an RGB32 image, when given.
        QImage* simulatedOut = nullptr;
    };

    // Converts source (the engine view of the source pixels) into result, a new RGB32 image of the source's size
    // that the caller has made; false when a step could not be made or done.
    static bool run(const tCM_ColorImageIF& source, QImage& result, const Request& request);
};
