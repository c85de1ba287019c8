#include "ImageLoader.h"

#include "Global.h"
#include "ImageTask.h"

#include <QThread>
#include <QThreadPool>

ImageLoader::ImageLoader(QObject* parent)
    : QObject(parent)
    , pool(new QThreadPool(this)) {
    pool->setMaxThreadCount(QThread::idealThreadCount() / 2 + 1);
    Global::shared()->registerWorkerPool(pool);
}

ImageLoader::~ImageLoader() {
    // Queued tasks never start; a running one that does not end soon is left to the registry, so that closing the
    // window is never held for good.
    Global::shared()->retireWorkerPool(pool);
}

void ImageLoader::requestImage(const QString& filePath) {
    auto* task = new ImageTask(filePath);
    connect(task, &ImageTask::resultReady, this, &ImageLoader::imageReady);
    connect(task, &ImageTask::loadFailed, this, &ImageLoader::imageLoadFailed);
    pool->start(task, 0);
}
