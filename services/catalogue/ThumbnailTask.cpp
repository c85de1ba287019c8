#include "ThumbnailTask.h"

#include "AssetDatabaseService.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "RegularFile.h"
#include "ThumbnailColour.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"
#include "writing/FileInUse.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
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

bool ThumbnailTask::recordHolds(const AssetData& record, qint64 size, const QDateTime& modified) {
    if (record.fileSize >= 0 && record.fileSize != size)
        return false;
    if (!record.lastModified.isValid() || !modified.isValid())
        return false;
    if (record.lastModified.toMSecsSinceEpoch() % 1000 == 0)
        return record.lastModified.toSecsSinceEpoch() == modified.toSecsSinceEpoch();
    return record.lastModified.toMSecsSinceEpoch() == modified.toMSecsSinceEpoch();
}

QSize ThumbnailTask::keptSize(const QSize& source, const QSize& declared) {
    const QSize box(thumbnailWidth, thumbnailHeight);
    QSize kept = source;
    if (kept.width() > box.width() || kept.height() > box.height())
        kept = ImageFit::within(source, box);
    if (declared.isValid() && !declared.isEmpty()) {
        // The declared size is in the file's stored orientation; the source may be turned a quarter.
        const bool turned = (declared.width() > declared.height()) != (source.width() > source.height());
        const QSize limit = turned ? declared.transposed() : declared;
        if (kept.width() > limit.width() || kept.height() > limit.height())
            kept = ImageFit::within(source, limit);
    }
    return kept;
}

void ThumbnailTask::run() {
    const QString cachePath = AssetDatabaseService::thumbnailCachePath(assetData.id);
    // Read or made and written by this task: Clean up leaves it alone until the task is done.
    const FileInUse use(cachePath);
    // The cached thumbnail is the photograph's only while the file is the one it was made of. A file that is gone
    // keeps the thumbnail it had.
    const QFileInfo file(assetData.path);
    const bool present = file.exists();
    const qint64 size = present ? file.size() : -1;
    const QDateTime modified = present ? file.fileTime(QFileDevice::FileModificationTime) : QDateTime();
    const bool holds = !present || recordHolds(assetData, size, modified);
    if (!holds)
        QFile::remove(cachePath); // of the picture the file held before: never to be shown again
    // Read from the bytes of a regular file: whatever else stands under that name in the cache is made again.
    if (RegularFile cachedFile(cachePath, maxCachedThumbnailBytes); holds && cachedFile.isOpen()) {
        QByteArray bytes = cachedFile.readAll();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, AssetDatabaseService::CACHE_FORMAT);
        const QImage cached = reader.read();
        if (!cached.isNull()) {
            // A record of an earlier version learns the size of the file its thumbnail was made of.
            if (present && assetData.fileSize < 0)
                emit fileChanged(assetData.id, size, modified);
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
        // sRGB display, and the cached file needs no profile. Never enlarged: a larger picture would hold more
        // memory and show nothing more.
        const QSize kept = keptSize(source.size(), images.declaredSize(assetData.path));
        thumbnail = ThumbnailColour::inSrgb(
            kept == source.size() ? source : source.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            profile);
    }

    // Written whole or not at all: a half-written JPEG would still decode, and be used from then on.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (buffer.open(QIODevice::WriteOnly) && thumbnail.save(&buffer, AssetDatabaseService::CACHE_FORMAT, jpegQuality))
        MiscServices::writeFileAtomically(cachePath, encoded);
    if (present && (!holds || assetData.fileSize < 0))
        emit fileChanged(assetData.id, size, modified);
    emit resultReady(assetData.id, thumbnail);
}
