/*
 * Converts images from a source profile, optionally through Adobe RGB, to a target profile and on
 * to the display. The main entry turns profile records into engine profiles, wraps the pixels in
 * an engine view, measures the top-left pixel and then hands a list of steps to ColorServicesRoad
 * for the whole image. The measurement of the target colour runs the steps one after another on a
 * one-pixel view, so both paths must keep the same intents, D50 and camera settings. Engine
 * objects returned as raw pointers belong to the caller, and null means failure.
 */
#include "ColorServicesV2.h"

#include "ColorServices.h"
#include "ColorServicesRoad.h"
#include "Global.h"
#include "ParallelBands.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QSysInfo>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using Profile = std::unique_ptr<CS>;

// The D50 white with Y at 1, the same scale as the XYZ values decoded below, so a pixel equal to
// it measures as L* 100 with a* and b* 0.
const tCM_ColorimetryIF::xyzColor cD50White{0.96422, 1.0, 0.82521};
const double cCameraNeutral[3] = {1.0, 1.0, 1.0};
// Takes effect only for a match that reads from a camera profile (isDCP); the other matches get 0
// instead.
constexpr double cCameraTemperature = 5000.0;

// The conversion goes through the intent's name, so a new RenderingIntent value works only if
// getRenderingIntentFromString knows the string that renderingIntentName gives it.
int engineIntent(RenderingIntent intent) {
    return ColorServices::getRenderingIntentFromString(renderingIntentName(intent));
}

ProfileData catalogueProfile(const QString& name) {
    const ProfileService* catalogue = Global::shared()->profileService;
    return catalogue ? catalogue->getProfileByName(name) : ProfileData();
}

// Copies src into the 32-bit result row band by row band (16-bit samples rounded to 8 bits, missing channels
// filled).
bool copyIntoResult(const tCM_ColorImageIF& src, tCM_ColorImageIF& result) {
    // Each row is copied to the same row number in the result, so the sizes must agree before any
    // band starts.
    if (src.width() != result.width() || src.height() != result.height())
        return false;
    return ParallelBands::runRows(src.width(), src.height(), [&](int firstRow, int rows) {
        // A band without rows counts as done, so it cannot turn the whole copy into a failure.
        return rows == 0 || result.copyFrom_fillChannels(src, rows, firstRow, firstRow);
    });
}

} // namespace

// Returns a null image when the allocation, the wrapping or the copy fails, so callers test
// isNull(). The wrapper writes into the pixels of copy, which is why a null copy is not wrapped.
QImage ColorServicesV2::rgb32Copy(const tCM_ColorImageIF& image) {
    QImage copy(image.width(), image.height(), QImage::Format_RGB32);
    Image wrapped(copy.isNull() ? nullptr : tCM_ColorImageIF::createColorImage(copy, CS::cs_RGB));
    if (!wrapped || !copyIntoResult(image, *wrapped))
        return QImage();
    return copy;
}

// The caller owns the returned view and must keep image alive while using it. A gray profile gets
// a one-channel view and any other profile the RGB view.
tCM_ColorImageIF* ColorServicesV2::createSourceImage(const QImage& image, const tCM_ColorProfileIF& profile) {
    if (profile.dataColorSpace() != CS::cs_GRAY)
        return tCM_ColorImageIF::createColorImage(image, CS::cs_RGB);
    // The wrapper of the RGB view checks the format; the gray view takes the same pixels one byte a pixel.
    Image rgb(tCM_ColorImageIF::createColorImage(image, CS::cs_RGB));
    if (!rgb)
        return nullptr;
    // A pixel value 0xAARRGGBB: green is byte 1 on a little-endian host, byte 2 on a big-endian one.
    const int greenByte = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 2;
    // Pixel x of row y is read at greenByte + y * bytesPerLine + 4 * x, so pixel 3 of row 0 is
    // byte 13 on a little-endian host. Red and blue have no influence on the gray value.
    auto* first = const_cast<uchar*>(image.constBits()) + greenByte;
    return tCM_ColorImageIF::createColorImage(first, image.width(), image.height(), CS::cs_GRAY, 8, 1,
                                              image.bytesPerLine(), 4, 1);
}

