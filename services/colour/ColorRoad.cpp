#include "ColorRoad.h"

#include "ColorRoadBands.h"
#include "ColorRoadPixel.h"
#include "ColorServicesV2.h"
#include "GamutWarning.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <memory>

namespace {

using Image = std::unique_ptr<tCM_ColorImageIF>;

} // namespace

bool ColorRoad::run(QImage& image, QImage* simulatedOut, const ColorRoadPlan& plan, bool gamutWarning,
                    unsigned int warningColor, const tCM_ColorProfileIF* xyzProfile, const Colours& colours) {
    // The input is read in place as 32-bit pixels; other layouts are brought to that first.
    const QImage input = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    Image sourceImage(ColorServicesV2::createSourceImage(input, plan.source()));
    QImage converted(input.width(), input.height(), QImage::Format_RGB32);
    if (!sourceImage || converted.isNull())
        return false;

    if (xyzProfile && (colours.sourceLab || colours.sourceXyY)) {
        ColorRoadPixel::Colour colour;
        ColorRoadPixel::measure(*sourceImage, ColorRoadPlan::sourceColour(plan.source(), *xyzProfile), colour);
        if (colours.sourceLab)
            *colours.sourceLab = colour.lab;
        if (colours.sourceXyY)
            *colours.sourceXyY = colour.xyY;
    }
    // The target's colour of the top-left pixel: the steps to the target for that pixel alone, so that it is the
    // same whatever the size of the image.
    const tCM_ColorProfileIF* target = plan.target();
    if (target && xyzProfile && (colours.targetLab || colours.targetXyY)) {
        tCM_ColorImageIF* pixel = nullptr;
        if (!ColorRoadPixel::convert(*sourceImage, ColorRoadPixel::stepsToTarget(plan), &pixel))
            return false;
        const Image inTarget(pixel);
        ColorRoadPixel::Colour colour;
        ColorRoadPixel::measure(*inTarget, ColorRoadPlan::targetColour(*target, *xyzProfile), colour);
        if (colours.targetLab)
            *colours.targetLab = colour.lab;
        if (colours.targetXyY)
            *colours.targetXyY = colour.xyY;
    }

    Image result(tCM_ColorImageIF::createColorImage(converted, tCM_ColorProfileIF::cs_RGB));
    QImage simulated;
    Image simulatedView;
    if (simulatedOut && target) {
        simulated = QImage(input.width(), input.height(), QImage::Format_RGB32);
        simulatedView.reset(
            simulated.isNull() ? nullptr : tCM_ColorImageIF::createColorImage(simulated, tCM_ColorProfileIF::cs_RGB));
        if (!simulatedView)
            return false;
    }
    const GamutWarning::Marks marks = GamutWarning::Marks::painting(converted, warningColor);
    if (!result || !ColorRoadBands::run(plan, *sourceImage, *result, simulatedView.get(),
                                        gamutWarning && target ? &marks : nullptr))
        return false;
    if (simulatedView)
        *simulatedOut = simulated;
    image = converted;
    return true;
}
