#pragma once

#include "RenderingIntent.h"
#include "tCM_ColorimetryIF.h"

#include <memory>
#include <vector>

class tCM_ColorImageIF;
class tCM_ColorMatchIF;
class tCM_ColorProfileIF;

// The white every step that overrides a media white point converts to, and of every L*a*b* the road computes.
inline constexpr tCM_ColorimetryIF::xyzColor cD50White{0.96422, 1.0, 0.82521};
// The camera white handed to a match whose input is a camera profile: neutral.
inline constexpr double cCameraNeutral[3] = {1.0, 1.0, 1.0};
// The colour temperature in kelvin given to the first step from a camera profile.
inline constexpr double cCameraTemperature = 5000.0;
// The colour temperature in kelvin given to a camera-profile source of the gamut map of two 32-bit images.
inline constexpr double cImageMapCameraTemperature = 65000.0;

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

    // The engine's intent for the program's (the table of intents): the one its English name stands for.
    static int engineIntent(RenderingIntent intent);
    // A working image of `width` x `rows` pixels in the data colour space of `profile`, as every image between two
    // steps is: 16 bits a channel (8 for the n-colour spaces), interleaved. Null when the space has no channels or
    // the image cannot be made.
    static std::unique_ptr<tCM_ColorImageIF> workingImage(const tCM_ColorProfileIF& profile, int width, int rows);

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
    // A file's pixels into the working space they are read in: relative colorimetric, the media white and the
    // camera white left as they are.
    static ColorRoadPlan reading(const tCM_ColorProfileIF& file, const tCM_ColorProfileIF& working);
    // The gamut map of two 32-bit images: each to L*a*b* with the map's intent, the media white left as it is; the
    // source takes the camera neutral, and a camera profile 65000 K; the simulated target neither.
    static ColorRoadPlan imageMapSource(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& lab,
                                        RenderingIntent intent);
    static ColorRoadPlan imageMapTarget(const tCM_ColorProfileIF& target, const tCM_ColorProfileIF& lab,
                                        RenderingIntent intent);
    // One step whose rules the caller was given one by one (the single conversions of the services' interface,
    // whose parameters are those rules).
    static ColorRoadPlan single(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& to, int engineIntent,
                                bool forceD50White, const double* cameraNeutral, double temperature);
    // The same from the parameters of one conversion step of the services' interface: the intent, the D50 media
    // white, whether the camera neutral is handed over and whether the temperature is given.
    static Step asked(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& to, RenderingIntent intent,
                      bool forceD50White, bool passCameraNeutral, bool applyTemperature, double temperature);
    // A plan of one step made by one of the rules here.
    static ColorRoadPlan of(const Step& step);

    // How a colour of `profile` becomes XYZ or L*a*b* (`to`) for what the road tells of it: relative colorimetric,
    // the media white left as it is. The source's own colours take the camera neutral and a camera profile's
    // temperature (sourceColour); a colour in any other profile (the simulated output, a profile's outline) neither
    // (targetColour).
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
