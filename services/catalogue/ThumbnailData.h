#pragma once

#include "ThumbnailStatus.h"

#include <QMetaType>
#include <QPixmap>
#include <QString>

// One row of the thumbnail strip.
struct ThumbnailData {
    QString assetId;  // the asset's id in the catalogue; the row's key
    QString path;     // the image file
    QString fileName; // the name shown for the row
    qint32 status = qint32(ThumbnailStatus::None);
    QPixmap thumbnail; // null until it arrives
};

Q_DECLARE_METATYPE(ThumbnailData)
