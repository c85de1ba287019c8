#include "JpegImageReader.h"

#include "JpegDecoder.h"
#include "reading/ImageFit.h"
#include "reading/ImageOrientation.h"
#include "reading/ImageReadFailure.h"

#include <QColorSpace>

#include <functional>

namespace {

using Denominator = int (*)(const QSize& stored, const QSize& fit);

// The file decoded at the size fitOf gives for the stored size (a quarter turn of the orientation swaps the sides of
// either alike, as both rules below scale each side on its own), at the reduction `denominator` chooses.
QImage readFitted(const QString& path, const std::function<QSize(const QSize& stored)>& fitOf,
                  Denominator denominator) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader())
        return {};
    const JpegDecoder::Model model = decoder.model();
    if (model != JpegDecoder::Model::Gray && model != JpegDecoder::Model::Rgb)
        return {};
    const QSize stored(decoder.width(), decoder.height());
    const QSize fit = stored.isEmpty() ? stored : fitOf(stored);
    const QByteArray icc = decoder.iccProfile();
    if (!decoder.start(denominator(stored, fit)))
        return {};
    QImage image(decoder.outputWidth(), decoder.outputHeight(),
                 model == JpegDecoder::Model::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        ImageReadFailure::note(ImageReadFailure::needsTooMuchMemory());
        return {};
    }
    for (int y = 0; y < image.height(); ++y) {
        if (!decoder.readRow(image.scanLine(y)))
            return {};
    }
    if (image.size() != fit)
        image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!icc.isEmpty()) {
        const QColorSpace colorSpace = QColorSpace::fromIccProfile(icc);
        if (colorSpace.isValid())
            image.setColorSpace(colorSpace);
    }
    return ImageOrientation::applied(image, ImageOrientation::of(path));
}

} // namespace

QImage JpegImageReader::read(const QString& path, const QSize& box) {
    return readFitted(
        path, [&box](const QSize& stored) { return box.isEmpty() ? stored : ImageFit::within(stored, box); },
        &JpegDecoder::denominatorFor);
}

QImage JpegImageReader::readAtScale(const QString& path, double factor) {
    return readFitted(
        path, [factor](const QSize& stored) { return factor >= 1.0 ? stored : ImageFit::byFactor(stored, factor); },
        &JpegDecoder::exactDenominatorFor);
}
