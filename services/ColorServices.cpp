#include "ColorServices.h"

#include "ColorServicesV2.h"
#include "ParallelBands.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorimetryIF.h"
#include "tCM_GamutCheckIF.h"
#include "tCM_ImageMatchIF.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using CM = tCM_ColorMatchIF;
using Colorimetry = tCM_ColorimetryIF;

const Colorimetry::xyzColor cD50White{0.96422, 1.0, 0.82521};

struct NamedProfile {
    const char* name;
    const char* resource; // null: one of the engine's own factories
    CS* (*factory)();
};

const NamedProfile cNamedProfiles[] = {
    {"sRGB", nullptr, &CS::createSRGBProfile},
    {"Adobe RGB (1998)", nullptr, &CS::createAdobeRGBProfile},
    {"Adobe RGB", nullptr, &CS::createAdobeRGBProfile},
    {"Display P3", nullptr, &CS::createDCIP3Profile},
    {"P3", nullptr, &CS::createDCIP3Profile},
    {"DCPI-P3", nullptr, &CS::createDCIP3Profile},
    {"P3D65", ":/ICC Profiles/P3D65.icc", nullptr},
    {"Rec. 2020", ":/ICC Profiles/Rec2020-Rec1886.icc", nullptr},
    {"Rec. 709", ":/ICC Profiles/Rec709-Rec1886.icc", nullptr},
    {"ProPhoto RGB", ":/ICC Profiles/ProPhoto RGB.icc", nullptr},
    {"Wide Gamut RGB", ":/ICC Profiles/WideGamutRGB.icc", nullptr},
    {"Lab", nullptr, &CS::createLabProfile},
    {"XYZ", nullptr, &CS::createXYZProfile},
    {"System", nullptr, &CS::createSysProfile},
};

QPointF chromaticity(const Colorimetry::xyzColor& xyz) {
    const Colorimetry::xyYColor xyY = xyz.toxyY({0.0, 0.0, 0.0});
    return QPointF(xyY.x, xyY.y);
}

// A 16-bit L*a*b* sample of the map's working images: three samples `step` bytes apart.
Colorimetry::LabColor decodeLab(const unsigned char* first, long long step) {
    std::uint16_t s[3];
    for (int c = 0; c < 3; ++c)
        std::memcpy(&s[c], first + c * step, sizeof s[c]);
    return {s[0] / 65535.0 * 100.0, (s[1] / 32768.0 - 1.0) * 128.0, (s[2] / 32768.0 - 1.0) * 128.0};
}

// The program's intent whose English name gives this engine intent.
RenderingIntent intentOfEngine(int engineIntent) {
    switch (engineIntent) {
    case tCM_ColorWorldIF::ri_Perceptual:
        return RenderingIntent::Perceptual;
    case tCM_ColorWorldIF::ri_Saturation:
        return RenderingIntent::Saturation;
    case tCM_ColorWorldIF::ri_AbsoluteColorimetric:
        return RenderingIntent::AbsoluteColorimetric;
    default:
        return RenderingIntent::RelativeColorimetric;
    }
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
    if (!profile) {
        qDebug().noquote() << "Default Display Profile Applied: sRGB";
        return ColorServices::createProfile(QStringLiteral("sRGB"));
    }
    qDebug().noquote() << QStringLiteral("Display Profile Applied: ") + path;
    return profile;
}

} // namespace

int ColorServices::getRenderingIntentFromString(const QString& name) {
    if (name.startsWith(QLatin1String("Relative Colorimetric")))
        return tCM_ColorWorldIF::ri_RelativeColorimetric;
    if (name.startsWith(QLatin1String("Absolute Colorimetric")))
        return tCM_ColorWorldIF::ri_AbsoluteColorimetric;
    if (name.startsWith(QLatin1String("Perceptual")))
        return tCM_ColorWorldIF::ri_Perceptual;
    if (name.startsWith(QLatin1String("Saturation")))
        return tCM_ColorWorldIF::ri_Saturation;
    return tCM_ColorWorldIF::ri_RelativeColorimetric;
}

