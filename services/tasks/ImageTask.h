#pragma once

#include "ImageData.h"

#include <QObject>
#include <QRunnable>
#include <QString>

// Reads one image file with its profile on a pool thread and scales it by the settings' preview resolution.
// Emits exactly one of its two signals.
class ImageTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit ImageTask(const QString& filePath);
    void run() override;

    // The factor of a preview resolution: 1 for full size and for values outside the four resolutions.
    static double scaleFactor(int previewResolution);
    // The preview size of an image of that size: each side times the factor, truncated, but at least one pixel.
    static QSize scaledSize(const QSize& size, double factor);

signals:
    void resultReady(ImageData data);
    void loadFailed(QString filePath, QString error);

private:
    QString filePath;
};
