#pragma once

#include "ColorRoadPlan.h"
#include "GamutWarning.h"

#include <functional>
#include <memory>
#include <vector>

class tCM_ColorImageIF;

// Runs a plan over an image of any size in row bands on several threads (ParallelBands). Each step's conversion is
// built once for the call and shared by the bands; a band runs every step and the gamut warning while its rows are
// in the core's cache, so no whole-image working image is made. From an 8-bit source through an output that is not
// RGB (a printer's CMYK, gray, L*a*b*) to an RGB display, and from a CMYK photograph's inks to the display through
// any output or none, the steps are one chained conversion (each step in floating point, clipped to its range,
// rounded once) sampled into a table: the proof then does not drift on coarse printer tables, a colour proofs to
// the same value whatever the size of its image, and a CMYK photograph's two steps through printer tables cost one
// pass. The engine keeps such tables for the next call of the same steps (tCM_ColorChainIF).
//
// A call is one parallel run in phases (ParallelBands::run): what may be built while the bands run (the gamut
// warning's L*a*b* conversions), what the bands need (the steps' conversions, the tables), what converts whole
// images because it cannot be shared by bands (a camera profile's rendering), the bands, and last the warning's
// edge pixels of the bands that finished before its conversions existed. Everything made here belongs to the call
// (the engine's kept tables and transforms are its own, and immutable).
class ColorRoadBands {
public:
    // Converts source (the engine view of the source pixels) through every step of the plan into result, an
    // image of the source's size. When the plan writes its result (ColorRoadPlan::writesResult) the last step
    // converts into result directly, which is then in that step's data colour space; otherwise result receives a
    // copy of the last step's working image (16-bit samples rounded, missing channels filled), or of the source
    // for a plan without steps. simulated, when given, receives a copy of the image as converted to the target in
    // the same way. marks, when given, receives the gamut warning of the target step. False when a step could not
    // be made or done.
    static bool run(const ColorRoadPlan& plan, const tCM_ColorImageIF& source, tCM_ColorImageIF& result,
                    tCM_ColorImageIF* simulated = nullptr, const GamutWarning::Marks* marks = nullptr);

    // Marks whole images already converted (source, and device in the warning's target) with the warning, in bands
    // on several threads; false when the warning shows nothing for this output or its conversions or tables could
    // not be made. The warning must have been made for images of this size and layout.
    static bool markWarning(GamutWarning& warning, const tCM_ColorImageIF& source, const tCM_ColorImageIF& device);
    // A camera-profile source's whole image to L*a*b* for the warning (GamutWarning::needsWholeSourceLab).
    static void makeWholeSourceLab(GamutWarning& warning, const tCM_ColorImageIF& source);

    // The phases of one call: each list's pieces, the bands' work, and the two that depend on what ran before.
    struct Phases {
        std::vector<std::function<bool()>> late;
        std::vector<std::function<bool()>> builds;
        // Asked once the builds are done: how many whole-image pieces there are, and piece i.
        std::function<int()> wholeCount;
        std::function<bool(int)> whole;
        int bands = 0;
        std::function<bool(int band)> band;
        // After the bands and the late builds.
        std::function<bool(int band)> afterBands;
    };
    static bool runPhases(Phases phases);
};
