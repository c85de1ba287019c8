#include "CmykImageReader.h"

#include "CmykJpegReader.h"
#include "CmykTiffReader.h"
#include "ColorRoadBands.h"
#include "ColorRoadPlan.h"
#include "IccFile.h"
#include "ImageOrientation.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QDebug>

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;

// The profile the samples are in: the embedded one, or the standard one for a file without.
std::unique_ptr<CS> cmykProfile(const QString& path, const QByteArray& embedded) {
    QByteArray icc = embedded;
    if (ImageFileColour::fit(icc, ImageFileColour::Pixels::Cmyk) == ImageFileColour::Fit::NoProfile) {
        icc = IccFile::read(CmykImageReader::systemProfilePath());
        if (icc.isEmpty()) {
            qWarning() << "No CMYK profile to read" << path << "through: the standard profile"
                       << CmykImageReader::systemProfilePath() << "cannot be read";
            return {};
        }
    }
    if (ImageFileColour::fit(icc, ImageFileColour::Pixels::Cmyk) != ImageFileColour::Fit::Fits)
        return {};
    std::unique_ptr<CS> profile(CS::createProfile(icc));
    if (!profile || profile->dataColorSpace() != CS::cs_CMYK)
        return {};
    return profile;
}

QImage converted(const CmykSamples& samples, const CS& from, const CS& into) {
    QImage image(samples.width, samples.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Only red, green and blue are written: the fourth byte of every pixel must already read as opaque.
    image.fill(Qt::black);
    const int b = samples.bytesPerSample();
    std::unique_ptr<tCM_ColorImageIF> source(tCM_ColorImageIF::createColorImage(
        const_cast<unsigned char*>(samples.bytes.data()), samples.width, samples.height, CS::cs_CMYK, samples.bits, 4,
        samples.rowBytes(), 4LL * b, b));
    std::unique_ptr<tCM_ColorImageIF> target(tCM_ColorImageIF::createColorImage(image, CS::cs_RGB));
    if (!source || !target || !ColorRoadBands::run(ColorRoadPlan::reading(from, into), *source, *target))
        return {};
    return image;
}

} // namespace

QString CmykImageReader::systemProfilePath() {
    return QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
}

QImage CmykImageReader::read(const QString& path, const ImageFileColour& colour, const tCM_ColorProfileIF& into,
                             const QSize& box) {
    if (colour.pixels != ImageFileColour::Pixels::Cmyk || into.dataColorSpace() != CS::cs_RGB)
        return {};
    const std::unique_ptr<CS> profile = cmykProfile(path, colour.icc);
    if (!profile)
        return {};
    CmykSamples samples;
    if (colour.format == ImageFileColour::Format::Tiff)
        samples = CmykTiffReader::read(path);
    else if (colour.format == ImageFileColour::Format::Jpeg)
        samples = CmykJpegReader::read(path, box);
    if (!samples.isValid())
        return {};
    const QImage image = converted(samples, *profile, into);
    samples = CmykSamples();
    if (image.isNull())
        return {};
    return ImageOrientation::applied(image, ImageOrientation::of(path));
}
