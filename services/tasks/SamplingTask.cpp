#include "SamplingTask.h"

#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ProfileService.h"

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
        // A picture without a profile is measured as sRGB, as both halves show it (the conversion leaves such a
        // picture alone when it is neither proofed nor shown).
        ProfileData source = request.sourceProfile;
        const ProfileService* catalogue = Global::shared()->profileService;
        if (source.builtInProfile == BuiltInProfile::None && catalogue)
            source = catalogue->getProfileByName(QStringLiteral("sRGB"));
        // The converted pixel is not kept, and the values come from the steps to the target alone, so it is not
        // taken on to the display: that last step costs more than the rest (a press profile's road to the display
        // most), and samples that take longer than the drag's throttle finish out of order and are dropped as stale.
        // A conversion that fails leaves at zero what it could not compute.
        colors->colorMatch(pixel, nullptr, source, request.targetProfile, request.intent, false, false, request.display,
                           false, 0u, &result.sourceLab, &result.targetLab, &result.sourceXyY, &result.targetXyY);
    }
    emit resultReady(result);
}
