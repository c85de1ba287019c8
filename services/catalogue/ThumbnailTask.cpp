#include "ThumbnailTask.h"

#include "AssetDatabaseService.h"
#include "ImageLimits.h"
#include "ImageServicesWrapper.h"

#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

ThumbnailTask::ThumbnailTask(const AssetData& assetData)
    : assetData(assetData) {
    setAutoDelete(true);
}

DecodeBudget& ThumbnailTask::decodeBudget() {
    static DecodeBudget budget(ImageLimits::thumbnailPoolMemory);
    return budget;
}

void ThumbnailTask::run() {
    const QString cachePath = AssetDatabaseService::thumbnailCachePath(assetData.id);
    if (QFileInfo::exists(cachePath)) {
        QImageReader reader(cachePath, AssetDatabaseService::CACHE_FORMAT);
        const QImage cached = reader.read();
        if (!cached.isNull()) {
            emit resultReady(assetData.id, cached);
            return;
        }
    }

    QImage thumbnail;
    {
        // The catalogue's decodes share one budget, so that five large files at once hold no more than it.
        const ImageServicesWrapper images;
        const DecodeBudget::Share share = decodeBudget().take(images.thumbnailMemory(assetData.path));
        QString failure;
        const QImage source = images.loadThumbnail(assetData.path, &failure);
        if (source.isNull()) {
            if (!failure.isEmpty())
                qWarning().noquote() << "[AssetDB] No thumbnail of" << assetData.path << "-" << failure;
            emit loadFailed(assetData.id);
            return;
        }
        thumbnail = source.scaled(thumbnailWidth, thumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    // Written whole or not at all: a half-written JPEG would still decode, and be used from then on.
    QSaveFile file(cachePath);
    if (file.open(QIODevice::WriteOnly) && thumbnail.save(&file, AssetDatabaseService::CACHE_FORMAT, jpegQuality))
        file.commit();
    else
        file.cancelWriting();
    emit resultReady(assetData.id, thumbnail);
}
