#include "QtFormatReader.h"

#include "reading/ImageFit.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <cstring>

namespace {

// What the header of a BMP or a GIF declares before Qt's reader is let near it: the size of the image Qt would
// allocate, and the bytes the file must hold at the least for the pixels of that size to be in it (0 when that
// cannot be told).
struct Declared {
    qint64 width = 0;
    qint64 height = 0;
    qint64 fileBytes = 0;
    bool known = false;
};

// The first bytes of a file, zero past its end: fields are read from a buffer of fixed size, whatever the file held.
struct Head {
    std::array<char, 34> bytes{};
    qint64 size = 0;

    explicit Head(QFile& file)
        : size(file.read(bytes.data(), qint64(bytes.size()))) {}
    bool startsWith(const char* signature) const {
        return size >= qint64(qstrlen(signature)) && std::memcmp(bytes.data(), signature, qstrlen(signature)) == 0;
    }
    const char* at(int offset) const { return bytes.data() + offset; }
};

// A BMP (told by its signature and header, as Qt's reader tells it). Qt reads the 32-bit fields of the Windows and
// OS/2 headers only for the header sizes it knows, and any other header as the oldest one, of 16-bit signed sides and
// no compression, whatever size it gives: a header size of garbage is a picture of up to 32767 x 32767. Uncompressed
// rows (BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS) must all be in the file; other codings (run lengths, embedded JPEG or
// PNG) cannot be told from the header.
Declared bmpHeader(const Head& head) {
    Declared bmp;
    if (head.size < 26 || !head.startsWith("BM"))
        return bmp;
    const auto u16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(head.at(at))); };
    const auto s16 = [&](int at) { return qint64(qFromLittleEndian<qint16>(head.at(at))); };
    const auto u32 = [&](int at) { return qint64(qFromLittleEndian<quint32>(head.at(at))); };
    const auto s32 = [&](int at) { return qint64(qFromLittleEndian<qint32>(head.at(at))); };
    const qint64 offset = u32(10);
    const qint64 headerSize = u32(14);
    qint64 bits = 0;
    qint64 coding = 0;
    if (headerSize == 40 || headerSize == 64 || headerSize == 108 || headerSize == 124) {
        if (head.size < 34)
            return bmp;
        bmp.width = s32(18);
        bmp.height = qAbs(s32(22));
        bits = u16(28);
        coding = u32(30);
    } else {
        bmp.width = s16(18);
        bmp.height = qAbs(s16(20));
        bits = u16(24);
    }
    bmp.known = bmp.width > 0 && bmp.height > 0;
    // Within the limits the rows' bytes are computed without overflow; beyond them they are never needed. Qt looks
    // for the rows after the header (of at most 40 bytes from a header of 108 or more) or at the offset, if later.
    const qint64 rowsStart = qMax(offset, 14 + (headerSize >= 108 ? 40 : headerSize));
    if ((coding == 0 || coding == 3 || coding == 6) && bits > 0 && bits <= 64 && bmp.known &&
        ImageLimits::acceptable(quint64(bmp.width), quint64(bmp.height)))
        bmp.fileBytes = rowsStart + (bmp.width * bits + 31) / 32 * 4 * bmp.height;
    return bmp;
}

// LZW spends at least 3 bits on a code, and a code stands for at most 4096 pixels: a GIF holds at least 3 bytes for
// every 32768 pixels of its image.
constexpr qint64 kGifPixelsPerThreeBytes = 32768;

// A GIF: the canvas Qt's reader allocates and fills as soon as it sees the first frame's descriptor (even when only
// asked whether it can read the file), the logical screen, or the first frame's extent where the screen is missing or
// absurd, as Qt decides it.
Declared gifHeader(QFile& file, const Head& head) {
    Declared gif;
    if (head.size < 13 || !head.startsWith("GIF8"))
        return gif;
    qint64 screenWidth = qFromLittleEndian<quint16>(head.at(6));
    qint64 screenHeight = qFromLittleEndian<quint16>(head.at(8));
    const uchar flags = uchar(*head.at(10));
    qint64 at = 13 + ((flags & 0x80) ? 3 * (qint64(2) << (flags & 7)) : 0);
    // The blocks before the first frame: extensions, each a label and sub-blocks ending with an empty one.
    for (;;) {
        if (!file.seek(at))
            break;
        const QByteArray introducer = file.read(1);
        if (introducer == ",") {
            std::array<char, 8> descriptor{};
            if (file.read(descriptor.data(), qint64(descriptor.size())) != qint64(descriptor.size()))
                break;
            const auto u16 = [&](int i) { return qint64(qFromLittleEndian<quint16>(descriptor.data() + i)); };
            const qint64 left = u16(0), top = u16(2), width = u16(4), height = u16(6);
            if (screenWidth / 10 > qMax<qint64>(width, 16384))
                screenWidth = 0;
            if (screenHeight / 10 > qMax<qint64>(height, 16384))
                screenHeight = 0;
            if (screenWidth <= 0)
                screenWidth = left + width;
            if (screenHeight <= 0)
                screenHeight = top + height;
            break;
        }
        if (introducer != "!" || file.read(1).size() != 1)
            break;
        at = file.pos();
        for (;;) {
            const QByteArray size = file.read(1);
            if (size.isEmpty() || size.at(0) == 0)
                break;
            if (!file.seek(file.pos() + uchar(size.at(0))))
                break;
        }
        at = file.pos();
    }
    gif.width = screenWidth;
    gif.height = screenHeight;
    gif.known = gif.width > 0 && gif.height > 0;
    if (gif.known)
        gif.fileBytes = gif.width * gif.height * 3 / kGifPixelsPerThreeBytes;
    return gif;
}

Declared declared(QFile& file) {
    const Head head(file);
    const Declared bmp = bmpHeader(head);
    return bmp.known ? bmp : gifHeader(file, head);
}

} // namespace

void QtFormatReader::useImageLimits() {
    static const bool set = [] {
        QImageReader::setAllocationLimit(int((ImageLimits::maxPixels * 4) >> 20));
        return true;
    }();
    Q_UNUSED(set);
}

bool QtFormatReader::headerAcceptable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const Declared image = declared(file);
    if (!image.known)
        return true;
    if (!ImageReadFailure::acceptableSize(quint64(image.width), quint64(image.height)))
        return false;
    if (image.fileBytes > file.size()) {
        ImageReadFailure::note(ImageReadFailure::endsEarly());
        return false;
    }
    return true;
}

QSize QtFormatReader::declaredSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Declared image = declared(file);
    if (image.known)
        return ImageLimits::acceptable(quint64(image.width), quint64(image.height))
                   ? QSize(int(image.width), int(image.height))
                   : QSize();
    return QImageReader(path).size();
}

QImage QtFormatReader::read(const QString& path, const QSize& box) {
    useImageLimits();
    if (!headerAcceptable(path))
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.supportsOption(QImageIOHandler::Size) ? reader.size() : QSize();
    if (!size.isEmpty() && !ImageReadFailure::acceptableSize(quint64(size.width()), quint64(size.height())))
        return {};
    if (!box.isEmpty() && !size.isEmpty())
        reader.setScaledSize(ImageFit::within(size, box));
    return reader.read();
}
