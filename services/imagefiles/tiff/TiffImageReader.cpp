#include "TiffImageReader.h"

#include "IccFile.h"
#include "ParallelBands.h"
#include "TiffFile.h"
#include "TiffFileRows.h"
#include "TiffLayout.h"
#include "reading/BoxAverage.h"
#include "reading/ImageFit.h"
#include "reading/ImageLimits.h"
#include "reading/ImageOrientation.h"
#include "reading/ImageReadFailure.h"

#include <QColorSpace>
#include <QDebug>
#include <QImageIOHandler>
#include <QImageReader>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

using Turn = QImageIOHandler::Transformations;

// Qt's TIFF reader reads into images of its own formats (16-bit samples kept, 8 bytes a pixel) up to Qt's default
// allocation limit, as it always has; a larger image comes through libtiff at 8 bits a channel, one copy of 4 bytes
// a pixel, whatever limit Qt is given elsewhere.
constexpr qint64 kQtTiffBytes = qint64(128) << 20;

bool withinQtTiffBytes(QImageReader& reader) {
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid)
        return false;
    const qint64 bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * bitsPerPixel + 31) >> 5) << 2;
    return bytesPerLine * size.height() < kQtTiffBytes;
}

// Pixels of a band handed to the RGBA interface at once: whole strips or rows of tiles, each decoded once.
constexpr quint64 kBandPixels = 1u << 20;
constexpr quint64 kAverageBandPixels = kBandPixels / 16;

QImage cannotShow(const QString& path, const QString& reason, QString* why) {
    ImageReadFailure::refuse(path, reason);
    if (why)
        *why = reason;
    return {};
}

// The embedded profile of an open TIFF, when it describes the RGB values the readers produce.
QColorSpace embeddedColorSpace(TIFF* tif) {
    const QByteArray icc = TiffFile::iccProfile(tif);
    uint16_t photometric = 0;
    if (icc.isEmpty() || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return {};
    const bool rgbPixels =
        photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR || photometric == PHOTOMETRIC_PALETTE;
    if (!rgbPixels || !IccFile::describesRgb(icc))
        return {};
    return QColorSpace::fromIccProfile(icc);
}

// The orientation tag as Qt's TIFF reader turns it with auto-transform.
Turn turnOf(uint16_t orientation) {
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        return QImageIOHandler::TransformationMirror;
    case ORIENTATION_BOTRIGHT:
        return QImageIOHandler::TransformationRotate180;
    case ORIENTATION_BOTLEFT:
        return QImageIOHandler::TransformationFlip;
    case ORIENTATION_LEFTTOP:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case ORIENTATION_RIGHTTOP:
        return QImageIOHandler::TransformationRotate90;
    case ORIENTATION_RIGHTBOT:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case ORIENTATION_LEFTBOT:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage* rgba) const { TIFFRGBAImageEnd(rgba); }
};

// The picture through libtiff's RGBA interface, a band of whole strips (or rows of tiles) at a time, each band
// written where the orientation puts it: without a quarter turn straight into the image's own rows (mirrored and
// flipped there), with one through a band buffer whose pixels are placed a column at a time (a picture in one strip
// is then held twice).
class RgbaBands {
public:
    RgbaBands(TIFF* tif, TIFFRGBAImage& rgba)
        : m_tif(tif)
        , m_rgba(rgba)
        , m_width(rgba.width)
        , m_height(rgba.height)
        , m_turn(turnOf(rgba.orientation)) {}

    // What one band holds at once: the interface's buffer of one strip or tile and the band's own pixels; 0 when
    // libtiff cannot tell.
    qint64 bandBytes() const {
        const qint64 unit = TiffLayout::decodedUnit(m_tif);
        return unit <= 0 ? 0 : std::max(unit, qint64(bandRows()) * m_width * 4);
    }

