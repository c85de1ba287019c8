#include "ImageProcessor.h"

#include "Global.h"
#include "ImageProcessTask.h"

#include <QThread>
#include <QThreadPool>

ImageProcessor::ImageProcessor(QObject* parent)
    : QObject(parent)
    , pool(new QThreadPool(this)) {
    pool->setMaxThreadCount(QThread::idealThreadCount());
    Global::shared()->registerWorkerPool(pool);
}

ImageProcessor::~ImageProcessor() {
    // Queued tasks never start; a running one that does not end soon is left to the registry, so that closing the
    // window is never held for good.
    Global::shared()->retireWorkerPool(pool);
}

void ImageProcessor::requestOriginalProcessing(const ImageProcessRequest& request) {
    start(request, ImageProcessTask::OriginalOnly);
}

void ImageProcessor::requestPreviewProcessing(const ImageProcessRequest& request) {
    start(request, ImageProcessTask::PreviewOnly);
}

void ImageProcessor::requestProcessing(const ImageProcessRequest& request) {
    start(request, ImageProcessTask::Both);
}

void ImageProcessor::start(const ImageProcessRequest& request, int mode) {
    auto* task = new ImageProcessTask(request, ImageProcessTask::ProcessingMode(mode));
    if (mode != ImageProcessTask::PreviewOnly)
        connect(task, &ImageProcessTask::originalReady, this, &ImageProcessor::originalReady);
    if (mode != ImageProcessTask::OriginalOnly)
        connect(task, &ImageProcessTask::previewReady, this, &ImageProcessor::previewReady);
    connect(task, &ImageProcessTask::processFailed, this, &ImageProcessor::imageProcessFailed);
    pool->start(task, 0);
}
