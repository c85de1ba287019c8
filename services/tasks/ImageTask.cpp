#include "ImageTask.h"

#include "AppConfig.h"
#include "Global.h"
#include "ImageReadFailure.h"
#include "ImageServicesWrapper.h"
#include "SettingsService.h"

#include <algorithm>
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
    // Truncated in single precision, as the preview sizes have always been; a side that would vanish keeps one
    // pixel, so a tiny image still loads as an image.
    const int width = std::max(1, int(float(size.width()) * float(factor)));
    const int height = std::max(1, int(float(size.height()) * float(factor)));
    return QSize(width, height);
}

void ImageTask::run() {
    ImageData data;
    data.filePath = filePath;
    bool isRaw = false;
    const Global* global = Global::shared();
    QImage image;
    QString failure;
    if (global->imageServicesWrapper)
        image = global->imageServicesWrapper->loadImage(filePath, isRaw, data.profile, &failure);
    if (image.isNull()) {
        emit loadFailed(filePath,
                        ImageReadFailure::withReason(AppConfig::shared()->strings.exportProcess.couldNotLoad, failure));
        return;
    }
    data.isRaw = isRaw;
    const int resolution =
        global->settingsService ? int(global->settingsService->previewImageResolution()) : int(PreviewResolution::Full);
    const double factor = scaleFactor(resolution);
    if (factor != 1.0)
        image = image.scaled(scaledSize(image.size(), factor), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // In place where Qt can (every 32-bit format the readers give): no second copy of the picture.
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
