#include "ImageResolution.h"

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
// The tags of the first directory that say it, as TIFF and EXIF number them; the orientations 5 to 8 turn the
// picture a quarter.
constexpr int kXResolutionTag = 0x011A;
constexpr int kYResolutionTag = 0x011B;
constexpr int kResolutionUnitTag = 0x0128;
constexpr int kOrientationTag = 0x0112;
constexpr int kFirstQuarterTurn = 5;
constexpr int kLastQuarterTurn = 8;

double perInch(const ImageResolution& r, double v) {
    return r.unit == Unit::Centimetre ? v * kCentimetresPerInch : v;
}

double perCentimetre(const ImageResolution& r, double v) {
    return r.unit == Unit::Inch ? v / kCentimetresPerInch : v;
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
    int unit = ImageResolution::tiffUnitInch;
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
    exif.resolution = ImageResolution::inTiffUnit(unit, x, y);
    return exif;
}

} // namespace

bool ImageResolution::isKnown() const {
    return unit != Unit::None && std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0;
}

ImageResolution ImageResolution::inTiffUnit(int tiffUnit, double x, double y) {
    ImageResolution r;
    if (tiffUnit == tiffUnitInch)
        r.unit = Unit::Inch;
    else if (tiffUnit == tiffUnitCentimetre)
        r.unit = Unit::Centimetre;
    else
        return {};
    r.x = x;
    r.y = y;
    return r.isKnown() ? r : ImageResolution();
}

ImageResolution ImageResolution::upright(int orientation) const {
    ImageResolution r = *this;
    if (orientation >= kFirstQuarterTurn && orientation <= kLastQuarterTurn)
        std::swap(r.x, r.y);
    return r;
}

ImageResolution ImageResolution::ofExifAsStored(const QByteArray& tiffData, int* orientation) {
    const Exif exif = readExif(tiffData);
    if (orientation)
        *orientation = exif.orientation;
    return exif.resolution;
}

ImageResolution ImageResolution::ofExif(const QByteArray& tiffData) {
    const Exif exif = readExif(tiffData);
    return exif.resolution.upright(exif.orientation);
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
                        uint16_t(unit == Unit::Inch ? tiffUnitInch : tiffUnitCentimetre)) == 1;
}
