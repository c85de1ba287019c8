#pragma once

#include "DisplayData.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QString>

// A conversion the split view asks of the processing queue: the original half (source to display) or the proofed
// half (source to the simulated output profile, then to the display). The target, intent and gamut fields matter
// to the proofed half only, but every field goes into the cache key.
struct ImageProcessRequest {
    qint64 requestId = 0; // the split view's number; it ignores results of any other
    QString sourcePath;
    QImage image; // the loaded image: RGB32, or a CMYK photograph's inks (CmykInks) under its CMYK profile
    ProfileData inputProfile;
    ProfileData targetProfile;
    RenderingIntent intent = RenderingIntent::Perceptual;
    bool gamutWarning = false;
    QColor gamutWarningColor;
    DisplayData display;
};

Q_DECLARE_METATYPE(ImageProcessRequest)

inline const int imageProcessRequestMetaTypeId = qRegisterMetaType<ImageProcessRequest>("ImageProcessRequest");
