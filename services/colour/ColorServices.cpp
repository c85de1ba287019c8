/*
 * Lets callers convert images and make gamut warning maps by naming profiles instead of handling
 * the colour engine. Names become profiles through createProfile; a conversion then becomes a
 * ColorRoadPlan, which ColorRoad or ColorRoadBands carries out. The plan only borrows the
 * profiles, so each method that creates them holds them until the run is over. A gamut map is a
 * one-bit image in which a set bit marks a pixel, and applyGamutWarningMap paints those pixels
 * into a picture.
 */
#include "ColorServices.h"

#include "BuiltInSpaces.h"
#include "ColorRoad.h"
#include "ColorRoadBands.h"
#include "ColorRoadPlan.h"
#include "GamutWarning.h"
#include "HeldProfiles.h"
#include "ParallelBands.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorimetryIF.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <limits>
#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using CM = tCM_ColorMatchIF;
using Colorimetry = tCM_ColorimetryIF;

// Drops the luminance and keeps the point in the chromaticity diagram. For example, the D50 white
// (0.96422, 1, 0.82521) sums to 2.78943 and gives about (0.3457, 0.3585).
QPointF chromaticity(const Colorimetry::xyzColor& xyz) {
    const Colorimetry::xyYColor xyY = xyz.toxyY({0.0, 0.0, 0.0});
    return QPointF(xyY.x, xyY.y);
}

// The profile of display number displayNumber, sRGB when it has none that can be read.
CS* displayProfileFor(long displayNumber) {
    qDebug().noquote() << QStringLiteral("Getting Display Profile for Monitor ID: ") + QString::number(displayNumber);
    QString path;
    int error = 0;
    CS* profile = nullptr;
    if (displayNumber >= 0 && displayNumber <= long(std::numeric_limits<unsigned>::max()) &&
        CS::getSysProfile(unsigned(displayNumber), &path, &error) && error == 0 && !path.isEmpty())
        profile = CS::createProfile(path, false);
    // Reached when the display has no profile and also when its file gives none, so a null result
    // means that even sRGB could not be made. The caller owns the profile.
    if (!profile) {
        qDebug().noquote() << "Default Display Profile Applied: sRGB";
        return ColorServices::createProfile(QStringLiteral("sRGB"));
    }
    qDebug().noquote() << QStringLiteral("Display Profile Applied: ") + path;
    return profile;
}

} // namespace

// Goes from the name to the program's intent and from there to the engine's number, the same table
// the plans use.
int ColorServices::getRenderingIntentFromString(const QString& name) {
    return engineRenderingIntent(renderingIntentOfPrefix(name));
}

// Built-in names are tried first, so a file with such a name is not looked up. The caller owns the
// result, which is null when nothing could be made.
tCM_ColorProfileIF* ColorServices::createProfile(const QString& name) {
    if (const BuiltInSpace* space = BuiltInSpaces::byName(name, true))
        return BuiltInSpaces::createProfile(*space);
    if (name.isEmpty())
        return nullptr;
    // An embedded profile the cache could not take is named by the path its file would have.
    return HeldProfiles::instance()->createProfile(name);
}

QString ColorServices::builtInProfileName(const ProfileData& profile) {
    if (profile.builtInProfile == BuiltInProfile::None)
        return QString();
    const BuiltInSpace* space = BuiltInSpaces::byValue(profile.builtInProfile);
    // A built-in value that is not in the table falls back to the stored path, while an empty
    // result means the profile is not a built-in one.
    return space ? BuiltInSpaces::name(*space) : profile.path;
}

bool ColorServices::matchImageInBands(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const tCM_ColorProfileIF& in,
                                      const tCM_ColorProfileIF& out, int engineIntent, double temperature,
                                      bool forceD50White, const double* cameraNeutral) {
    // A single-step plan writes its result directly, so dst must already be in the colour space of
    // out.
    const ColorRoadPlan plan = ColorRoadPlan::single(in, out, engineIntent, forceD50White, cameraNeutral, temperature);
    if (src.width() < 1 || src.height() < 1) {
        // Nothing to share out: the match decides what an empty image gives.
        const std::unique_ptr<CM> match = plan.steps().front().makeMatch();
        // The temperature and the white are already in the match, but the camera neutral has to be
        // handed over here.
        return match && match->matchImage(src, dst, cameraNeutral);
    }
    return ColorRoadBands::run(plan, src, dst);
}