    QImage read() {
        const bool quarter = m_turn.testFlag(QImageIOHandler::TransformationRotate90);
        const QImage::Format format = this->format();
        const uint32_t rows = bandRows();
        QImage band(int(m_width), int(rows), format);
        if (band.isNull())
            throw std::bad_alloc();
        QImage image;
        for (uint32_t first = 0; first < m_height; first += rows) {
            const uint32_t count = std::min(rows, m_height - first);
            // Stored rows first..first + count - 1 land on these rows of the image when no quarter turn is made.
            const uint32_t at = m_turn.testFlag(QImageIOHandler::TransformationFlip) ? m_height - first - count : first;
            // The first band is read into the band buffer before room is made for the picture, so that a file whose
            // data ends at once never reserves the size it declares; later bands without a quarter turn go straight
            // to their rows.
            const bool straight = !image.isNull() && !quarter;
            uchar* into = straight ? image.scanLine(int(at)) : band.bits();
            m_rgba.row_offset = int(first);
            m_rgba.col_offset = 0;
            if (TIFFRGBAImageGet(&m_rgba, reinterpret_cast<uint32_t*>(into), m_width, count) != 1)
                return {};
            if (image.isNull()) {
                // One band that is the whole picture is the image itself.
                if (count == m_height && !quarter) {
                    orientInPlace(band, 0, int(count));
                    return band;
                }
                image =
                    quarter ? QImage(int(m_height), int(m_width), format) : QImage(int(m_width), int(m_height), format);
                if (image.isNull())
                    throw std::bad_alloc();
                if (!quarter) {
                    for (uint32_t y = 0; y < count; ++y)
                        std::memcpy(image.scanLine(int(at + y)), band.constScanLine(int(y)),
                                    size_t(band.bytesPerLine()));
                    band = QImage();
                }
            }
            if (quarter)
                placeTurned(band, first, count, image);
            else
                orientInPlace(image, int(at), int(count));
        }
        return image;
    }

    // The picture's rows in stored order, each band's handed to the average as soon as it is read: bands of a
    // sixteenth of those the whole picture is read in, whole read units still, as nothing is placed.
    bool average(BoxAverage& into) {
        const uint32_t rows = bandRows(kAverageBandPixels);
        QImage band(int(m_width), int(rows), format());
        if (band.isNull())
            throw std::bad_alloc();
        for (uint32_t first = 0; first < m_height; first += rows) {
            const uint32_t count = std::min(rows, m_height - first);
            m_rgba.row_offset = int(first);
            m_rgba.col_offset = 0;
            if (TIFFRGBAImageGet(&m_rgba, reinterpret_cast<uint32_t*>(band.bits()), m_width, count) != 1)
                return false;
            for (uint32_t y = 0; y < count; ++y)
                into.add(int(first + y), band.constScanLine(int(y)));
        }
        return true;
    }

    // What the interface gives: associated alpha when the file has alpha.
    QImage::Format format() const {
        return m_rgba.alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888;
    }

private:
    // Whole read units, about `pixels` pixels, at least one unit.
    uint32_t bandRows(quint64 pixels = kBandPixels) const {
        uint32_t unit = 0;
        if (TIFFIsTiled(m_tif))
            TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &unit);
        else
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &unit);
        unit = std::clamp<uint32_t>(unit, 1, m_height);
        const quint64 units = std::max<quint64>(1, pixels / (quint64(m_width) * unit));
        return uint32_t(std::min<quint64>(quint64(unit) * units, m_height));
    }

    // Rows at..at + count - 1 of the image, in stored order: reversed for a flip, each row reversed for a mirror.
    void orientInPlace(QImage& image, int at, int count) const {
        if (m_turn.testFlag(QImageIOHandler::TransformationFlip)) {
            for (int top = 0, bottom = count - 1; top < bottom; ++top, --bottom)
                std::swap_ranges(reinterpret_cast<quint32*>(image.scanLine(at + top)),
                                 reinterpret_cast<quint32*>(image.scanLine(at + top)) + m_width,
                                 reinterpret_cast<quint32*>(image.scanLine(at + bottom)));
        }
        if (m_turn.testFlag(QImageIOHandler::TransformationMirror)) {
            ParallelBands::runRows(int(m_width), count, [&](int first, int n) {
                for (int y = first; y < first + n; ++y) {
                    auto* line = reinterpret_cast<quint32*>(image.scanLine(at + y));
                    std::reverse(line, line + m_width);
                }
                return true;
            });
        }
    }

    // Stored rows first..first + count - 1 from the band into the image turned a quarter.
    void placeTurned(const QImage& band, uint32_t first, uint32_t count, QImage& image) const {
        const qsizetype stride = image.bytesPerLine() / 4;
        auto* target = reinterpret_cast<quint32*>(image.bits());
        ParallelBands::runRows(int(m_width), int(count), [&](int from, int n) {
            for (int r = from; r < from + n; ++r)
                ImageOrientation::placeRow(reinterpret_cast<const quint32*>(band.constScanLine(r)), int(m_width),
                                           int(m_height), int(first) + r, m_turn, target, stride);
            return true;
        });
    }

    TIFF* const m_tif;
    TIFFRGBAImage& m_rgba;
    const uint32_t m_width;
    const uint32_t m_height;
    const Turn m_turn;
};

