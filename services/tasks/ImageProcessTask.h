#pragma once

#include "ImageProcessRequest.h"
#include "ImageProcessResult.h"

#include <QObject>
#include <QRunnable>

// Converts one request's image for the original half, the proofed half or both, on a pool thread.
class ImageProcessTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    enum ProcessingMode { Both = 0, OriginalOnly = 1, PreviewOnly = 2 };

    ImageProcessTask(const ImageProcessRequest& request, ProcessingMode mode);
    void run() override;

    // The key under which the proofed image of this request is cached: "<target>_<intent>_<gamut>", e.g.
    // "3_Perceptual_GamutOff" or "3_Perceptual_GamutOn_#ff0000". The source profile and the display change the
    // pixels too: unless the request has neither (no input profile, no display profile), the key starts with the
    // MD5 of both, so a cached proof is never shown for another source profile or display.
    static QString cacheKey(const ImageProcessRequest& request);

signals:
    void originalReady(const ImageProcessResult& result);
    void previewReady(const ImageProcessResult& result);
    // The conversion of that request failed; nothing of it can be shown.
    void processFailed(const QString& sourcePath, qint64 requestId);

private:
    ImageProcessRequest request;
    ProcessingMode mode;
};
