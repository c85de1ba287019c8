// JPEG through libjpeg: the decoder held to the limits, the photograph reader, the header, the row writer.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// A gray, RGB or YCbCr JPEG (CMYK ones are CmykJpegReader's) as Qt's reader gives it, RGB32 or Grayscale8 with the
// colour space of its ICC profile and its EXIF orientation applied, but through JpegDecoder and its limits. Asked for
// a smaller picture, the file is decoded at the smallest of libjpeg's sizes (1/8, 1/4, 1/2) that still covers it,
// libjpeg scaling the coefficients of each block down as it decodes, so that the whole picture is never made: the
// result is then the one decode scaled to that size, smoothly only when libjpeg's size is not the size asked for
// already. Null on any failure, whose reason is noted (ImageReadFailure).
class JpegImageReader {
public:
    JpegImageReader() = delete;
    // With a box, the picture comes at the box's fit of the stored picture (ImageFit::within).
    static QImage read(const QString& path, const QSize& box = QSize());
    // The picture at a share of its size (ImageFit::byFactor); a factor of 1 or more decodes it at full size.
    static QImage readAtScale(const QString& path, double factor);
};
