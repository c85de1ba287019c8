#include "ImageResolution.h"

#include "TiffFile.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <utility>

#include <tiffio.h>

namespace {

using Unit = ImageResolution::Unit;

constexpr double kCentimetresPerInch = 2.54;
// The largest value a JFIF density holds.
constexpr int kMaxJfifDensity = 65535;
// The TIFF and EXIF resolution units: 1 none, 2 inch, 3 centimetre.
constexpr int kTiffUnitNone = 1;
constexpr int kTiffUnitInch = 2;
constexpr int kTiffUnitCentimetre = 3;
// The tags of the first directory that say it, as TIFF and EXIF number them; the orientations 5 to 8 turn the
// picture a quarter.
constexpr int kXResolutionTag = 0x011A;
constexpr int kYResolutionTag = 0x011B;
constexpr int kResolutionUnitTag = 0x0128;
constexpr int kOrientationTag = 0x0112;
constexpr int kFirstQuarterTurn = 5;
constexpr int kLastQuarterTurn = 8;
// JPEG markers.
constexpr uchar kApp0 = 0xE0;
constexpr uchar kApp1 = 0xE1;
constexpr uchar kStartOfScan = 0xDA;
constexpr uchar kEndOfImage = 0xD9;

ImageResolution make(int tiffUnit, double x, double y) {
    ImageResolution r;
    if (tiffUnit == kTiffUnitInch)
        r.unit = Unit::Inch;
    else if (tiffUnit == kTiffUnitCentimetre)
        r.unit = Unit::Centimetre;
    else
        return {};
    r.x = x;
    r.y = y;
    return r.isKnown() ? r : ImageResolution();
}

ImageResolution upright(ImageResolution r, int orientation) {
    if (orientation >= kFirstQuarterTurn && orientation <= kLastQuarterTurn)
        std::swap(r.x, r.y);
    return r;
}

double perInch(const ImageResolution& r, double v) {
    return r.unit == Unit::Centimetre ? v * kCentimetresPerInch : v;
}

double perCentimetre(const ImageResolution& r, double v) {
    return r.unit == Unit::Inch ? v / kCentimetresPerInch : v;
}

// --- reading ---------------------------------------------------------------------------------------------------

ImageResolution ofTiff(const QString& path) {
    const TiffFile::Ptr tif = TiffFile::open(path, "r");
    if (!tif)
        return {};
    float x = 0, y = 0;
    uint16_t unit = kTiffUnitInch, orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x) != 1 || TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y) != 1)
        return {};
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    return upright(make(unit, x, y), orientation);
}

// What the first directory of EXIF data (a TIFF structure) says: its resolution as stored, and its orientation.
struct Exif {
    ImageResolution resolution;
    int orientation = 1;
};

Exif readExif(const QByteArray& data) {
    const bool little = data.startsWith("II");
    if (data.size() < 8 || (!little && !data.startsWith("MM")))
        return {};
    // Every read is bounded by the data: a value past its end reads as -1.
    const auto u16 = [&](qint64 at) -> int {
        if (at < 0 || at + 2 > data.size())
            return -1;
        return little ? qFromLittleEndian<quint16>(data.constData() + at)
                      : qFromBigEndian<quint16>(data.constData() + at);
    };
    const auto u32 = [&](qint64 at) -> qint64 {
        if (at < 0 || at + 4 > data.size())
            return -1;
        return little ? qFromLittleEndian<quint32>(data.constData() + at)
                      : qFromBigEndian<quint32>(data.constData() + at);
    };
    if (u16(2) != 42)
        return {};
    const qint64 ifd = u32(4);
    const int entries = ifd < 8 ? -1 : u16(ifd);
    if (entries < 0 || ifd + 2 + qint64(entries) * 12 > data.size())
        return {};
    constexpr int kShort = 3;
    constexpr int kRational = 5;
    double x = 0, y = 0;
    int unit = kTiffUnitInch;
    Exif exif;
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        const int tag = u16(entry);
        const int type = u16(entry + 2);
        if ((tag == kXResolutionTag || tag == kYResolutionTag) && type == kRational) {
            const qint64 at = u32(entry + 8);
            const qint64 numerator = u32(at);
            const qint64 denominator = at < 0 ? -1 : u32(at + 4);
            if (numerator > 0 && denominator > 0)
                (tag == kXResolutionTag ? x : y) = double(numerator) / double(denominator);
        } else if (tag == kResolutionUnitTag && type == kShort) {
            unit = u16(entry + 8);
        } else if (tag == kOrientationTag && type == kShort) {
            exif.orientation = u16(entry + 8);
        }
    }
    exif.resolution = make(unit, x, y);
    return exif;
}

