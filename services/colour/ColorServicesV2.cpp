#include "ColorServicesV2.h"

#include "BuiltInSpaces.h"
#include "ColorRoad.h"
#include "ColorRoadBands.h"
#include "ColorRoadPixel.h"
#include "ColorRoadPlan.h"
#include "ColorServices.h"
#include "Global.h"
#include "HeldProfiles.h"
#include "ParallelBands.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using Profile = std::unique_ptr<CS>;

ProfileData catalogueProfile(const QString& name) {
    const ProfileService* catalogue = Global::shared()->profileService;
    return catalogue ? catalogue->getProfileByName(name) : ProfileData();
}

} // namespace

QImage ColorServicesV2::rgb32Copy(const tCM_ColorImageIF& image) {
    QImage copy(image.width(), image.height(), QImage::Format_RGB32);
    Image wrapped(copy.isNull() ? nullptr : tCM_ColorImageIF::createColorImage(copy, CS::cs_RGB));
    if (!wrapped || image.width() != copy.width() || image.height() != copy.height())
        return QImage();
    // Row band by row band: 16-bit samples rounded to 8 bits, missing channels filled.
    const bool copied = ParallelBands::runRows(image.width(), image.height(), [&](int firstRow, int rows) {
        return rows == 0 || wrapped->copyFrom_fillChannels(image, rows, firstRow, firstRow);
    });
    if (!copied)
        return QImage();
    return copy;
}

tCM_ColorImageIF* ColorServicesV2::createSourceImage(const QImage& image, const tCM_ColorProfileIF& profile) {
    return ColorRoad::sourceImage(image, profile).release();
}

tCM_ColorProfileIF* ColorServicesV2::createEngineProfile(const ProfileData& profile) {
    if (profile.builtInProfile == BuiltInProfile::None)
        return nullptr;
    if (const BuiltInSpace* space = BuiltInSpaces::byValue(profile.builtInProfile))
        return BuiltInSpaces::createProfile(*space);
    // A file record; the path is never taken for a built-in colour space's name. An embedded profile the cache
    // could not take is read from the bytes held for it.
    if (profile.path.isEmpty())
        return nullptr;
    return profile.origin == ProfileOrigin::Embedded ? HeldProfiles::instance()->createProfile(profile.path)
                                                     : CS::createProfile(profile.path, false);
}

tCM_ColorImageIF* ColorServicesV2::runSingleTransform(const tCM_ColorImageIF* src, const tCM_ColorProfileIF& in,
                                                      const tCM_ColorProfileIF& out, RenderingIntent intent,
                                                      bool forceD50White, bool passCameraNeutral, bool applyTemperature,
                                                      double temperature) {
    if (!src)
        return nullptr;
    Image destination = ColorRoadPlan::workingImage(out, src->width(), src->height());
    const ColorRoadPlan plan = ColorRoadPlan::of(
        ColorRoadPlan::asked(in, out, intent, forceD50White, passCameraNeutral, applyTemperature, temperature));
    if (!destination || !ColorRoadBands::run(plan, *src, *destination))
        return nullptr;
    return destination.release();
}

void ColorServicesV2::getLabAndXyyFromImage(const tCM_ColorImageIF* image, const tCM_ColorProfileIF& profile,
                                            tCM_ColorimetryIF::LabColor* lab, tCM_ColorimetryIF::xyYColor* xyY,
                                            const tCM_ColorProfileIF& xyzProfile, bool applyTemperature,
                                            bool passCameraNeutral, RenderingIntent intent, double temperature) {
    const ColorRoadPlan::Step toXyz =
        ColorRoadPlan::asked(profile, xyzProfile, intent, false, passCameraNeutral, applyTemperature, temperature);
    ColorRoadPixel::Colour colour;
    if (image)
        ColorRoadPixel::measure(*image, toXyz, colour);
    if (lab)
        *lab = colour.lab;
    if (xyY)
        *xyY = colour.xyY;
}

bool ColorServicesV2::colorMatch(QImage& image, QImage* simulatedOut, const ProfileData& source,
                                 const ProfileData& target, RenderingIntent intent, bool viaAdobeRgb, bool toDisplay,
                                 const DisplayData& display, bool gamutWarning, const unsigned int& warningColor,
                                 tCM_ColorimetryIF::LabColor* sourceLab, tCM_ColorimetryIF::LabColor* targetLab,
                                 tCM_ColorimetryIF::xyYColor* sourceXyY, tCM_ColorimetryIF::xyYColor* targetXyY) {
    ProfileData from = source;
    if (from.builtInProfile == BuiltInProfile::None) {
        // Nothing names the pixels and nothing asks for another space: they stay as they are. Shown, they are
        // taken as sRGB, as the proof takes them, so that both halves of an untagged picture agree.
        if (target.builtInProfile == BuiltInProfile::None && !toDisplay)
            return true;
        from = catalogueProfile(QStringLiteral("sRGB"));
    }
    // Every failure below leaves a null image: the unconverted pixels must never pass for a conversion.
    const auto fail = [&image] {
        image = QImage();
        return false;
    };
    const bool wantTarget = target.builtInProfile != BuiltInProfile::None;
    Profile sourceProfile(createEngineProfile(from));
    Profile targetProfile(wantTarget ? createEngineProfile(target) : nullptr);
    if (!sourceProfile || (wantTarget && !targetProfile))
        return fail();
    Profile adobeProfile;
    if (viaAdobeRgb && from.description != QLatin1String("Adobe RGB (1998)"))
        adobeProfile.reset(ColorServices::createProfile(QStringLiteral("Adobe RGB (1998)")));
    Profile displayProfile;
    if (toDisplay) {
        const ProfileService* catalogue = Global::shared()->profileService;
        displayProfile.reset(catalogue ? createEngineProfile(catalogue->getProfileForDisplay(display)) : nullptr);
        if (!displayProfile)
            return fail();
    }
    const ColorRoad::Colours colours{sourceLab, targetLab, sourceXyY, targetXyY};
    Profile xyzProfile(colours.any() ? ColorServices::createProfile(QStringLiteral("XYZ")) : nullptr);
    const ColorRoadPlan plan =
        ColorRoadPlan::proof(*sourceProfile, adobeProfile.get(), targetProfile.get(), intent, displayProfile.get());
    if (!ColorRoad::run(image, simulatedOut, plan, gamutWarning, warningColor, xyzProfile.get(), colours))
        return fail();
    return true;
}
