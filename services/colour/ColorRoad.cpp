#include "ColorRoad.h"

#include "ColorRoadBands.h"
#include "ColorRoadPixel.h"
#include "GamutWarning.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QSysInfo>

#include <memory>

namespace {

using Image = std::unique_ptr<tCM_ColorImageIF>;

} // namespace

std::unique_ptr<tCM_ColorImageIF> ColorRoad::sourceImage(const QImage& image, const tCM_ColorProfileIF& profile) {
    const tCM_ColorProfileIF::eColorSpace space = profile.dataColorSpace();
    if (space == tCM_ColorProfileIF::cs_CMYK) {
        // The inks, a byte each in memory order, whatever format the image is labelled with.
        if (image.isNull() || image.depth() != 32)
            return nullptr;
        return Image(tCM_ColorImageIF::createColorImage(const_cast<uchar*>(image.constBits()), image.width(),
                                                        image.height(), tCM_ColorProfileIF::cs_CMYK, 8, 4,
                                                        image.bytesPerLine(), 4, 1));
    }
    if (space != tCM_ColorProfileIF::cs_GRAY)
        return Image(tCM_ColorImageIF::createColorImage(image, tCM_ColorProfileIF::cs_RGB));
    // The wrapper of the RGB view checks the format; the gray view takes the same pixels one byte a pixel.
    Image rgb(tCM_ColorImageIF::createColorImage(image, tCM_ColorProfileIF::cs_RGB));
    if (!rgb)
        return nullptr;
    // A pixel value 0xAARRGGBB: green is byte 1 on a little-endian host, byte 2 on a big-endian one.
    const int greenByte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 2;
    auto* first = const_cast<uchar*>(image.constBits()) + greenByte;
    return Image(tCM_ColorImageIF::createColorImage(first, image.width(), image.height(), tCM_ColorProfileIF::cs_GRAY,
                                                    8, 1, image.bytesPerLine(), 4, 1));
}

bool ColorRoad::run(QImage& image, QImage* simulatedOut, const ColorRoadPlan& plan, bool gamutWarning,
                    unsigned int warningColor, const tCM_ColorProfileIF* xyzProfile, const Colours& colours) {
    // The input is read in place as 32-bit pixels; other layouts are brought to that first.
    const QImage input = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    Image sourceImage = ColorRoad::sourceImage(input, plan.source());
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
