#pragma once

#include "ImageProcessRequest.h"
#include "ImageProcessResult.h"

#include <QObject>

class QThreadPool;

// The processing queue of the split view: each request becomes an ImageProcessTask on the processor's own pool.
// Nothing is merged or cancelled; results arrive in the order the tasks finish, and the receiver drops those of a
// request that is no longer its latest. Destroying the processor drops the queued tasks and waits for the running
// ones, for a bounded time (Global::retireWorkerPool).
class ImageProcessor : public QObject {
    Q_OBJECT
public:
    explicit ImageProcessor(QObject* parent = nullptr);
    ~ImageProcessor() override;

    QThreadPool* threadPool() const { return pool; }

signals:
    void originalReady(const ImageProcessResult& result);
    void previewReady(const ImageProcessResult& result);
    // A conversion failed: the request's number tells the receiver whether it is still the one it waits for.
    void imageProcessFailed(const QString& sourcePath, qint64 requestId);

public slots:
    void requestOriginalProcessing(const ImageProcessRequest& request);
    void requestPreviewProcessing(const ImageProcessRequest& request);
    void requestProcessing(const ImageProcessRequest& request);

private:
    void start(const ImageProcessRequest& request, int mode);

    QThreadPool* pool = nullptr;
};
