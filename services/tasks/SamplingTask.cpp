#include "SamplingTask.h"

#include "ColorServicesWrapper.h"
#include "Global.h"

SamplingTask::SamplingTask(const SamplingRequest& request)
    : request(request) {
    setAutoDelete(true);
}

bool SamplingTask::blockMean(const QImage& image, int x, int y, QRgb& mean) {
    long long red = 0, green = 0, blue = 0, count = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            if (!image.valid(x + dx, y + dy))
                continue;
            const QRgb pixel = image.pixel(x + dx, y + dy);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    if (count == 0)
        return false;
    mean = qRgb(int(red / count), int(green / count), int(blue / count));
    return true;
}

void SamplingTask::run() {
    SamplingResult result;
    result.requestId = request.requestId;
    QRgb mean = 0;
    ColorServicesWrapper* colors = Global::shared()->colorServicesWrapper;
    if (colors && blockMean(request.image, request.x, request.y, mean)) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.setPixel(0, 0, mean);
        // A conversion that fails leaves at zero what it could not compute.
        colors->colorMatch(pixel, nullptr, request.sourceProfile, request.targetProfile, request.intent, false, true,
                           request.display, false, 0u, &result.sourceLab, &result.targetLab, &result.sourceXyY,
                           &result.targetXyY);
    }
    emit resultReady(result);
}
