#include "ThumbnailTask.h"

#include "AssetDatabaseService.h"
#include "ImageServicesWrapper.h"
#include "ThumbnailColour.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

ThumbnailTask::ThumbnailTask(const AssetData& assetData)
    : assetData(assetData) {
    setAutoDelete(true);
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

    QByteArray profile;
    const QImage source = ImageServicesWrapper().loadThumbnail(assetData.path, &profile);
    if (source.isNull()) {
        emit loadFailed(assetData.id);
        return;
    }
    // Fitted first, then rendered in sRGB: the strip shows it as the original half shows the photograph on an sRGB
    // display, and the cached file needs no profile.
    const QImage thumbnail = ThumbnailColour::inSrgb(
        source.scaled(thumbnailWidth, thumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation), profile);

    // Written whole or not at all: a half-written JPEG would still decode, and be used from then on.
    QSaveFile file(cachePath);
    if (file.open(QIODevice::WriteOnly) && thumbnail.save(&file, AssetDatabaseService::CACHE_FORMAT, jpegQuality))
        file.commit();
    else
        file.cancelWriting();
    emit resultReady(assetData.id, thumbnail);
}
