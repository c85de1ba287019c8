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

    // Whether the file is still the one the record's thumbnail was made of: the same size (when the record knows
    // it) and the same modification time, to the millisecond, or to the second for a time recorded in whole seconds
    // (database.json keeps whole seconds).
    static bool recordHolds(const AssetData& record, qint64 size, const QDateTime& modified);
    // The size a thumbnail of this source is kept at: fitted into the thumbnail box, never larger than the source
    // is, nor than the picture the file declares (a reader may have enlarged a small one).
    static QSize keptSize(const QSize& source, const QSize& declared);

signals:
    void resultReady(QString assetId, QImage thumbnail);
    void loadFailed(QString assetId);
    // The file is not what the record says (or the record did not know its size): its size and modification time
    // now. Emitted before the result, when the thumbnail is made again from the file as it is.
    void fileChanged(QString assetId, qint64 size, QDateTime modified);
    // Why the load of the asset failed, emitted just before loadFailed.
    void failureExplained(QString assetId, QString reason);

private:
    AssetData assetData;
};
