#pragma once

#include "ProfileData.h"

#include <QImage>
#include <QMetaType>
#include <QString>

// A loaded image with the profile its pixels are in, as the loading queue hands it to the GUI thread.
struct ImageData {
    QString filePath;  // the path that was requested
    qint32 status = 1; // 1 when made, 2 once the image is loaded
    // Scaled by the preview resolution, in RGB32; a CMYK photograph's inks (CmykInks) under its CMYK profile.
    QImage image;
    ProfileData profile; // the none record until the image is loaded
    bool isRaw = false;  // developed from a camera RAW file
};

Q_DECLARE_METATYPE(ImageData)

// Registered by name in every program that uses the record: queued signals of the loading queue carry records by this
// name.
inline const int imageDataMetaTypeId = qRegisterMetaType<ImageData>("ImageData");
