#include "GrayImageConversion.h"

#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;

// A one-channel image of 8 or 16 bits (Grayscale8, Grayscale16) in place.
Image grayView(const QImage& image, int bits) {
    const int bytes = bits / 8;
    return Image(tCM_ColorImageIF::createColorImage(const_cast<uchar*>(image.constBits()), image.width(),
                                                    image.height(), CS::cs_GRAY, bits, 1, image.bytesPerLine(), bytes,
                                                    bytes));
}

} // namespace

QImage GrayImageConversion::convert(const QImage& image, const tCM_ColorProfileIF& from,
                                    const tCM_ColorProfileIF& into) {
    if (image.isNull() || from.dataColorSpace() != CS::cs_GRAY)
        return {};
    const bool deep = image.format() == QImage::Format_Grayscale16;
    const QImage input = deep ? image : image.convertToFormat(QImage::Format_RGB32);
    Image source(deep ? grayView(input, 16) : Image(ColorServicesV2::createSourceImage(input, from)));

    const bool toGray = into.dataColorSpace() == CS::cs_GRAY;
    if (!toGray && into.dataColorSpace() != CS::cs_RGB)
        return {};
    QImage result(input.size(), toGray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (result.isNull() || !source)
        return {};
    // An RGB32 result is written in red, green and blue only: its fourth byte must already read as opaque.
    result.fill(Qt::black);
    Image target(toGray ? grayView(result, 8) : Image(tCM_ColorImageIF::createColorImage(result, CS::cs_RGB)));
    if (!target || !ColorServices::matchImageInBands(*source, *target, from, into,
                                                     tCM_ColorWorldIF::ri_RelativeColorimetric, 0.0, true, nullptr))
        return {};
    return result;
}