tCM_ColorProfileIF* ColorServices::createProfile(const QString& name) {
    for (const NamedProfile& row : cNamedProfiles) {
        if (name != QLatin1String(row.name))
            continue;
        if (row.factory)
            return row.factory();
        return CS::createProfile(QString::fromLatin1(row.resource), false);
    }
    if (name.isEmpty())
        return nullptr;
    return CS::createProfile(name, false);
}

QString ColorServices::builtInProfileName(const ProfileData& profile) {
    switch (profile.builtInProfile) {
    case BuiltInProfile::None:
        return QString();
    case BuiltInProfile::SRgb:
        return QStringLiteral("sRGB");
    case BuiltInProfile::AdobeRgb1998:
        return QStringLiteral("Adobe RGB (1998)");
    case BuiltInProfile::DisplayP3:
        return QStringLiteral("Display P3");
    case BuiltInProfile::P3D65:
        return QStringLiteral("P3D65");
    case BuiltInProfile::Rec2020:
        return QStringLiteral("Rec. 2020");
    case BuiltInProfile::Rec709:
        return QStringLiteral("Rec. 709");
    case BuiltInProfile::ProPhotoRgb:
        return QStringLiteral("ProPhoto RGB");
    case BuiltInProfile::WideGamutRgb:
        return QStringLiteral("Wide Gamut RGB");
    case BuiltInProfile::Lab:
        return QStringLiteral("Lab");
    case BuiltInProfile::Xyz:
        return QStringLiteral("XYZ");
    case BuiltInProfile::System:
        return QStringLiteral("System");
    default:
        return profile.path;
    }
}

bool ColorServices::atGamutEdge(const unsigned char* first, int channels, long long step, bool word) {
    for (int c = 0; c < channels; ++c, first += step) {
        if (word) {
            std::uint16_t v;
            std::memcpy(&v, first, sizeof v);
            if (v == 0 || v == 65535)
                return true;
        } else if (*first == 0 || *first == 255) {
            return true;
        }
    }
    return false;
}

bool ColorServices::atGamutEdge(const tCM_ColorImageIF& device, int x, int y) {
    return atGamutEdge(static_cast<const unsigned char*>(device.data(y, x, 0)), device.channels(),
                       device.channelOffset(), device.isWordEntry());
}

bool ColorServices::movedBeyond(const unsigned char* sourceLab, long long sourceStep, const unsigned char* targetLab,
                                long long targetStep, double threshold) {
    const float dE = float(
        Colorimetry::deltaE(decodeLab(sourceLab, sourceStep), decodeLab(targetLab, targetStep), Colorimetry::dE_76));
    return dE > threshold;
}

bool ColorServices::movedBeyond(const tCM_ColorImageIF& sourceLab, int sx, int sy, const tCM_ColorImageIF& targetLab,
                                int tx, int ty, double threshold) {
    return movedBeyond(static_cast<const unsigned char*>(sourceLab.data(sy, sx, 0)), sourceLab.channelOffset(),
                       static_cast<const unsigned char*>(targetLab.data(ty, tx, 0)), targetLab.channelOffset(),
                       threshold);
}

tCM_ColorMatchIF* ColorServices::createStepMatch(const tCM_ColorProfileIF& in, const tCM_ColorProfileIF& out,
                                                 int engineIntent, double temperature, bool forceD50White) {
    std::unique_ptr<CM> match(CM::createColorMatch(in, out, tCM_ColorWorldIF::eRenderingIntent(engineIntent),
                                                   CM::c_blackPointComp_auto, CM::c_blackPointComp_auto));
    if (match && temperature > 0.0)
        match->setTemperature(temperature);
    if (match && forceD50White)
        match->setOutputXYZTag(CS::tag_wtpt, cD50White);
    return match.release();
}

