#include "CmykJpegReader.h"

#include "jpeg/JpegDecoder.h"

#include <utility>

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
    if (decoder.hasAdobeMarker()) {
        for (unsigned char& v : samples.bytes)
            v = static_cast<unsigned char>(255 - v);
    }
    return samples;
}