// Makes a new engine profile that the caller owns. A record without a profile, or a file record
// with an empty path, gives null, so the result must be tested before use.
tCM_ColorProfileIF* ColorServicesV2::createEngineProfile(const ProfileData& profile) {
    switch (profile.builtInProfile) {
    case BuiltInProfile::None:
        return nullptr;
    case BuiltInProfile::SRgb:
        return CS::createSRGBProfile();
    case BuiltInProfile::AdobeRgb1998:
        return CS::createAdobeRGBProfile();
    case BuiltInProfile::DisplayP3:
        return CS::createDCIP3Profile();
    case BuiltInProfile::Lab:
        return CS::createLabProfile();
    case BuiltInProfile::Xyz:
        return CS::createXYZProfile();
    case BuiltInProfile::System:
        return CS::createSysProfile();
    case BuiltInProfile::P3D65:
    case BuiltInProfile::Rec2020:
    case BuiltInProfile::Rec709:
    case BuiltInProfile::ProPhotoRgb:
    case BuiltInProfile::WideGamutRgb:
        return ColorServices::createProfile(ColorServices::builtInProfileName(profile));
    default:
        // A file record; the path is never taken for a built-in colour space's name.
        return profile.path.isEmpty() ? nullptr : CS::createProfile(profile.path, false);
    }
}

// Matches src into a new image in the colour space of out, which the caller owns. Null comes back
// when src is null, the space has no colour channels, or the allocation or the match fails. The
// temperature counts only with applyTemperature set; otherwise the match gets 0.
tCM_ColorImageIF* ColorServicesV2::runSingleTransform(const tCM_ColorImageIF* src, const tCM_ColorProfileIF& in,
                                                      const tCM_ColorProfileIF& out, RenderingIntent intent,
                                                      bool forceD50White, bool passCameraNeutral, bool applyTemperature,
                                                      double temperature) {
    if (!src)
        return nullptr;
    const CS::eColorSpace space = out.dataColorSpace();
    const int channels = CS::colorChannelsFromSpace(space);
    // Lab is tested first and so gets 16 bits whatever isMultiChannelSpace says of it. The XYZ
    // measurement below depends on a 16-bit result and reports zeros for any other depth.
    const int bits = space == CS::cs_Lab ? 16 : (CS::isMultiChannelSpace(space) ? 8 : 16);
    if (channels < 1)
        return nullptr;
    Image destination(tCM_ColorImageIF::createColorImage(src->width(), src->height(), space, bits, channels, 0, false));
    if (!destination)
        return nullptr;
    if (!ColorServices::matchImageInBands(*src, *destination, in, out, engineIntent(intent),
                                          applyTemperature ? temperature : 0.0, forceD50White,
                                          passCameraNeutral ? cCameraNeutral : nullptr))
        return nullptr;
    return destination.release();
}

// Measures the top-left pixel by converting it to XYZ and deriving both results from that. Either
// output pointer may be null. No failure is returned: an empty image or a failed conversion writes
// zeros, which in L*a*b* is also the value of black.
void ColorServicesV2::getLabAndXyyFromImage(const tCM_ColorImageIF* image, const tCM_ColorProfileIF& profile,
                                            tCM_ColorimetryIF::LabColor* lab, tCM_ColorimetryIF::xyYColor* xyY,
                                            const tCM_ColorProfileIF& xyzProfile, bool applyTemperature,
                                            bool passCameraNeutral, RenderingIntent intent, double temperature) {
    // Only the top-left pixel is asked for: convert that one alone.
    Image first = image && image->width() > 0 && image->height() > 0
                      ? Image(tCM_ColorImageIF::createColorImage(
                            const_cast<void*>(image->data(0, 0, 0)), 1, 1, image->colorSpace(), image->bitsPerChannel(),
                            image->channels(), image->rowOffset(), image->columnOffset(), image->channelOffset()))
                      : nullptr;
    Image xyz(first ? runSingleTransform(first.get(), profile, xyzProfile, intent, false, passCameraNeutral,
                                         applyTemperature, temperature)
                    : nullptr);
    if (!xyz || xyz->bitsPerChannel() != 16 || xyz->channels() < 3) {
        if (lab)
            *lab = {0.0, 0.0, 0.0};
        if (xyY)
            *xyY = {0.0, 0.0, 0.0};
        return;
    }
    std::uint16_t s[3];
    // The samples are copied bytewise, so their addresses need not be aligned for 16-bit access.
    for (int c = 0; c < 3; ++c)
        std::memcpy(&s[c], xyz->data(0, 0, c), sizeof s[c]);
    // A sample of 32768 is 1.0, so 16384 becomes 0.5 and the largest, 65535, just under 2.
    const tCM_ColorimetryIF::xyzColor value{s[0] / 32768.0, s[1] / 32768.0, s[2] / 32768.0};
    if (lab)
        *lab = value.toLab(cD50White);
    if (xyY)
        *xyY = value.toxyY({0.0, 0.0, 0.0});
}

