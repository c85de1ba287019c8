#include "JpegFileHeader.h"

#include "JpegDecoder.h"

#include <QtEndian>

namespace {

using Pixels = ImageFileColour::Pixels;

// JPEG markers.
constexpr uchar kApp0 = 0xE0;
constexpr uchar kApp1 = 0xE1;
constexpr uchar kStartOfScan = 0xDA;
constexpr uchar kEndOfImage = 0xD9;

} // namespace

void JpegFileHeader::readColour(const QString& path, ImageFileColour& colour) {
    JpegDecoder decoder(path);
    if (!decoder.readHeader())
        return;
    switch (decoder.model()) {
    case JpegDecoder::Model::Gray:
        colour.pixels = Pixels::Gray;
        break;
    case JpegDecoder::Model::Rgb:
        colour.pixels = Pixels::Rgb;
        break;
    case JpegDecoder::Model::Cmyk:
        colour.pixels = Pixels::Cmyk;
        break;
    case JpegDecoder::Model::Other:
        colour.pixels = Pixels::Other;
        break;
    }
    colour.bitsPerSample = 8;
    colour.icc = decoder.iccProfile();
}

// The markers before a JPEG's first scan: its JFIF density, else the resolution of its EXIF data; either turned as
// Qt's reader turns the picture by the EXIF orientation.
ImageResolution JpegFileHeader::resolution(QFile& file) {
    if (!file.seek(2))
        return {};
    ImageResolution jfif;
    ImageResolution exif;
    int orientation = 1;
    bool exifSeen = false;
    for (;;) {
        QByteArray marker = file.read(2);
        // Fill bytes may stand before a marker.
        while (marker.size() == 2 && uchar(marker.at(0)) == 0xFF && uchar(marker.at(1)) == 0xFF)
            marker = QByteArray(1, char(0xFF)) + file.read(1);
        if (marker.size() != 2 || uchar(marker.at(0)) != 0xFF)
            break;
        const uchar code = uchar(marker.at(1));
        if (code == kStartOfScan || code == kEndOfImage)
            break;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue;
        const QByteArray size = file.read(2);
        if (size.size() != 2)
            break;
        const qint64 length = qint64(qFromBigEndian<quint16>(size.constData())) - 2;
        if (length < 0 || length > file.size() - file.pos())
            break;
        const bool app0 = code == kApp0, app1 = code == kApp1 && !exifSeen;
        if (!app0 && !app1) {
            if (!file.seek(file.pos() + length))
                break;
            continue;
        }
        const QByteArray data = file.read(length);
        if (data.size() != length)
            break;
        if (app0 && data.startsWith(QByteArray("JFIF\0", 5)) && data.size() >= 12) {
            // JFIF units: 1 dots per inch, 2 per centimetre, 0 only the pixels' shape.
            const int unit = uchar(data.at(7));
            const double x = qFromBigEndian<quint16>(data.constData() + 8);
            const double y = qFromBigEndian<quint16>(data.constData() + 10);
            jfif = unit == 1   ? ImageResolution::inTiffUnit(ImageResolution::tiffUnitInch, x, y)
                   : unit == 2 ? ImageResolution::inTiffUnit(ImageResolution::tiffUnitCentimetre, x, y)
                               : jfif;
        } else if (app1 && data.startsWith(QByteArray("Exif\0\0", 6))) {
            exif = ImageResolution::ofExifAsStored(data.mid(6), &orientation);
            exifSeen = true;
        }
    }
    return (jfif.isKnown() ? jfif : exif).upright(orientation);
}
