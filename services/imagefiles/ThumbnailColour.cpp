#include "ThumbnailColour.h"

#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "GrayImageConversion.h"
#include "IccFile.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QColorSpace>

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;

QImage asStored(const QImage& image) {
    QImage kept = image;
    kept.setColorSpace(QColorSpace());
    return kept;
}

} // namespace

QImage ThumbnailColour::inSrgb(const QImage& image, const QByteArray& icc) {
    const bool gray = IccFile::dataColorSpace(icc) == "GRAY";
    if (image.isNull() || (!gray && !IccFile::describesRgb(icc)))
        return asStored(image);
    const std::unique_ptr<CS> from(CS::createProfile(icc));
    const std::unique_ptr<CS> srgb(CS::createSRGBProfile());
    if (!from || !srgb || from->dataColorSpace() != (gray ? CS::cs_GRAY : CS::cs_RGB))
        return asStored(image);
    if (gray) {
        const QImage rendered = GrayImageConversion::convert(image, *from, *srgb);
        return rendered.isNull() ? asStored(image) : rendered;
    }
    const QImage input = image.convertToFormat(QImage::Format_RGB32);
    QImage result(input.size(), QImage::Format_RGB32);
    if (input.isNull() || result.isNull())
        return asStored(image);
    // Only red, green and blue are written: the fourth byte must already read as opaque.
    result.fill(Qt::black);
    const Image source(ColorServicesV2::createSourceImage(input, *from));
    const Image target(tCM_ColorImageIF::createColorImage(result, CS::cs_RGB));
    // The original half's step to the display: relative colorimetric, to a D50 media white.
    if (!source || !target ||
        !ColorServices::matchImageInBands(*source, *target, *from, *srgb, tCM_ColorWorldIF::ri_RelativeColorimetric,
                                          0.0, true, nullptr))
        return asStored(image);
    return result;
}
