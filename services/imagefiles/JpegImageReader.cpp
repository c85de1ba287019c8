#include "JpegImageReader.h"

#include "ImageFit.h"
#include "ImageOrientation.h"
#include "ImageReadFailure.h"
#include "JpegDecoder.h"

#include <QColorSpace>

QImage JpegImageReader::read(const QString& path, const QSize& box) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader())
        return {};
    const JpegDecoder::Model model = decoder.model();
    if (model != JpegDecoder::Model::Gray && model != JpegDecoder::Model::Rgb)
        return {};
    const QSize stored(decoder.width(), decoder.height());
    const QSize fit = box.isEmpty() || stored.isEmpty() ? stored : ImageFit::within(stored, box);
    const QByteArray icc = decoder.iccProfile();
    if (!decoder.start(JpegDecoder::denominatorFor(stored, fit)))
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
