#include "ThumbnailTask.h"

#include "AssetDatabaseService.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "RegularFile.h"
#include "ThumbnailColour.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

namespace {

// Far more than a JPEG of 320 x 240 at quality 90 takes.
constexpr qint64 maxCachedThumbnailBytes = 4 * 1024 * 1024;

} // namespace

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
    // Read from the bytes of a regular file: whatever else stands under that name in the cache is made again.
    if (RegularFile cachedFile(cachePath, maxCachedThumbnailBytes); cachedFile.isOpen()) {
        QByteArray bytes = cachedFile.readAll();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, AssetDatabaseService::CACHE_FORMAT);
        const QImage cached = reader.read();
        if (!cached.isNull()) {
            emit resultReady(assetData.id, cached);
            return;
        }
    }
    // The photograph itself is read only when it is a regular file: a pipe would hold this task, and the
    // program's exit, for ever.
    if (const QString why = RegularFile::refusal(assetData.path); !why.isEmpty()) {
        qWarning().noquote() << "[AssetDB] No thumbnail of" << assetData.path << "-" << why;
        emit failureExplained(assetData.id, ImageReadFailure::sentence(why));
        emit loadFailed(assetData.id);
        return;
    }

    QImage thumbnail;
    {
        // The catalogue's decodes share one budget, so that five large files at once hold no more than it.
        const ImageServicesWrapper images;
        const DecodeBudget::Share share = decodeBudget().take(images.thumbnailMemory(assetData.path));
        QByteArray profile;
        QString failure;
        const QImage source = images.loadThumbnail(assetData.path, &profile, &failure);
        if (source.isNull()) {
            if (!failure.isEmpty())
                qWarning().noquote() << "[AssetDB] No thumbnail of" << assetData.path << "-" << failure;
            emit failureExplained(assetData.id, failure);
            emit loadFailed(assetData.id);
            return;
        }
        // Fitted first, then rendered in sRGB: the strip shows it as the original half shows the photograph on an
        // sRGB display, and the cached file needs no profile.
        thumbnail = ThumbnailColour::inSrgb(
            source.scaled(thumbnailWidth, thumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation), profile);
    }

    // Written whole or not at all: a half-written JPEG would still decode, and be used from then on.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (buffer.open(QIODevice::WriteOnly) && thumbnail.save(&buffer, AssetDatabaseService::CACHE_FORMAT, jpegQuality))
        MiscServices::writeFileAtomically(cachePath, encoded);
    emit resultReady(assetData.id, thumbnail);
}
