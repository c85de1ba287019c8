#pragma once

#include "RenderingIntent.h"
#include "tCM_ColorimetryIF.h"

#include <memory>
#include <vector>

class tCM_ColorMatchIF;
class tCM_ColorProfileIF;

// The white every step that overrides a media white point converts to, and of every L*a*b* the road computes.
inline constexpr tCM_ColorimetryIF::xyzColor cD50White{0.96422, 1.0, 0.82521};
// The camera white handed to a match whose input is a camera profile: neutral.
inline constexpr double cCameraNeutral[3] = {1.0, 1.0, 1.0};
// The colour temperature in kelvin given to the first step from a camera profile.
inline constexpr double cCameraTemperature = 5000.0;

// The steps of one conversion, each a colour match from one profile to the next, decided once per call from what
// was asked: the rules of which steps run, which intent each takes, where the media white becomes D50 and what a
// camera-profile source is given are written here and nowhere else. The runners (ColorRoadBands for images of any
// size, ColorRoadPixel for the colour of one pixel) do the steps; they decide nothing. The plan holds the profiles
// by pointer: they belong to the caller and must outlive it.
class ColorRoadPlan {
public:
    struct Step {
        const tCM_ColorProfileIF* from = nullptr;
        const tCM_ColorProfileIF* to = nullptr;
        // The engine's ICC numbering (tCM_ColorWorldIF::eRenderingIntent).
        int engineIntent = 1;
        bool forceD50White = false;
        // The camera white handed to the match (used only by a camera-profile input), or null.
        const double* cameraNeutral = nullptr;
        // Above 0: the colour temperature given to the match (a camera-profile input).
        double temperature = 0.0;

        // The step's colour match, made as every match of the road is: automatic black points, the temperature,
        // the D50 media white when asked. Null when it cannot be made.
        std::unique_ptr<tCM_ColorMatchIF> makeMatch() const;
    };

    // The engine's intent for the program's: through its English name, as the Parts of the road all convert it.
    static int engineIntent(RenderingIntent intent);

    // The proof road: from the source through Adobe RGB (1998) (when adobe), the simulated output profile (when
    // target) with the intent, then to the display (when display). Relative colorimetric but for the target step;
    // every step converts to a D50 media white except an absolute colorimetric target step, which keeps the
    // paper's; the camera neutral goes to the first step from the source and to none after the Adobe RGB one; the
    // first step from a camera profile takes its temperature.
    static ColorRoadPlan proof(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF* adobe,
                               const tCM_ColorProfileIF* target, RenderingIntent intent,
                               const tCM_ColorProfileIF* display);
    // An export's conversion: the proof road's step to the output profile alone, converting straight into the
    // caller's image.
    static ColorRoadPlan output(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& target,
                                RenderingIntent intent);
    // One step as given (the single conversions of the services).
    static ColorRoadPlan single(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& to, int engineIntent,
                                bool forceD50White, const double* cameraNeutral, double temperature);

    // How a colour of `profile` becomes XYZ or L*a*b* (`to`) for what the road tells of it: relative colorimetric,
    // the media white left as it is. The source's own colours take the camera neutral and a camera profile's
    // temperature (sourceColour); a colour in the simulated output profile neither (targetColour).
    static Step sourceColour(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& to);
    static Step targetColour(const tCM_ColorProfileIF& target, const tCM_ColorProfileIF& to);

    const std::vector<Step>& steps() const { return m_steps; }
    const tCM_ColorProfileIF& source() const { return *m_source; }
    // The step to the simulated output profile, or -1 without one.
    int targetStep() const { return m_targetStep; }
    const tCM_ColorProfileIF* target() const;
    // The last step goes to the display.
    bool toDisplay() const { return m_toDisplay; }
    // The last step converts straight into the caller's image: a single step, or a proof that ends at an RGB
    // display (into the 32-bit result). Otherwise the last step's result is a 16-bit working image, like every
    // image between two steps, rounded once in the copy into the result.
    bool writesResult() const { return m_writesResult; }

private:
    explicit ColorRoadPlan(const tCM_ColorProfileIF& source)
        : m_source(&source) {}
    void add(const tCM_ColorProfileIF& to, int engineIntent, bool forceD50White);

    const tCM_ColorProfileIF* m_source;
    std::vector<Step> m_steps;
    int m_targetStep = -1;
    bool m_toDisplay = false;
    bool m_writesResult = false;
};