QImage ColorServices::createGamutWarningMap(const tCM_ColorImageIF& sourceImage,
                                            const tCM_ColorProfileIF& sourceProfile,
                                            const tCM_ColorImageIF& deviceImage,
                                            const tCM_ColorProfileIF& targetProfile) {
    const int width = deviceImage.width();
    const int height = deviceImage.height();
    // The warning compares pixels at the same position, so both images must have the same size and
    // at least one pixel.
    if (sourceImage.width() != width || sourceImage.height() != height || width < 1 || height < 1)
        return QImage();
    QImage map(width, height, QImage::Format_MonoLSB);
    if (map.isNull())
        return map;
    // QImage leaves new pixels uninitialised, and a stray set bit would later be painted as a
    // warning.
    map.fill(0);
    // The warning of the road, on images converted already. Every map but one of the device rule (a table
    // output's) comes from the edge rule's comparison, which reports its time.
    QElapsedTimer timer;
    timer.start();
    GamutWarning warning(sourceProfile, targetProfile, ParallelBands::band(sourceImage, 0, 1),
                         ParallelBands::band(deviceImage, 0, 1), width, height, GamutWarning::Marks::mapping(map));
    const bool timed = !warning.isActive() || warning.needsDevice();
    const bool marked = ColorRoadBands::markWarning(warning, sourceImage, deviceImage);
    if (timed)
        qDebug() << "Elapsed:" << timer.elapsed() << "ms";
    // A null map stands for a failure and also for an output where the warning has nothing to
    // show.
    return marked ? map : QImage();
}

