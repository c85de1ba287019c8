/*
 * Decides which profile-to-profile steps a conversion takes and turns a step into an engine match.
 * A proof grows through add, where each step starts from the profile the last one ended in; the
 * other plans hold a single step and are made by of, except output, which is a proof with only a
 * target. The factories set the flags that tell the runners where the target step is and whether
 * the last step writes the caller's image, and no public method changes a plan afterwards.
 */
#include "ColorRoadPlan.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"

namespace {

using CS = tCM_ColorProfileIF;
using CM = tCM_ColorMatchIF;

} // namespace

// Makes a new match at each call. The camera neutral is not part of it: whoever runs the match
// must pass the step's cameraNeutral to matchImage.
std::unique_ptr<tCM_ColorMatchIF> ColorRoadPlan::Step::makeMatch() const {
    if (!from || !to)
        return nullptr;
    std::unique_ptr<CM> match(CM::createColorMatch(*from, *to, tCM_ColorWorldIF::eRenderingIntent(engineIntent),
                                                   CM::c_blackPointComp_auto, CM::c_blackPointComp_auto));
    // 0 means not asked: the match then keeps what it was created with.
    if (match && temperature > 0.0)
        match->setTemperature(temperature);
    // Replaces the white point tag on the output side after the match exists; without it the
    // output profile's own white stays in force.
    if (match && forceD50White)
        match->setOutputXYZTag(CS::tag_wtpt, cD50White);
    return match;
}

int ColorRoadPlan::engineIntent(RenderingIntent intent) {
    return engineRenderingIntent(intent);
}

std::unique_ptr<tCM_ColorImageIF> ColorRoadPlan::workingImage(const tCM_ColorProfileIF& profile, int width, int rows) {
    const CS::eColorSpace space = profile.dataColorSpace();
    // L*a*b* is tested first, so it gets 16 bits whatever isMultiChannelSpace answers for it.
    const int bits = space == CS::cs_Lab ? 16 : (CS::isMultiChannelSpace(space) ? 8 : 16);
    const int channels = CS::colorChannelsFromSpace(space);
    if (channels < 1)
        return nullptr;
    return std::unique_ptr<tCM_ColorImageIF>(
        tCM_ColorImageIF::createColorImage(width, rows, space, bits, channels, 0, false));
}

// The order of calls is the order of the road, since each step takes its input from the one added
// before it.
void ColorRoadPlan::add(const tCM_ColorProfileIF& to, int intent, bool forceD50White) {
    // Only the first step starts from the source: it takes the source's camera neutral and, from a camera
    // profile, its temperature, whichever step it is.
    const bool first = m_steps.empty();
    const tCM_ColorProfileIF* from = first ? m_source : m_steps.back().to;
    const double temperature = first && m_source->isDCP() ? cCameraTemperature : 0.0;
    m_steps.push_back({from, &to, intent, forceD50White, first ? cCameraNeutral : nullptr, temperature});
}

ColorRoadPlan ColorRoadPlan::proof(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF* adobe,
                                   const tCM_ColorProfileIF* target, RenderingIntent intent,
                                   const tCM_ColorProfileIF* display) {
    // With no other profile given the plan stays without steps, and a runner then only copies the
    // source.
    ColorRoadPlan plan(source);
    const int relative = engineIntent(RenderingIntent::RelativeColorimetric);
    if (adobe)
        plan.add(*adobe, relative, true);
    if (target) {
        plan.add(*target, engineIntent(intent), intent != RenderingIntent::AbsoluteColorimetric);
        // With Adobe RGB before it the target is step 1, without it step 0.
        plan.m_targetStep = int(plan.m_steps.size()) - 1;
    }
    if (display) {
        plan.add(*display, relative, true);
        plan.m_toDisplay = true;
        // A display profile that is not RGB leaves this false, so the last step goes through a
        // working image and is copied from there.
        plan.m_writesResult = display->dataColorSpace() == CS::cs_RGB;
    }
    return plan;
}

ColorRoadPlan ColorRoadPlan::output(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& target,
                                    RenderingIntent intent) {
    // Going through proof keeps an export on the same target rules as the simulation on screen.
    // The flag is set afterwards because proof sets it only for a display.
    ColorRoadPlan plan = proof(source, nullptr, &target, intent, nullptr);
    plan.m_writesResult = true;
    return plan;
}

ColorRoadPlan ColorRoadPlan::reading(const tCM_ColorProfileIF& file, const tCM_ColorProfileIF& working) {
    return of({&file, &working, engineIntent(RenderingIntent::RelativeColorimetric), false, nullptr, 0.0});
}

ColorRoadPlan ColorRoadPlan::imageMapSource(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& lab,
                                            RenderingIntent intent) {
    return of({&source, &lab, engineIntent(intent), false, cCameraNeutral,
               source.isDCP() ? cImageMapCameraTemperature : 0.0});
}

ColorRoadPlan ColorRoadPlan::imageMapTarget(const tCM_ColorProfileIF& target, const tCM_ColorProfileIF& lab,
                                            RenderingIntent intent) {
    return of({&target, &lab, engineIntent(intent), false, nullptr, 0.0});
}

ColorRoadPlan ColorRoadPlan::single(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& to, int engineIntent,
                                    bool forceD50White, const double* cameraNeutral, double temperature) {
    // The parameter hides the function of the same name, so the number goes into the step
    // unconverted and must already be the engine's.
    return of({&from, &to, engineIntent, forceD50White, cameraNeutral, temperature});
}

ColorRoadPlan::Step ColorRoadPlan::asked(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& to,
                                         RenderingIntent intent, bool forceD50White, bool passCameraNeutral,
                                         bool applyTemperature, double temperature) {
    return {&from,
            &to,
            engineIntent(intent),
            forceD50White,
            passCameraNeutral ? cCameraNeutral : nullptr,
            applyTemperature ? temperature : 0.0};
}

ColorRoadPlan ColorRoadPlan::of(const Step& step) {
    // The step's from must not be null here. The target step stays -1, so target() gives null for
    // these plans, even for imageMapTarget.
    ColorRoadPlan plan(*step.from);
    plan.m_steps.push_back(step);
    plan.m_writesResult = true;
    return plan;
}

ColorRoadPlan::Step ColorRoadPlan::sourceColour(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& to) {
    return {&source,
            &to,
            engineIntent(RenderingIntent::RelativeColorimetric),
            false,
            cCameraNeutral,
            source.isDCP() ? cCameraTemperature : 0.0};
}

ColorRoadPlan::Step ColorRoadPlan::targetColour(const tCM_ColorProfileIF& target, const tCM_ColorProfileIF& to) {
    return {&target, &to, engineIntent(RenderingIntent::RelativeColorimetric), false, nullptr, 0.0};
}

const tCM_ColorProfileIF* ColorRoadPlan::target() const {
    return m_targetStep >= 0 ? m_steps[std::size_t(m_targetStep)].to : nullptr;
}