// Runs the steps up to the target and leaves the latest image and its profile in steps. The
// intermediate images are owned by steps, but current and currentProfile are plain pointers, so
// source and the profiles must outlive their use. Without a target it succeeds early and leaves
// the outputs untouched.
bool ColorServicesV2::runProofSteps(ProofSteps& steps, const tCM_ColorImageIF& source, const CS& sourceProfile,
                                    const CS* adobeProfile, const CS* targetProfile, RenderingIntent intent,
                                    const CS* xyzProfile, QImage* simulatedOut, tCM_ColorimetryIF::LabColor* targetLab,
                                    tCM_ColorimetryIF::xyYColor* targetXyY) {
    steps.current = &source;
    steps.currentProfile = &sourceProfile;
    steps.camera = sourceProfile.isDCP();
    steps.adobeStep = adobeProfile != nullptr;
    if (adobeProfile) {
        steps.adobe.reset(runSingleTransform(steps.current, *steps.currentProfile, *adobeProfile,
                                             RenderingIntent::RelativeColorimetric, true, true, steps.camera,
                                             cCameraTemperature));
        if (!steps.adobe)
            return false;
        steps.current = steps.adobe.get();
        steps.currentProfile = adobeProfile;
        // The image is now in Adobe RGB and no longer camera data, so the next match must not get
        // the camera temperature.
        steps.camera = false;
    }
    if (!targetProfile)
        return true;
    // D50 white is forced for every intent except absolute colorimetric. The camera neutral is
    // passed only when this is the first match, that is, without an Adobe RGB step before it.
    steps.simulated.reset(runSingleTransform(steps.current, *steps.currentProfile, *targetProfile, intent,
                                             intent != RenderingIntent::AbsoluteColorimetric, !steps.adobeStep,
                                             steps.camera, cCameraTemperature));
    if (!steps.simulated)
        return false;
    steps.camera = false;
    if (simulatedOut) {
        // The copy is checked before it is assigned, so a failure leaves the caller's image as it
        // was.
        const QImage copy = rgb32Copy(*steps.simulated);
        if (copy.isNull())
            return false;
        *simulatedOut = copy;
    }
    if (xyzProfile && (targetLab || targetXyY))
        getLabAndXyyFromImage(steps.simulated.get(), *targetProfile, targetLab, targetXyY, *xyzProfile, false, false,
                              RenderingIntent::RelativeColorimetric, cCameraTemperature);
    steps.current = steps.simulated.get();
    steps.currentProfile = targetProfile;
    return true;
}

