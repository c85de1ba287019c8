#pragma once

#include "AssetData.h"
#include "DecodeBudget.h"
#include "reading/ImageFit.h"

#include <QImage>
#include <QObject>
#include <QRunnable>
#include <QString>

// Reads the cached thumbnail of one asset, or makes it from the image file and caches it. Created on the GUI
// thread, run and deleted by the catalogue's pool; it reports through exactly one of its two signals and makes
// no pixmap (pixmaps belong to the GUI thread).
class ThumbnailTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    explicit ThumbnailTask(const AssetData& assetData);

    void run() override;

    // The box every cached thumbnail is scaled to fit, and the quality it is written with.
    static constexpr int thumbnailWidth = ImageFit::thumbnailWidth;
    static constexpr int thumbnailHeight = ImageFit::thumbnailHeight;
    static constexpr int jpegQuality = 90;

    // The memory the tasks' decodes draw from while they run at once (ImageLimits::thumbnailPoolMemory).
    static DecodeBudget& decodeBudget();

signals:
    void resultReady(QString assetId, QImage thumbnail);
    void loadFailed(QString assetId);
    // Why the load of the asset failed, emitted just before loadFailed.
    void failureExplained(QString assetId, QString reason);

private:
    AssetData assetData;
};
