#include "ColorRoadPlan.h"

#include "ColorServices.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"

namespace {

using CS = tCM_ColorProfileIF;
using CM = tCM_ColorMatchIF;

} // namespace

std::unique_ptr<tCM_ColorMatchIF> ColorRoadPlan::Step::makeMatch() const {
    if (!from || !to)
        return nullptr;
    std::unique_ptr<CM> match(CM::createColorMatch(*from, *to, tCM_ColorWorldIF::eRenderingIntent(engineIntent),
                                                   CM::c_blackPointComp_auto, CM::c_blackPointComp_auto));
    if (match && temperature > 0.0)
        match->setTemperature(temperature);
    if (match && forceD50White)
        match->setOutputXYZTag(CS::tag_wtpt, cD50White);
    return match;
}

int ColorRoadPlan::engineIntent(RenderingIntent intent) {
    return ColorServices::getRenderingIntentFromString(renderingIntentName(intent));
}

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
    ColorRoadPlan plan(source);
    const int relative = engineIntent(RenderingIntent::RelativeColorimetric);
    if (adobe)
        plan.add(*adobe, relative, true);
    if (target) {
        plan.add(*target, engineIntent(intent), intent != RenderingIntent::AbsoluteColorimetric);
        plan.m_targetStep = int(plan.m_steps.size()) - 1;
    }
    if (display) {
        plan.add(*display, relative, true);
        plan.m_toDisplay = true;
        plan.m_writesResult = display->dataColorSpace() == CS::cs_RGB;
    }
    return plan;
}

ColorRoadPlan ColorRoadPlan::output(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& target,
                                    RenderingIntent intent) {
    ColorRoadPlan plan = proof(source, nullptr, &target, intent, nullptr);
    plan.m_writesResult = true;
    return plan;
}

ColorRoadPlan ColorRoadPlan::single(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& to, int engineIntent,
                                    bool forceD50White, const double* cameraNeutral, double temperature) {
    ColorRoadPlan plan(from);
    plan.m_steps.push_back({&from, &to, engineIntent, forceD50White, cameraNeutral, temperature});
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
