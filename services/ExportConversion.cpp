/*
 * Prepares an export in a target profile: one function tells which kind of colour space the target
 * has, the other converts an image to 8-bit CMYK ink values. Both build their engine profiles
 * through ColorServicesV2 and free them on return.
 */
#include "ExportConversion.h"

#include "ColorRoadPlan.h"
#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "Global.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

namespace {

using CS = tCM_ColorProfileIF;
using Profile = std::unique_ptr<CS>;

} // namespace

// Answers Rgb also when there is no target or its profile cannot be made, so Rgb does not prove
// that the profile is usable.
ProfileColorSpace ExportConversion::targetSpace(const ProfileData& target) {
    if (target.builtInProfile == BuiltInProfile::None) {
        return ProfileColorSpace::Rgb;
    }
    const Profile profile(ColorServicesV2::createEngineProfile(target));
    if (!profile) {
        return ProfileColorSpace::Rgb;
    }
    switch (profile->dataColorSpace()) {
    case CS::cs_RGB:
        return ProfileColorSpace::Rgb;
    case CS::cs_CMYK:
        return ProfileColorSpace::Cmyk;
    case CS::cs_GRAY:
        return ProfileColorSpace::Gray;
    default:
        return ProfileColorSpace::Other;
    }
}

// Returns null when a profile cannot be made, the target is not CMYK, or an allocation or the
// match fails. A source without a profile is taken as sRGB.
std::unique_ptr<tCM_ColorImageIF> ExportConversion::toCmyk(const QImage& image, const ProfileData& source,
                                                           const ProfileData& target, RenderingIntent intent) {
    ProfileData from = source;
    if (from.builtInProfile == BuiltInProfile::None) {
        const ProfileService* catalogue = Global::shared()->profileService;
        from = catalogue ? catalogue->getProfileByName(QStringLiteral("sRGB")) : ProfileData();
    }
    const Profile sourceProfile(ColorServicesV2::createEngineProfile(from));
    const Profile targetProfile(ColorServicesV2::createEngineProfile(target));
    if (!sourceProfile || !targetProfile || targetProfile->dataColorSpace() != CS::cs_CMYK) {
        return nullptr;
    }
    const QImage input = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // A gray photograph is read through its gray channel, as the colour road reads it.
    const std::unique_ptr<tCM_ColorImageIF> pixels(ColorServicesV2::createSourceImage(input, *sourceProfile));
    // One byte for each of the four inks, at the size of the input.
    std::unique_ptr<tCM_ColorImageIF> inks(
        tCM_ColorImageIF::createColorImage(input.width(), input.height(), CS::cs_CMYK, 8, 4, 0, false));
    if (!pixels || !inks) {
        return nullptr;
    }
    const int engineIntent = ColorServices::getRenderingIntentFromString(renderingIntentName(intent));
    const double temperature = sourceProfile->isDCP() ? cCameraTemperature : 0.0;
    // Source and target are matched directly in one step, without Adobe RGB or a display. As in
    // the proof, D50 white is forced unless the intent is absolute colorimetric.
    if (!ColorServices::matchImageInBands(*pixels, *inks, *sourceProfile, *targetProfile, engineIntent, temperature,
                                          intent != RenderingIntent::AbsoluteColorimetric, cCameraNeutral)) {
        return nullptr;
    }
    return inks;
}
