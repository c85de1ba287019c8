#include "CmykJpegReader.h"

#include "JpegDecoder.h"

#include <utility>

namespace {

int denominatorFor(const QSize& size, const QSize& box) {
    if (box.isEmpty() || size.isEmpty())
        return 1;
    const QSize fit = size.scaled(box, Qt::KeepAspectRatio);
    for (int d : {8, 4, 2}) {
        // libjpeg rounds a scaled side up.
        if ((size.width() + d - 1) / d >= fit.width() && (size.height() + d - 1) / d >= fit.height())
            return d;
    }
    return 1;
}

} // namespace

CmykSamples CmykJpegReader::read(const QString& path, const QSize& box) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader() || decoder.model() != JpegDecoder::Model::Cmyk ||
        !decoder.startCmyk(denominatorFor(QSize(decoder.width(), decoder.height()), box)))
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
