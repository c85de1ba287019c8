#include "ImageFileHeader.h"

#include "jpeg/JpegFileHeader.h"
#include "png/PngFileHeader.h"
#include "tiff/TiffFileHeader.h"

#include <QFile>

namespace {

using Format = ImageFileColour::Format;

Format formatOf(const QByteArray& head) {
    // Start of image, as Qt's and libjpeg's readers tell a JPEG (libjpeg skips what stands between it and the first
    // marker): whatever Qt would read as a JPEG is read as one here.
    if (head.startsWith("\xFF\xD8"))
        return Format::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return Format::Png;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4)))
        return Format::Tiff;
    return Format::Unknown;
}

} // namespace

ImageFileColour ImageFileHeader::colour(const QString& path) {
    ImageFileColour colour;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return colour;
    colour.format = formatOf(file.read(8));
    switch (colour.format) {
    case Format::Jpeg:
        file.close();
        JpegFileHeader::readColour(path, colour);
        break;
    case Format::Png:
        PngFileHeader::readColour(file, colour);
        break;
    case Format::Tiff:
        file.close();
        TiffFileHeader::readColour(path, colour);
        break;
    case Format::Unknown:
        break;
    }
    return colour;
}

ImageResolution ImageFileHeader::resolution(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    switch (formatOf(file.read(8))) {
    case Format::Jpeg:
        return JpegFileHeader::resolution(file);
    case Format::Png:
        return PngFileHeader::resolution(file);
    case Format::Tiff:
        file.close();
        return TiffFileHeader::resolution(path);
    case Format::Unknown:
        break;
    }
    return {};
}
