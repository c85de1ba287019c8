#include "CmykJpegReader.h"

#include "CmykInks.h"
#include "jpeg/JpegDecoder.h"
#include "reading/ImageFit.h"
#include "reading/ImageOrientation.h"
#include "reading/ImageReadFailure.h"

#include <utility>
#include <vector>

namespace {

// Samples of a file with the Adobe marker are stored inverted.
void invert(unsigned char* samples, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = static_cast<unsigned char>(255 - samples[i]);
}

} // namespace

CmykSamples CmykJpegReader::read(const QString& path, const QSize& box) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader() || decoder.model() != JpegDecoder::Model::Cmyk)
        return {};
    const QSize size(decoder.width(), decoder.height());
    if (!decoder.start(
            JpegDecoder::denominatorFor(size, box.isEmpty() ? QSize() : size.scaled(box, Qt::KeepAspectRatio))))
        return {};
    CmykSamples samples;
    if (!samples.allocate(decoder.outputWidth(), decoder.outputHeight(), 8))
        return {};
    for (int y = 0; y < samples.height; ++y) {
        samples.growTo(y + 1);
        if (!decoder.readRow(samples.bytes.data() + qsizetype(y) * samples.rowBytes()))
            return {};
    }
    if (decoder.hasAdobeMarker())
        invert(samples.bytes.data(), qsizetype(samples.bytes.size()));
    return samples;
}

QImage CmykJpegReader::readInks(const QString& path, double scale) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader() || decoder.model() != JpegDecoder::Model::Cmyk)
        return {};
    const QSize stored(decoder.width(), decoder.height());
    const QSize fit = scale >= 1.0 || stored.isEmpty() ? stored : ImageFit::byFactor(stored, scale);
    if (!decoder.start(JpegDecoder::exactDenominatorFor(stored, fit)))
        return {};
    const QSize decoded(decoder.outputWidth(), decoder.outputHeight());
    const QImageIOHandler::Transformations turn = ImageOrientation::of(path);
    // Put in place as decoded when nothing is left to scale.
    const bool placed = turn != QImageIOHandler::TransformationNone && decoded == fit;
    const bool quarter = turn.testFlag(QImageIOHandler::TransformationRotate90);
    QImage inks = placed && quarter ? CmykInks::create(decoded.height(), decoded.width())
                                    : CmykInks::create(decoded.width(), decoded.height());
    if (inks.isNull()) {
        ImageReadFailure::note(ImageReadFailure::needsTooMuchMemory());
        return {};
    }
    const bool inverted = decoder.hasAdobeMarker();
    std::vector<quint32> line(placed ? size_t(decoded.width()) : 0);
    quint32* pixels = reinterpret_cast<quint32*>(inks.bits());
    for (int y = 0; y < decoded.height(); ++y) {
        unsigned char* row = placed ? reinterpret_cast<unsigned char*>(line.data()) : inks.scanLine(y);
        if (!decoder.readRow(row))
            return {};
        if (inverted)
            invert(row, qsizetype(decoded.width()) * 4);
        if (placed)
            ImageOrientation::placeRow(line.data(), decoded.width(), decoded.height(), y, turn, pixels,
                                       inks.bytesPerLine() / 4);
    }
    if (placed)
        return inks;
    // The inks' layout scales its four channels alike (CmykInks).
    if (decoded != fit)
        inks = inks.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return ImageOrientation::applied(inks, turn);
}