// Set as the reason when the picture cannot be read to its end.
QString damaged() {
    return QStringLiteral("its image data cannot be read to the end (the file is damaged or cut short)");
}

// The picture through the RGBA interface, whole or, with a fit, averaged into it in stored order; null with the
// reason in `failure`, std::bad_alloc when the image cannot be allocated.
QImage readRgba(TIFF* tif, QString& failure, const QSize& fit = QSize()) {
    char message[1024] = {};
    if (TIFFRGBAImageOK(tif, message) != 1) {
        failure = QStringLiteral("its pixels are of a kind that cannot be read (%1)").arg(message);
        return {};
    }
    TIFFRGBAImage rgba{};
    if (TIFFRGBAImageBegin(&rgba, tif, 1, message) != 1) {
        failure = QStringLiteral("its pixels cannot be read (%1)").arg(message);
        return {};
    }
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> end(&rgba);
    if (!ImageReadFailure::acceptableSize(rgba.width, rgba.height)) {
        failure = QStringLiteral("its picture of %1 x %2 pixels is larger than an image may be")
                      .arg(rgba.width)
                      .arg(rgba.height);
        return {};
    }
    // Stored order: the bands are placed by the orientation here, not flipped by libtiff.
    rgba.req_orientation = rgba.orientation;
    RgbaBands bands(tif, rgba);
    const qint64 held = bands.bandBytes();
    if (held <= 0 || held > TiffLayout::maxReadUnit) {
        failure = QStringLiteral("one strip or tile of its pixels would take %1 MB to decode, more than %2 MB")
                      .arg((held + (1 << 20) - 1) >> 20)
                      .arg(TiffLayout::maxReadUnit >> 20);
        return {};
    }
    if (fit.isValid()) {
        QImage small(fit, bands.format());
        if (small.isNull())
            throw std::bad_alloc();
        BoxAverage average(int(rgba.width), int(rgba.height), small, 4, 8, false);
        if (bands.average(average))
            return small;
        failure = damaged();
        return {};
    }
    QImage image = bands.read();
    if (image.isNull())
        failure = damaged();
    return image;
}

// Strips of gray or RGB samples, 8 or 16 bits, in one plane: read a row at a time with their own samples.
struct PlainRows {
    int samples = 0;
    int bits = 0;
    QImage::Format format() const {
        if (samples == 1)
            return bits == 16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
        return bits == 16 ? QImage::Format_RGBX64 : QImage::Format_RGBX8888;
    }
};

std::optional<PlainRows> plainRows(TIFF* tif, uint32_t width) {
    uint16_t photometric = 0, samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0, compression = COMPRESSION_NONE;
    uint16_t* extraKinds = nullptr;
    if (TIFFIsTiled(tif) || TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return std::nullopt;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool kind =
        (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) || (photometric == PHOTOMETRIC_RGB && samples == 3);
    if (!kind || extraCount != 0 || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG ||
        format != SAMPLEFORMAT_UINT || TIFFIsCODECConfigured(compression) != 1 ||
        TIFFScanlineSize(tif) != tmsize_t(width) * samples * (bits / 8))
        return std::nullopt;
    return PlainRows{samples, bits};
}

// The rows averaged into the fit as they are read, in stored order; null at a damaged strip.
QImage averagePlain(TIFF* tif, const PlainRows& plain, uint32_t width, uint32_t height, const QSize& fit) {
    QImage small(fit, plain.format());
    if (small.isNull())
        throw std::bad_alloc();
    std::vector<unsigned char> row(size_t(TIFFScanlineSize(tif)));
    BoxAverage average(int(width), int(height), small, plain.samples, plain.bits, false);
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), y, 0) != 1)
            return {};
        average.add(int(y), row.data());
    }
    return small;
}

} // namespace

QImage TiffImageReader::load(const QString& path) {
    // Qt's TIFF plugin uses libtiff with its default handlers, which print: quiet them before Qt reads too.
    TiffFile::installQuietHandlers();
    // Strips and tiles the file does not hold refuse it before either reader makes room for the picture.
    qint64 unit = 0;
    if (const TiffFile::Ptr tif = TiffFile::open(path, "rm")) {
        if (const QString why = TiffLayout::refusal(tif.get()); !why.isEmpty()) {
            ImageReadFailure::refuse(path, why);
            return {};
        }
        unit = TiffLayout::decodedUnit(tif.get());
    }
    // One reader asked for the size and then read: the file's directory is parsed once. Qt's reader decodes a strip
    // or tile whole, however many samples a pixel declares: beyond the bound, libtiff's readers, which keep to it.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (unit <= TiffLayout::maxReadUnit && withinQtTiffBytes(reader)) {
        const QImage image = reader.read();
        if (!image.isNull()) {
            return image;
        }
    }
    return read(path);
}

