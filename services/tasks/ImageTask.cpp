#include "ImageTask.h"

#include "AppConfig.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "SettingsService.h"
#include "cmyk/CmykInks.h"
#include "reading/ImageFit.h"
#include "reading/ImageReadFailure.h"

#include <utility>

ImageTask::ImageTask(const QString& filePath)
    : filePath(filePath) {
    setAutoDelete(true);
}

double ImageTask::scaleFactor(int previewResolution) {
    switch (PreviewResolution(previewResolution)) {
    case PreviewResolution::ThreeQuarters:
        return 0.75;
    case PreviewResolution::Half:
        return 0.5;
    case PreviewResolution::Quarter:
        return 0.25;
    default:
        return 1.0;
    }
}

QSize ImageTask::scaledSize(const QSize& size, double factor) {
    return ImageFit::byFactor(size, factor);
}

void ImageTask::run() {
    ImageData data;
    data.filePath = filePath;
    bool isRaw = false;
    const Global* global = Global::shared();
    const int resolution =
        global->settingsService ? int(global->settingsService->previewImageResolution()) : int(PreviewResolution::Full);
    // The services scale the picture by the preview resolution as they read it, decoding it smaller where the
    // decoder can, so that a JPEG shown at half its size is never decoded whole.
    QImage image;
    QString failure;
    if (global->imageServicesWrapper)
        image =
            global->imageServicesWrapper->loadImage(filePath, isRaw, data.profile, &failure, scaleFactor(resolution));
    if (image.isNull()) {
        emit loadFailed(filePath,
                        ImageReadFailure::withReason(AppConfig::shared()->strings.exportProcess.couldNotLoad, failure));
        return;
    }
    data.isRaw = isRaw;
    // In place where Qt can (every 32-bit format the readers give): no second copy of the picture. A CMYK
    // photograph's inks are no RGB: they go as they came.
    if (!CmykInks::carriedBy(data.profile))
        image.convertTo(QImage::Format_RGB32);
    data.image = std::move(image);
    if (data.image.isNull()) {
        // Out of memory for the scaled copy: a failure, never an empty success.
        emit loadFailed(filePath, AppConfig::shared()->strings.exportProcess.couldNotLoad);
        return;
    }
    data.status = 2;
    emit resultReady(data);
}
