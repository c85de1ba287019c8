#include "ThumbnailTask.h"

#include "AssetDatabaseService.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "ThumbnailColour.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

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
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (buffer.open(QIODevice::WriteOnly) && thumbnail.save(&buffer, AssetDatabaseService::CACHE_FORMAT, jpegQuality))
        MiscServices::writeFileAtomically(cachePath, encoded);
    emit resultReady(assetData.id, thumbnail);
}
