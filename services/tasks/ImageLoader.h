#pragma once

#include "ImageData.h"

#include <QObject>
#include <QString>

class QThreadPool;

// The loading queue of the split view: every requested path becomes an ImageTask on the loader's own pool; every
// request runs to its end and the receiver drops results for paths it no longer shows. Destroying the loader drops
// the queued tasks and waits for the running ones, for a bounded time (Global::retireWorkerPool).
class ImageLoader : public QObject {
    Q_OBJECT
public:
    explicit ImageLoader(QObject* parent = nullptr);
    ~ImageLoader() override;

    QThreadPool* threadPool() const { return pool; }

signals:
    void imageReady(ImageData data);
    void imageLoadFailed(QString filePath, QString error);

public slots:
    void requestImage(const QString& filePath);

private:
    QThreadPool* pool = nullptr;
};