bool ColorServices::matchImageInBands(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const tCM_ColorProfileIF& in,
                                      const tCM_ColorProfileIF& out, int engineIntent, double temperature,
                                      bool forceD50White, const double* cameraNeutral) {
    if (src.width() != dst.width() || src.height() != dst.height())
        return false;
    const auto makeMatch = [&] {
        return std::unique_ptr<CM>(createStepMatch(in, out, engineIntent, temperature, forceD50White));
    };
    std::unique_ptr<CM> match = makeMatch();
    if (!match)
        return false;
    const int width = src.width();
    const int height = src.height();
    if (width < 1 || height < 1)
        return match->matchImage(src, dst, cameraNeutral);
    std::unique_ptr<tCM_ColorImageIF> srcRow = ParallelBands::band(src, 0, 1);
    std::unique_ptr<tCM_ColorImageIF> dstRow = ParallelBands::band(dst, 0, 1);
    std::unique_ptr<tCM_ImageMatchIF> ready(
        srcRow && dstRow ? tCM_ImageMatchIF::createImageMatch(*match, *srcRow, *dstRow, (long long)width * height)
                         : nullptr);
    if (ready)
        return ParallelBands::runRows(width, height, [&](int firstRow, int rows) {
            std::unique_ptr<tCM_ColorImageIF> from = ParallelBands::band(src, firstRow, rows);
            std::unique_ptr<tCM_ColorImageIF> to = ParallelBands::band(dst, firstRow, rows);
            return from && to && ready->matchImage(*from, *to);
        });
    // A camera profile renders through its own tables, which are not for two threads at once: each band has a
    // match of its own, made here on one thread (making one reads the profiles).
    // As many bands as make work worth a thread (a band of fewer pixels would also take another path than the
    // whole image).
    constexpr long long cMinBandPixels = 256 * 1024;
    const int bands = int(std::clamp((long long)width * height / cMinBandPixels, 1LL,
                                     (long long)std::min(ParallelBands::maxThreads(), height)));
    std::vector<std::unique_ptr<CM>> matches;
    matches.push_back(std::move(match));
    for (int i = 1; i < bands; ++i) {
        matches.push_back(makeMatch());
        if (!matches.back())
            return false;
    }
    return ParallelBands::run(bands, 1, [&](int band, int) {
        const int first = int((long long)height * band / bands);
        const int rows = int((long long)height * (band + 1) / bands) - first;
        std::unique_ptr<tCM_ColorImageIF> from = ParallelBands::band(src, first, rows);
        std::unique_ptr<tCM_ColorImageIF> to = ParallelBands::band(dst, first, rows);
        return rows == 0 || (from && to && matches[std::size_t(band)]->matchImage(*from, *to, cameraNeutral));
    });
}

QImage ColorServices::createGamutWarningMap(const tCM_ColorImageIF& sourceImage,
                                            const tCM_ColorProfileIF& sourceProfile,
                                            const tCM_ColorImageIF& deviceImage,
                                            const tCM_ColorProfileIF& targetProfile) {
    const CS::eColorSpace space = deviceImage.colorSpace();
    if (space == CS::cs_CMYK || CS::isMultiChannelSpace(space))
        return deviceGamutMap(sourceImage, sourceProfile, deviceImage, targetProfile);
    return labGamutMap(sourceImage, sourceProfile, deviceImage, targetProfile,
                       tCM_ColorWorldIF::ri_RelativeColorimetric, sourceProfile.isDCP() ? 5000.0 : 0.0,
                       cDeltaEThreshold, false);
}

