#include "ColorServicesWrapper.h"

#include "ColorRoadPlan.h"
#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;

bool isZero(const QPointF& p) {
    return p.x() == 0.0 && p.y() == 0.0;
}

// Colours along the edges of the device cube through the primaries and secondaries, 20 steps an edge, starting
// at red: red, yellow, green, cyan, blue, magenta and back towards red.
// firstRises: the first edge runs i = 0..19 (then falling and rising alternate), else i = 20..1.
template <typename Color, typename Make>
QList<Color> cubeEdges(bool firstRises, Make make) {
    QList<Color> colors;
    constexpr int cSteps = 20;
    for (int edge = 0; edge < 6; ++edge)
        for (int k = 0; k < cSteps; ++k) {
            const bool rises = (edge % 2 == 0) == firstRises;
            const int i = rises ? k : cSteps - k;
            colors.append(make(edge, double(i) / cSteps));
        }
    return colors;
}

} // namespace

bool ColorServicesWrapper::colorMatch(QImage& image, QImage* simulatedOut, const ProfileData& source,
                                      const ProfileData& target, RenderingIntent intent, bool viaAdobeRgb,
                                      bool toDisplay, const DisplayData& display, bool gamutWarning,
                                      const unsigned int& warningColor, tCM_ColorimetryIF::LabColor* sourceLab,
                                      tCM_ColorimetryIF::LabColor* targetLab, tCM_ColorimetryIF::xyYColor* sourceXyY,
                                      tCM_ColorimetryIF::xyYColor* targetXyY) {
    return ColorServicesV2::colorMatch(image, simulatedOut, source, target, intent, viaAdobeRgb, toDisplay, display,
                                       gamutWarning, warningColor, sourceLab, targetLab, sourceXyY, targetXyY);
}

void ColorServicesWrapper::readGamut(const ProfileData& profile, RenderingIntent intent, QPointF& red, QPointF& green,
                                     QPointF& blue) {
    ColorServices::readGamut(ColorServices::builtInProfileName(profile), red, green, blue, renderingIntentName(intent),
                             profile.type == ProfileType::Printer);
}

QList<QPointF> ColorServicesWrapper::readGamutExperimental(const ProfileData& profile, RenderingIntent intent) {
    QList<QPointF> outline;
    if (profile.builtInProfile == BuiltInProfile::None)
        return outline;
    const QString name = ColorServices::builtInProfileName(profile);
    if (name.isEmpty())
        return outline;
    if (profile.type == ProfileType::Display || profile.type == ProfileType::Device) {
        QPointF red, green, blue;
        readGamut(profile, intent, red, green, blue);
        if (!isZero(red) && !isZero(green) && !isZero(blue))
            return {red, green, blue};
    }
    std::unique_ptr<CS> device(ColorServices::createProfile(name));
    if (!device || !device->isValid())
        return outline;
    std::unique_ptr<CS> lab(ColorServices::createProfile(QStringLiteral("Lab")));
    if (!lab)
        return outline;
    // The outline's colours are told as the road tells a colour of any profile but the source's.
    const std::unique_ptr<tCM_ColorMatchIF> match = ColorRoadPlan::targetColour(*device, *lab).makeMatch();
    if (!match)
        return outline;
    QList<tCM_ColorimetryIF::LabColor> labs;
    if (device->dataColorSpace() == CS::cs_CMYK) {
        // The CMYK cube's red corner is (0, 1, 1, 0): no cyan, full magenta and yellow.
        const QList<tCM_ColorimetryIF::cmykColor> colors =
            cubeEdges<tCM_ColorimetryIF::cmykColor>(false, [](int edge, double v) -> tCM_ColorimetryIF::cmykColor {
                switch (edge) {
                case 0:
                    return {0, v, 1, 0}; // red to yellow
                case 1:
                    return {v, 0, 1, 0}; // yellow to green
                case 2:
                    return {1, 0, v, 0}; // green to cyan
                case 3:
                    return {1, v, 0, 0}; // cyan to blue
                case 4:
                    return {v, 1, 0, 0}; // blue to magenta
                default:
                    return {0, 1, v, 0}; // magenta to red
                }
            });
        labs.fill({0.0, 0.0, 0.0}, colors.size());
        match->matchColors(colors.constData(), labs.data(), int(colors.size()));
    } else {
        const QList<tCM_ColorimetryIF::rgbColor> colors =
            cubeEdges<tCM_ColorimetryIF::rgbColor>(true, [](int edge, double v) -> tCM_ColorimetryIF::rgbColor {
                switch (edge) {
                case 0:
                    return {1, v, 0}; // red to yellow
                case 1:
                    return {v, 1, 0}; // yellow to green
                case 2:
                    return {0, 1, v}; // green to cyan
                case 3:
                    return {0, v, 1}; // cyan to blue
                case 4:
                    return {v, 0, 1}; // blue to magenta
                default:
                    return {1, 0, v}; // magenta to red
                }
            });
        labs.fill({0.0, 0.0, 0.0}, colors.size());
        match->matchColors(colors.constData(), labs.data(), int(colors.size()));
    }
    const tCM_ColorimetryIF::XYZColor white = cD50White.toXYZ();
    for (const tCM_ColorimetryIF::LabColor& value : std::as_const(labs)) {
        const tCM_ColorimetryIF::xyYColor xyY = value.toXYZ(white).toxyY({0.0, 0.0, 0.0});
        outline.append(QPointF(xyY.x, xyY.y));
    }
    return outline;
}
