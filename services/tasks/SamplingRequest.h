#pragma once

#include "DisplayData.h"
#include "ProfileData.h"
#include "RenderingIntent.h"

#include <QImage>
#include <QMetaType>

// A colour sample of the split view: the 9 x 9 block around (x, y) of image, in the source profile and converted
// to the preview's target profile. The manager numbers every request; whatever requestId the sender set is
// replaced.
struct SamplingRequest {
    qint64 requestId = 0;
    QImage image; // the loaded source image: RGB32, or a CMYK photograph's inks (CmykInks)
    ProfileData sourceProfile;
    ProfileData targetProfile;
    RenderingIntent intent = RenderingIntent::Perceptual;
    DisplayData display;
    int x = 0;
    int y = 0;
};

Q_DECLARE_METATYPE(SamplingRequest)

inline const int samplingRequestMetaTypeId = qRegisterMetaType<SamplingRequest>("SamplingRequest");