// The chunks of a PNG file, walked by their lengths (the image data skipped, nothing read past the file's end): its
// pHYs chunk, else the resolution of its eXIf chunk, which may stand before or after the image data. Qt's reader
// leaves a PNG's EXIF orientation alone, and so does this.
ImageResolution ofPng(QFile& file) {
    constexpr quint32 kMaxChunk = 1u << 31;
    constexpr qint64 kMaxExif = 1 << 20;
    ImageResolution exif;
    if (!file.seek(8))
        return {};
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            break;
        quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        if (length >= kMaxChunk || qint64(length) + 4 > file.size() - file.pos() || type == "IEND")
            break;
        const bool phys = type == "pHYs" && length == 9;
        const bool exifChunk = type == "eXIf" && qint64(length) <= kMaxExif;
        if (phys || exifChunk) {
            const QByteArray data = file.read(length);
            if (data.size() != qsizetype(length))
                break;
            // pHYs unit 1 is the metre; 0 says only the pixels' shape, and is a statement of no resolution.
            if (phys)
                return data.at(8) != 1 ? ImageResolution()
                                       : make(kTiffUnitCentimetre, qFromBigEndian<quint32>(data.constData()) / 100.0,
                                              qFromBigEndian<quint32>(data.constData() + 4) / 100.0);
            exif = readExif(data).resolution;
            length = 0;
        }
        if (!file.seek(file.pos() + qint64(length) + 4))
            break;
    }
    return exif;
}

// The markers before a JPEG's first scan: its JFIF density, else the resolution of its EXIF data; either turned as
// Qt's reader turns the picture by the EXIF orientation.
ImageResolution ofJpeg(QFile& file) {
    if (!file.seek(2))
        return {};
    ImageResolution jfif;
    Exif exif;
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
            jfif = unit == 1 ? make(kTiffUnitInch, x, y) : unit == 2 ? make(kTiffUnitCentimetre, x, y) : jfif;
        } else if (app1 && data.startsWith(QByteArray("Exif\0\0", 6))) {
            exif = readExif(data.mid(6));
            exifSeen = true;
        }
    }
    return upright(jfif.isKnown() ? jfif : exif.resolution, exif.orientation);
}

} // namespace

bool ImageResolution::isKnown() const {
    return unit != Unit::None && std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0;
}

ImageResolution ImageResolution::ofFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(8);
    if (head.startsWith("\xFF\xD8"))
        return ofJpeg(file);
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return ofPng(file);
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)) ||
        head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4))) {
        file.close();
        return ofTiff(path);
    }
    return {};
}

ImageResolution ImageResolution::ofExif(const QByteArray& tiffData) {
    const Exif exif = readExif(tiffData);
    return upright(exif.resolution, exif.orientation);
}

QByteArray ImageResolution::pngPhysData() const {
    if (!isKnown())
        return {};
    const auto perMetre = [this](double v) {
        return quint32(std::clamp(std::round(perCentimetre(*this, v) * 100.0), 1.0, double(0x7FFFFFFF)));
    };
    QByteArray data(9, '\0');
    qToBigEndian<quint32>(perMetre(x), data.data());
    qToBigEndian<quint32>(perMetre(y), data.data() + 4);
    data[8] = 1;
    return data;
}

QByteArray ImageResolution::intoJfif(const QByteArray& app0) const {
    if (!app0.startsWith(QByteArray("JFIF\0", 5)) || app0.size() < 12)
        return app0;
    int jfifUnit = 0;
    double across = 1, down = 1;
    if (isKnown()) {
        // Of the two units, the one whose whole numbers come nearer the values; the file's own on a tie.
        const auto error = [](double a, double b) {
            return std::max(std::abs(std::round(a) - a) / a, std::abs(std::round(b) - b) / b);
        };
        const double inchError = error(perInch(*this, x), perInch(*this, y));
        const double cmError = error(perCentimetre(*this, x), perCentimetre(*this, y));
        const bool inches = unit == Unit::Inch ? inchError <= cmError : inchError < cmError;
        jfifUnit = inches ? 1 : 2;
        across = inches ? perInch(*this, x) : perCentimetre(*this, x);
        down = inches ? perInch(*this, y) : perCentimetre(*this, y);
    }
    const auto density = [](double v) { return quint16(std::clamp(std::round(v), 1.0, double(kMaxJfifDensity))); };
    QByteArray data = app0;
    data[7] = char(jfifUnit);
    qToBigEndian<quint16>(density(across), data.data() + 8);
    qToBigEndian<quint16>(density(down), data.data() + 10);
    return data;
}

bool ImageResolution::setTiffTags(tiff* tif) const {
    if (!isKnown())
        return true;
    return TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(x)) == 1 &&
           TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(y)) == 1 &&
           TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT,
                        uint16_t(unit == Unit::Inch ? kTiffUnitInch : kTiffUnitCentimetre)) == 1;
}
