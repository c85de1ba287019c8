#include "SamplingTask.h"

#include "ColorServicesWrapper.h"
#include "Global.h"

SamplingTask::SamplingTask(const SamplingRequest& request)
    : request(request) {
    setAutoDelete(true);
}

bool SamplingTask::blockMean(const QImage& image, int x, int y, QRgb& mean) {
    // Byte by byte, so that whatever the four bytes hold (red, green, blue and an opaque alpha; a CMYK photograph's
    // inks) each is averaged on its own.
    const QImage pixels = image.depth() == 32 ? image : image.convertToFormat(QImage::Format_RGB32);
    long long sums[4] = {0, 0, 0, 0};
    long long count = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            if (!pixels.valid(x + dx, y + dy))
                continue;
            const quint32 value = reinterpret_cast<const quint32*>(pixels.constScanLine(y + dy))[x + dx];
            for (int b = 0; b < 4; ++b)
                sums[b] += (value >> (8 * b)) & 0xFF;
            ++count;
        }
    if (count == 0)
        return false;
    mean = 0;
    for (int b = 0; b < 4; ++b)
        mean |= QRgb(sums[b] / count) << (8 * b);
    return true;
}

void SamplingTask::run() {
    SamplingResult result;
    result.requestId = request.requestId;
    QRgb mean = 0;
    ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper;
    if (colors && blockMean(request.image, request.x, request.y, mean)) {
        // The mean as a pixel of the image's own kind, read as its profile reads the image.
        QImage pixel(1, 1, request.image.depth() == 32 ? request.image.format() : QImage::Format_RGB32);
        *reinterpret_cast<quint32*>(pixel.bits()) = mean;
        // A conversion that fails leaves at zero what it could not compute.
        colors->colorMatch(pixel, nullptr, request.sourceProfile, request.targetProfile, request.intent, false, true,
                           request.display, false, 0u, &result.sourceLab, &result.targetLab, &result.sourceXyY,
                           &result.targetXyY);
    }
    emit resultReady(result);
}