// Replaces image with its converted RGB32 form. When neither source nor target names a profile, it
// returns true at once and touches neither the image nor the outputs, even with toDisplay set. A
// target without a source profile makes the source count as sRGB.
bool ColorServicesV2::colorMatch(QImage& image, QImage* simulatedOut, const ProfileData& source,
                                 const ProfileData& target, RenderingIntent intent, bool viaAdobeRgb, bool toDisplay,
                                 const DisplayData& display, bool gamutWarning, const unsigned int& warningColor,
                                 tCM_ColorimetryIF::LabColor* sourceLab, tCM_ColorimetryIF::LabColor* targetLab,
                                 tCM_ColorimetryIF::xyYColor* sourceXyY, tCM_ColorimetryIF::xyYColor* targetXyY) {
    ProfileData from = source;
    if (from.builtInProfile == BuiltInProfile::None) {
        if (target.builtInProfile == BuiltInProfile::None)
            return true;
        from = catalogueProfile(QStringLiteral("sRGB"));
    }
    // Every failure below leaves a null image: the unconverted pixels must never pass for a conversion.
    const auto fail = [&image] {
        image = QImage();
        return false;
    };
    const bool wantTarget = target.builtInProfile != BuiltInProfile::None;
    // The road's steps hold raw pointers to these profiles, so they must stay alive until
    // ColorServicesRoad::run has returned.
    Profile sourceProfile(createEngineProfile(from));
    Profile targetProfile(wantTarget ? createEngineProfile(target) : nullptr);
    if (!sourceProfile || (wantTarget && !targetProfile))
        return fail();
    Profile adobeProfile;
    // A source already in Adobe RGB skips the detour. The test compares the description text, not
    // the built-in kind.
    if (viaAdobeRgb && from.description != QLatin1String("Adobe RGB (1998)"))
        adobeProfile.reset(ColorServices::createProfile(QStringLiteral("Adobe RGB (1998)")));
    Profile displayProfile;
    if (toDisplay) {
        const ProfileService* catalogue = Global::shared()->profileService;
        displayProfile.reset(catalogue ? createEngineProfile(catalogue->getProfileForDisplay(display)) : nullptr);
        if (!displayProfile)
            return fail();
    }
    Profile xyzProfile;
    // The XYZ profile serves the measurements alone and is not made when no colour is asked for.
    if (sourceLab || targetLab || sourceXyY || targetXyY)
        xyzProfile.reset(ColorServices::createProfile(QStringLiteral("XYZ")));

    // The input is read in place as 32-bit pixels; other layouts are brought to that first.
    const QImage input = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    Image sourceImage(createSourceImage(input, *sourceProfile));
    QImage converted(input.width(), input.height(), QImage::Format_RGB32);
    // An image without pixels ends here too, because a QImage of size 0 by 0 is null.
    if (!sourceImage || converted.isNull())
        return fail();

    const bool camera = sourceProfile->isDCP();
    if ((sourceLab || sourceXyY) && xyzProfile)
        getLabAndXyyFromImage(sourceImage.get(), *sourceProfile, sourceLab, sourceXyY, *xyzProfile, camera, true,
                              RenderingIntent::RelativeColorimetric, cCameraTemperature);
    // The target's colour of the top-left pixel: the steps to the target for that pixel alone, so that it is the
    // same whatever the size of the image.
    if (targetProfile && xyzProfile && (targetLab || targetXyY)) {
        Image first(tCM_ColorImageIF::createColorImage(const_cast<void*>(sourceImage->data(0, 0, 0)), 1, 1,
                                                       sourceImage->colorSpace(), sourceImage->bitsPerChannel(),
                                                       sourceImage->channels(), sourceImage->rowOffset(),
                                                       sourceImage->columnOffset(), sourceImage->channelOffset()));
        ProofSteps steps;
        // Only the measured colours leave this run; the simulated image is not requested here,
        // since the road produces it for all pixels below.
        if (!first || !runProofSteps(steps, *first, *sourceProfile, adobeProfile.get(), targetProfile.get(), intent,
                                     xyzProfile.get(), nullptr, targetLab, targetXyY))
            return fail();
    }

    // The steps of the road. The first step from a camera profile takes its temperature.
    ColorServicesRoad::Request road;
    road.sourceProfile = sourceProfile.get();
    const CS* current = sourceProfile.get();
    bool cameraStep = camera;
    const auto addStep = [&](const CS* to, RenderingIntent stepIntent, bool forceD50White, bool cameraNeutral) {
        // The values follow the member order of ColorServicesRoad::Step, so a change there must be
        // matched here.
        road.steps.push_back(
            {current, to, stepIntent, forceD50White, cameraNeutral, cameraStep ? cCameraTemperature : 0.0});
        // Each step starts from the profile where the last one ended, so the order of the addStep
        // calls is the order of conversion.
        current = to;
        cameraStep = false;
    };
    if (adobeProfile)
        addStep(adobeProfile.get(), RenderingIntent::RelativeColorimetric, true, true);
    if (targetProfile) {
        addStep(targetProfile.get(), intent, intent != RenderingIntent::AbsoluteColorimetric, !adobeProfile);
        // With an Adobe RGB step the target is step 1, without one step 0. A display step added
        // later does not move it.
        road.targetStep = int(road.steps.size()) - 1;
    }
    if (displayProfile) {
        // The display match gets the camera neutral only when it is the first step, reading
        // straight from the source profile.
        addStep(displayProfile.get(), RenderingIntent::RelativeColorimetric, true, !adobeProfile && !targetProfile);
        road.toDisplay = true;
    }
    road.gamutWarning = gamutWarning && targetProfile;
    road.warningColor = warningColor;
    QImage simulated;
    // The road fills a local image, so simulatedOut changes only after the whole run has
    // succeeded, and not at all without a target.
    road.simulatedOut = simulatedOut && targetProfile ? &simulated : nullptr;
    if (!ColorServicesRoad::run(*sourceImage, converted, road))
        return fail();
    sourceImage.reset();
    if (road.simulatedOut)
        *simulatedOut = simulated;
    image = converted;
    return true;
}