QImage ColorServices::createGamutWarningMap(const QImage& source, QImage& target, const QString& sourceName,
                                            const QString& targetName, const QString& intent) {
    const auto rgb32 = [](const QImage& image) {
        return image.depth() == 32 ? image.copy() : image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage sourceCopy = rgb32(source);
    const QImage targetCopy = rgb32(target);
    std::unique_ptr<CS> sourceProfile(createProfile(sourceName));
    std::unique_ptr<CS> targetProfile(createProfile(targetName));
    if (!sourceProfile || !targetProfile || sourceCopy.isNull() || sourceCopy.size() != targetCopy.size())
        return QImage();
    std::unique_ptr<tCM_ColorImageIF> sourceImage(tCM_ColorImageIF::createColorImage(sourceCopy, CS::cs_RGB));
    std::unique_ptr<tCM_ColorImageIF> targetImage(tCM_ColorImageIF::createColorImage(targetCopy, CS::cs_RGB));
    if (!sourceImage || !targetImage)
        return QImage();
    const QImage map =
        labGamutMap(*sourceImage, *sourceProfile, *targetImage, *targetProfile, getRenderingIntentFromString(intent),
                    sourceProfile->isDCP() ? 65000.0 : 0.0, mThresholdDeltaE, true);
    return map.isNull() ? map : map.scaled(source.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
}

QImage ColorServices::labGamutMap(const tCM_ColorImageIF& sourceImage, const tCM_ColorProfileIF& sourceProfile,
                                  const tCM_ColorImageIF& deviceImage, const tCM_ColorProfileIF& targetProfile,
                                  int engineIntent, double temperature, double threshold, bool timeSteps) {
    std::unique_ptr<CS> lab(createProfile(QStringLiteral("Lab")));
    if (!lab)
        return QImage();
    const int width = deviceImage.width();
    const int height = deviceImage.height();
    if (sourceImage.width() != width || sourceImage.height() != height)
        return QImage();
    std::unique_ptr<tCM_ColorImageIF> sourceLab(
        tCM_ColorImageIF::createColorImage(width, height, CS::cs_Lab, 16, 3, 0, false));
    std::unique_ptr<tCM_ColorImageIF> targetLab(
        tCM_ColorImageIF::createColorImage(width, height, CS::cs_Lab, 16, 3, 0, false));
    if (!sourceLab || !targetLab)
        return QImage();
    static const double cameraNeutral[3] = {1.0, 1.0, 1.0};
    QElapsedTimer timer;
    timer.start();
    if (!matchImageInBands(sourceImage, *sourceLab, sourceProfile, *lab, engineIntent, temperature, false,
                           cameraNeutral))
        return QImage();
    if (timeSteps) {
        qDebug() << "Elapsed:" << timer.elapsed() << "ms";
        timer.restart();
    }
    if (!matchImageInBands(deviceImage, *targetLab, targetProfile, *lab, engineIntent, 0.0, false, nullptr))
        return QImage();
    if (timeSteps)
        qDebug() << "Elapsed:" << timer.elapsed() << "ms";
    return createGamutWarningMap(*sourceLab, *targetLab, deviceImage, threshold);
}

QImage ColorServices::deviceGamutMap(const tCM_ColorImageIF& sourceImage, const tCM_ColorProfileIF& sourceProfile,
                                     const tCM_ColorImageIF& deviceImage, const tCM_ColorProfileIF& targetProfile) {
    const int width = deviceImage.width();
    const int height = deviceImage.height();
    std::unique_ptr<CS> lab(createProfile(QStringLiteral("Lab")));
    std::unique_ptr<tCM_GamutCheckIF> check(tCM_GamutCheckIF::createGamutCheck(targetProfile, cDeviceGamutTolerance));
    std::unique_ptr<tCM_ColorImageIF> sourceLab(
        tCM_ColorImageIF::createColorImage(width, height, CS::cs_Lab, 16, 3, 0, false));
    QImage map(width, height, QImage::Format_MonoLSB);
    if (!lab || !check || !sourceLab || map.isNull() || sourceImage.width() != width || sourceImage.height() != height)
        return QImage();
    static const double cameraNeutral[3] = {1.0, 1.0, 1.0};
    if (!ParallelBands::run(check->tableParts(), 1, [&](int first, int n) { return check->fillTable(first, n); }) ||
        !matchImageInBands(sourceImage, *sourceLab, sourceProfile, *lab, tCM_ColorWorldIF::ri_RelativeColorimetric,
                           sourceProfile.isDCP() ? 5000.0 : 0.0, false, cameraNeutral))
        return QImage();
    map.fill(0);
    uchar* bits = map.bits();
    const qsizetype line = map.bytesPerLine();
    const bool done = ParallelBands::runRows(width, height, [&](int firstRow, int rows) {
        std::unique_ptr<tCM_ColorImageIF> band = ParallelBands::band(*sourceLab, firstRow, rows);
        std::unique_ptr<tCM_ColorImageIF> outside(
            tCM_ColorImageIF::createColorImage(width, rows, CS::cs_GRAY, 8, 1, 0, false));
        if (!band || !outside || !check->checkImage(*band, *outside))
            return false;
        for (int y = 0; y < rows; ++y) {
            const auto* marks = static_cast<const unsigned char*>(outside->data(y));
            uchar* mapLine = bits + (firstRow + y) * line;
            for (int x = 0; x < width; ++x)
                if (marks[x])
                    mapLine[x >> 3] |= uchar(1u << (x & 7));
        }
        return true;
    });
    return done ? map : QImage();
}

QImage ColorServices::createGamutWarningMap(const tCM_ColorImageIF& sourceLab, const tCM_ColorImageIF& targetLab,
                                            const tCM_ColorImageIF& deviceImage, double threshold) {
    QElapsedTimer timer;
    timer.start();
    const auto refuse = [&timer] {
        qDebug() << "Elapsed:" << timer.elapsed() << "ms";
        return QImage();
    };
    const int width = deviceImage.width();
    const int height = deviceImage.height();
    QImage map(width, height, QImage::Format_MonoLSB);
    const auto isLab16 = [](const tCM_ColorImageIF& image) {
        return image.colorSpace() == CS::cs_Lab && image.bitsPerChannel() == 16 && image.channels() == 3;
    };
    if (map.isNull() || sourceLab.width() != width || targetLab.width() != width || sourceLab.height() != height ||
        targetLab.height() != height || !isLab16(sourceLab) || !isLab16(targetLab) ||
        sourceLab.columnOffset() != targetLab.columnOffset() || sourceLab.channelOffset() != targetLab.channelOffset())
        return refuse();
    map.fill(0);
    const CS::eColorSpace space = deviceImage.colorSpace();
    if (space != CS::cs_RGB && space != CS::cs_CMYK)
        return refuse();
    const int bits = deviceImage.bitsPerChannel();
    if (bits != 8 && bits != 16)
        return refuse();
    // Rows of the map are whole bytes apart, so bands write disjoint bytes.
    uchar* mapBits = map.bits();
    const qsizetype mapLine = map.bytesPerLine();
    const bool done = ParallelBands::runRows(width, height, [&](int firstRow, int rows) {
        for (int y = firstRow; y < firstRow + rows; ++y) {
            uchar* line = mapBits + y * mapLine;
            for (int x = 0; x < width; ++x)
                if (atGamutEdge(deviceImage, x, y) && movedBeyond(sourceLab, x, y, targetLab, x, y, threshold))
                    line[x >> 3] |= uchar(1u << (x & 7));
        }
        return true;
    });
    qDebug() << "Elapsed:" << timer.elapsed() << "ms";
    return done ? map : QImage();
}

bool ColorServices::colorMatch(QImage& image, QImage* simulatedOut, QString source, QString target, QString intent,
                               bool viaAdobeRgb, bool toDisplay, long displayNumber, bool gamutWarning,
                               const unsigned int& warningColor, Colorimetry::LabColor* sourceLab,
                               Colorimetry::LabColor* targetLab, Colorimetry::xyYColor* sourceXyY,
                               Colorimetry::xyYColor* targetXyY) {
    using V2 = ColorServicesV2;
    using Image = std::unique_ptr<tCM_ColorImageIF>;
    using Profile = std::unique_ptr<CS>;
    constexpr double cCameraTemperature = 5000.0;
    constexpr RenderingIntent cRelative = RenderingIntent::RelativeColorimetric;
    if (source.isEmpty()) {
        if (target.isEmpty())
            return true;
        source = target;
        intent = QStringLiteral("Relative Colorimetric");
        viaAdobeRgb = false;
    }
    // Every failure below leaves a null image: the unconverted pixels must never pass for a conversion.
    const auto fail = [&image] {
        image = QImage();
        return false;
    };
    Profile sourceProfile(createProfile(source));
    Profile targetProfile(target.isEmpty() ? nullptr : createProfile(target));
    if (!sourceProfile || (!target.isEmpty() && !targetProfile))
        return fail();
    const RenderingIntent targetIntent = intentOfEngine(getRenderingIntentFromString(intent));
    Profile adobeProfile;
    if (viaAdobeRgb && sourceProfile->description() != QLatin1String("Adobe RGB (1998)"))
        adobeProfile.reset(createProfile(QStringLiteral("Adobe RGB (1998)")));
    Profile displayProfile(toDisplay ? displayProfileFor(displayNumber) : nullptr);
    if (toDisplay && !displayProfile)
        return fail();
    Profile xyzProfile;
    if (sourceLab || targetLab || sourceXyY || targetXyY)
        xyzProfile.reset(createProfile(QStringLiteral("XYZ")));

    const QImage input = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    Image sourceImage(V2::createSourceImage(input, *sourceProfile));
    QImage converted(input.width(), input.height(), QImage::Format_RGB32);
    if (converted.isNull() || !sourceImage)
        return fail();
    converted.fill(Qt::black);

    // The source chromaticity is read only together with its L*a*b*.
    if (sourceLab && xyzProfile)
        V2::getLabAndXyyFromImage(sourceImage.get(), *sourceProfile, sourceLab, sourceXyY, *xyzProfile,
                                  sourceProfile->isDCP(), true, cRelative, cCameraTemperature);

    V2::ProofSteps steps;
    if (!V2::runProofSteps(steps, *sourceImage, *sourceProfile, adobeProfile.get(), targetProfile.get(), targetIntent,
                           xyzProfile.get(), simulatedOut, targetLab, targetXyY))
        return fail();
    const tCM_ColorImageIF* current = steps.current;
    Image shown;
    if (displayProfile) {
        // Without an Adobe RGB or target step, the display step is the first and takes the camera's part.
        shown.reset(V2::runSingleTransform(current, *steps.currentProfile, *displayProfile, cRelative, true,
                                           !steps.adobeStep && !targetProfile, steps.camera, cCameraTemperature));
        if (!shown)
            return fail();
        current = shown.get();
    }
    Image result(tCM_ColorImageIF::createColorImage(converted, CS::cs_RGB));
    if (!result || !result->copyFrom_fillChannels(*current))
        return fail();
    result.reset();
    if (targetProfile && gamutWarning)
        applyGamutWarningMap(createGamutWarningMap(*sourceImage, *sourceProfile, *steps.simulated, *targetProfile),
                             converted, warningColor);
    sourceImage.reset();
    image = converted;
    return true;
}

void ColorServices::applyGamutWarningMap(const QImage& map, QImage& image, const unsigned int& color) {
    if (map.isNull() || map.size() != image.size() || map.format() != QImage::Format_MonoLSB || image.depth() != 32)
        return;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* bits = map.constScanLine(y);
        QRgb* line = nullptr;
        for (int x = 0; x < width; ++x) {
            if (!(bits[x >> 3] & (1u << (x & 7))))
                continue;
            if (!line)
                line = reinterpret_cast<QRgb*>(image.scanLine(y));
            line[x] = color;
        }
    }
}

void ColorServices::readGamut(const QString& name, QPointF& red, QPointF& green, QPointF& blue, const QString& intent,
                              bool isPrinter) {
    Q_UNUSED(intent);
    Q_UNUSED(isPrinter);
    std::unique_ptr<CS> profile(createProfile(name));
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
    return description.isEmpty() ? QFileInfo(name).completeBaseName() : description;
}
