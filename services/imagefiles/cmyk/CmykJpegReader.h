#pragma once

#include "CmykSamples.h"

#include <QSize>
#include <QString>

// The CMYK samples of a CMYK or YCCK JPEG, 8 bits, with 0 for no ink: the samples of a file with the Adobe
// marker, which its writers store inverted, are inverted back. Invalid samples on any failure.
class CmykJpegReader {
public:
    CmykJpegReader() = delete;
    // With a box, the file is decoded at the smallest of libjpeg's sizes (1/2, 1/4, 1/8) that still covers the
    // box's fit of the image; an empty box decodes the full size.
    static CmykSamples read(const QString& path, const QSize& box = QSize());
};
