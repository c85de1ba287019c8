#pragma once

#include "ProfileData.h"

#include <QImage>
#include <QMetaType>
#include <QString>

// The answer to an ImageProcessRequest. Each image is null unless that half was converted; both are
// Format_ARGB32_Premultiplied.
struct ImageProcessResult {
    qint64 requestId = 0;
    QString cacheKey; // the key of the proofed image in the split view's preview cache
    QString sourcePath;
    QImage originalImage;
    QImage previewImage;
    ProfileData inputProfile;
};

Q_DECLARE_METATYPE(ImageProcessResult)

inline const int imageProcessResultMetaTypeId = qRegisterMetaType<ImageProcessResult>("ImageProcessResult");
