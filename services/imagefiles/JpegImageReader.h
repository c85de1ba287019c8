#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// A gray, RGB or YCbCr JPEG (CMYK ones are CmykJpegReader's) as Qt's reader gives it, RGB32 or Grayscale8 with the
// colour space of its ICC profile and its EXIF orientation applied, but through JpegDecoder and its limits. With a
// box, the file is decoded at the smallest of libjpeg's sizes that covers the box's fit of the stored image, and
// scaled to that fit. Null on any failure, whose reason is noted (ImageReadFailure).
class JpegImageReader {
public:
    JpegImageReader() = delete;
    static QImage read(const QString& path, const QSize& box = QSize());
};
