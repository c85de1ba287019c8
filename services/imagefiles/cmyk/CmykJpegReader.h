#pragma once

#include "CmykSamples.h"

#include <QImage>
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
    // The file's inks (CmykInks) at a share of their size (ImageFit::byFactor; 1 or more for the full size), with the
    // file's orientation applied, as the RGB reader reads a JPEG at the preview's size: decoded straight into the
    // picture at the largest of libjpeg's reductions that divides the picture exactly and still covers that size
    // (JpegDecoder::exactDenominatorFor), so that the whole picture is never made, then scaled smoothly only when that
    // is not the size asked for already; a turned picture has its rows put in place as they are decoded. Null on any
    // failure, whose reason is noted (ImageReadFailure).
    static QImage readInks(const QString& path, double scale = 1.0);
};
