/*
 * Carries one pixel through a chain of profile conversions and reads its L*a*b* and xyY from a
 * last step into XYZ. Both entry points start from a one-pixel view of the image and share
 * convertStep, which makes a new match and a new working image for the step. Nothing is kept
 * between calls.
 */
#include "ColorRoadPixel.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using Image = std::unique_ptr<tCM_ColorImageIF>;

// The top-left pixel of an image, in place, as an image of its own.
Image firstPixel(const tCM_ColorImageIF& image) {
    if (image.width() < 1 || image.height() < 1)
        return nullptr;
    // The view shares the image's memory and must not outlive it. In this file it is only read, as
    // a const source.
    return Image(tCM_ColorImageIF::createColorImage(const_cast<void*>(image.data(0, 0, 0)), 1, 1, image.colorSpace(),
                                                    image.bitsPerChannel(), image.channels(), image.rowOffset(),
                                                    image.columnOffset(), image.channelOffset()));
}

// One step's conversion of a one-pixel image into a new working image in the step's output space.
Image convertStep(const tCM_ColorImageIF& from, const ColorRoadPlan::Step& step) {
    Image to = ColorRoadPlan::workingImage(*step.to, 1, 1);
    const std::unique_ptr<tCM_ColorMatchIF> match = step.makeMatch();
    if (!to || !match || !match->matchImage(from, *to, step.cameraNeutral))
        return nullptr;
    return to;
}

} // namespace

bool ColorRoadPixel::convert(const tCM_ColorImageIF& image, const std::vector<ColorRoadPlan::Step>& steps,
                             tCM_ColorImageIF** pixel) {
    Image current = firstPixel(image);
    for (const ColorRoadPlan::Step& step : steps) {
        if (!current || !step.from || !step.to)
            return false;
        // The old image is read to the end before the assignment frees it.
        current = convertStep(*current, step);
    }
    if (!current)
        return false;
    // Without steps this is the view from firstPixel itself, readable only while the pixels of
    // image exist.
    if (pixel)
        *pixel = current.release();
    return true;
}

bool ColorRoadPixel::measure(const tCM_ColorImageIF& image, const ColorRoadPlan::Step& toXyz, Colour& colour) {
    colour = Colour();
    Image first = firstPixel(image);
    Image xyz = first && toXyz.from && toXyz.to ? convertStep(*first, toXyz) : nullptr;
    // The copies below read two bytes from each of three channels.
    if (!xyz || xyz->bitsPerChannel() != 16 || xyz->channels() < 3)
        return false;
    // 16-bit XYZ: 32768 is 1.0, the white's Y.
    std::uint16_t s[3];
    for (int c = 0; c < 3; ++c)
        std::memcpy(&s[c], xyz->data(0, 0, c), sizeof s[c]);
    // For example, a sample of 16384 gives 0.5.
    const tCM_ColorimetryIF::xyzColor value{s[0] / 32768.0, s[1] / 32768.0, s[2] / 32768.0};
    colour.lab = value.toLab(cD50White);
    colour.xyY = value.toxyY({0.0, 0.0, 0.0});
    return true;
}

std::vector<ColorRoadPlan::Step> ColorRoadPixel::stepsToTarget(const ColorRoadPlan& plan) {
    const int target = plan.targetStep();
    // A target step of 1 copies steps 0 and 1; -1 copies none.
    return std::vector<ColorRoadPlan::Step>(plan.steps().begin(), plan.steps().begin() + (target + 1));
}