QImage ColorServices::createGamutWarningMap(const QImage& source, QImage& target, const QString& sourceName,
                                            const QString& targetName, const QString& intent) {
    // A 32-bit image keeps its format, with or without alpha; any other depth becomes RGB32.
    // Either way the engine views below get pixels that stay put while this function runs.
    const auto rgb32 = [](const QImage& image) {
        return image.depth() == 32 ? image.copy() : image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage sourceCopy = rgb32(source);
    const QImage targetCopy = rgb32(target);
    std::unique_ptr<CS> sourceProfile(createProfile(sourceName));
    std::unique_ptr<CS> targetProfile(createProfile(targetName));
    std::unique_ptr<CS> lab(createProfile(QStringLiteral("Lab")));
    // A null image has size 0 x 0, so a source that is not null and equal sizes together show that
    // the target copy is usable too.
    if (!sourceProfile || !targetProfile || !lab || sourceCopy.isNull() || sourceCopy.size() != targetCopy.size())
        return QImage();
    std::unique_ptr<tCM_ColorImageIF> sourceImage(tCM_ColorImageIF::createColorImage(sourceCopy, CS::cs_RGB));
    std::unique_ptr<tCM_ColorImageIF> targetImage(tCM_ColorImageIF::createColorImage(targetCopy, CS::cs_RGB));
    const int width = sourceCopy.width();
    const int height = sourceCopy.height();
    // The map plans convert straight into these images, so they must be L*a*b* and of the size of
    // the copies.
    std::unique_ptr<tCM_ColorImageIF> sourceLab(
        tCM_ColorImageIF::createColorImage(width, height, CS::cs_Lab, 16, 3, 0, false));
    std::unique_ptr<tCM_ColorImageIF> targetLab(
        tCM_ColorImageIF::createColorImage(width, height, CS::cs_Lab, 16, 3, 0, false));
    if (!sourceImage || !targetImage || !sourceLab || !targetLab)
        return QImage();
    // Both copies as 32-bit RGB pixels, whatever the profiles, to L*a*b* with the named intent, then the edge rule
    // with this map's own threshold.
    const RenderingIntent mapIntent = renderingIntentOfPrefix(intent);
    QElapsedTimer timer;
    timer.start();
    // The plan is a temporary, but the profiles it points to live until the end of the function.
    if (!ColorRoadBands::run(ColorRoadPlan::imageMapSource(*sourceProfile, *lab, mapIntent), *sourceImage, *sourceLab))
        return QImage();
    qDebug() << "Elapsed:" << timer.elapsed() << "ms";
    timer.restart();
    if (!ColorRoadBands::run(ColorRoadPlan::imageMapTarget(*targetProfile, *lab, mapIntent), *targetImage, *targetLab))
        return QImage();
    qDebug() << "Elapsed:" << timer.elapsed() << "ms";
    // The 32-bit target copy goes along as the device image beside the two L*a*b* images made from
    // the copies.
    const QImage map = createGamutWarningMap(*sourceLab, *targetLab, *targetImage, mThresholdDeltaE);
    // Scaled without smoothing, because a pixel of the map is either marked or not and has no
    // value in between.
    return map.isNull() ? map : map.scaled(source.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
}

QImage ColorServices::createGamutWarningMap(const tCM_ColorImageIF& sourceLab, const tCM_ColorImageIF& targetLab,
                                            const tCM_ColorImageIF& deviceImage, double threshold) {
    QElapsedTimer timer;
    timer.start();
    const QImage map = GamutWarning::edgeMap(sourceLab, targetLab, deviceImage, threshold);
    qDebug() << "Elapsed:" << timer.elapsed() << "ms";
    return map;
}

// Converts image in place: source to target, optionally through Adobe RGB (1998) before it and to
// the display after it. The strings are taken by value because an empty source rewrites the source
// and the intent for this call. A null colour pointer means that colour is not asked for.
bool ColorServices::colorMatch(QImage& image, QImage* simulatedOut, QString source, QString target, QString intent,
                               bool viaAdobeRgb, bool toDisplay, long displayNumber, bool gamutWarning,
                               const unsigned int& warningColor, Colorimetry::LabColor* sourceLab,
                               Colorimetry::LabColor* targetLab, Colorimetry::xyYColor* sourceXyY,
                               Colorimetry::xyYColor* targetXyY) {
    using Profile = std::unique_ptr<CS>;
    // Without a source the pixels are taken to be in the target's space already, so the target
    // stands on both sides and the detour is dropped. With neither name the image stays as it is
    // and the call succeeds, even when a display was asked for.
    if (source.isEmpty()) {
        if (target.isEmpty())
            return true;
        source = target;
        intent = renderingIntentName(RenderingIntent::RelativeColorimetric);
        viaAdobeRgb = false;
    }
    // Every failure below leaves a null image: the unconverted pixels must never pass for a conversion.
    const auto fail = [&image] {
        image = QImage();
        return false;
    };
    Profile sourceProfile(createProfile(source));
    Profile targetProfile(target.isEmpty() ? nullptr : createProfile(target));
    // A null target profile is a failure only when a target was named; otherwise it tells the plan
    // to leave that step out.
    if (!sourceProfile || (!target.isEmpty() && !targetProfile))
        return fail();
    Profile adobeProfile;
    // A source that is already Adobe RGB (1998) by its description needs no step into the same
    // space.
    if (viaAdobeRgb && sourceProfile->description() != QLatin1String("Adobe RGB (1998)"))
        adobeProfile.reset(createProfile(QStringLiteral("Adobe RGB (1998)")));
    Profile displayProfile(toDisplay ? displayProfileFor(displayNumber) : nullptr);
    if (toDisplay && !displayProfile)
        return fail();
    // The source chromaticity is read only together with its L*a*b*.
    const ColorRoad::Colours colours{sourceLab, targetLab, sourceLab ? sourceXyY : nullptr, targetXyY};
    // The XYZ profile serves only to measure colours, so a call that asks for none does without
    // it.
    Profile xyzProfile(colours.any() ? createProfile(QStringLiteral("XYZ")) : nullptr);
    // The profiles are declared before the plan and so are destroyed after it, as its plain
    // pointers require.
    const ColorRoadPlan plan = ColorRoadPlan::proof(*sourceProfile, adobeProfile.get(), targetProfile.get(),
                                                    renderingIntentOfPrefix(intent), displayProfile.get());
    if (!ColorRoad::run(image, simulatedOut, plan, gamutWarning, warningColor, xyzProfile.get(), colours))
        return fail();
    return true;
}

// Paints the marked pixels of a map over image and leaves the others alone.
void ColorServices::applyGamutWarningMap(const QImage& map, QImage& image, const unsigned int& color) {
    // The loop relies on all of this: equal sizes keep its indices in range, MonoLSB fixes the bit
    // order, and 32 bits a pixel allow the QRgb access. Anything else leaves the image unchanged.
    if (map.isNull() || map.size() != image.size() || map.format() != QImage::Format_MonoLSB || image.depth() != 32)
        return;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* bits = map.constScanLine(y);
        QRgb* line = nullptr;
        for (int x = 0; x < width; ++x) {
            // MonoLSB keeps the leftmost pixel in the lowest bit. For example, x = 10 is byte 1,
            // bit 2, mask 4.
            if (!(bits[x >> 3] & (1u << (x & 7))))
                continue;
            // The writable scanLine makes QImage copy pixels it shares with another image, so it
            // is called only for a row that has a mark; a map without marks costs no copy.
            if (!line)
                line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Replaces the whole pixel, so the top byte of color is written as well.
            line[x] = color;
        }
    }
}

void ColorServices::readGamut(const QString& name, QPointF& red, QPointF& green, QPointF& blue, const QString& intent,
                              bool isPrinter) {
    Q_UNUSED(intent);
    Q_UNUSED(isPrinter);
    std::unique_ptr<CS> profile(createProfile(name));
    // Set before the first return, so a profile that cannot be made, or one without colorants,
    // leaves all three points at (0, 0) and not at the caller's old values.
    red = green = blue = QPointF(0.0, 0.0);
    if (!profile)
        return;
    Colorimetry::xyzColor r{}, g{}, b{};
    if (profile->getColorants(&r, &g, &b)) {
        red = chromaticity(r);
        green = chromaticity(g);
        blue = chromaticity(b);
    }
}

QString ColorServices::getProfileDesc(const QString& name) {
    std::unique_ptr<CS> profile(createProfile(name));
    if (!profile)
        return QString();
    const QString description = profile->description();
    // A profile without a description is shown by its file name up to the last dot: "paper.v2.icc"
    // gives "paper.v2".
    return description.isEmpty() ? QFileInfo(name).completeBaseName() : description;
}