QImage TiffImageReader::read(const QString& path, QString* why) {
    // Read, not mapped: the file's pages then count as what they are, the page cache, not as this process's memory.
    TiffFile::Ptr tif = TiffFile::open(path, "rm");
    if (!tif) {
        qDebug() << "Failed to open TIFF file!";
        return {};
    }
    if (const QString reason = TiffLayout::refusal(tif.get()); !reason.isEmpty())
        return cannotShow(path, reason, why);
    QImage image;
    QString failure;
    try {
        if (const std::unique_ptr<TiffFileRows> rows = TiffFileRows::open(path)) {
            image = rows->readWhole();
            if (image.isNull())
                failure = damaged();
        } else {
            image = readRgba(tif.get(), failure);
        }
    } catch (const std::bad_alloc&) {
        image = QImage();
        failure = QStringLiteral("there is not enough memory to hold its picture");
    }
    if (image.isNull())
        return failure.isEmpty() ? QImage() : cannotShow(path, failure, why);
    const QColorSpace colorSpace = embeddedColorSpace(tif.get());
    if (colorSpace.isValid())
        image.setColorSpace(colorSpace);
    return image;
}

std::optional<QImage> TiffImageReader::readFitting(const QString& path, const QSize& box) {
    TiffFile::Ptr tif = TiffFile::open(path, "rm");
    if (!tif) {
        qDebug() << "Failed to open TIFF file!";
        return QImage();
    }
    if (const QString reason = TiffLayout::refusal(tif.get()); !reason.isEmpty())
        return cannotShow(path, reason, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    // A directory without a size is the whole road's to refuse.
    if (width == 0 || height == 0)
        return std::nullopt;
    if (!ImageReadFailure::acceptableSize(width, height))
        return cannotShow(
            path, QStringLiteral("its picture of %1 x %2 pixels is larger than an image may be").arg(width).arg(height),
            nullptr);
    const Turn turn = turnOf(orientation);
    const QSize fit = ImageFit::storedFit(QSize(int(width), int(height)),
                                          turn.testFlag(QImageIOHandler::TransformationRotate90), box);
    const std::optional<PlainRows> plain = plainRows(tif.get(), width);
    char message[1024] = {};
    if (!fit.isValid() || (!plain && TIFFRGBAImageOK(tif.get(), message) != 1))
        return std::nullopt;
    QImage small;
    QString failure;
    try {
        if (plain) {
            small = averagePlain(tif.get(), *plain, width, height, fit);
            if (small.isNull())
                failure = damaged();
        } else {
            small = readRgba(tif.get(), failure, fit);
        }
    } catch (const std::bad_alloc&) {
        small = QImage();
        failure = QStringLiteral("there is not enough memory to hold its picture");
    }
    if (small.isNull())
        return failure.isEmpty() ? QImage() : cannotShow(path, failure, nullptr);
    small = ImageOrientation::applied(small, turn);
    const QColorSpace colorSpace = embeddedColorSpace(tif.get());
    if (colorSpace.isValid())
        small.setColorSpace(colorSpace);
    return small;
}

qint64 TiffImageReader::fittingBytes(const QString& path, const QSize& box) {
    const TiffFile::Ptr tif = TiffFile::open(path, "rm");
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (!tif || TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || !ImageReadFailure::acceptableSize(width, height))
        return 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    if (!ImageFit::storedFit(QSize(int(width), int(height)),
                             turnOf(orientation).testFlag(QImageIOHandler::TransformationRotate90), box)
             .isValid())
        return 0;
    // libtiff's buffer of one strip or tile, and a row of samples or a band of the RGBA interface.
    const qint64 unit = std::max<qint64>(0, TiffLayout::decodedUnit(tif.get()));
    if (plainRows(tif.get(), width))
        return unit + qint64(TIFFScanlineSize(tif.get()));
    char message[1024] = {};
    if (TIFFRGBAImageOK(tif.get(), message) != 1)
        return 0;
    return unit + std::max(unit, qint64(std::min<quint64>(height, std::max<quint64>(1, kAverageBandPixels / width))) *
                                     qint64(width) * 4);
}
