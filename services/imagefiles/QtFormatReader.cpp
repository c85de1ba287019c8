#include "QtFormatReader.h"

#include "ImageLimits.h"
#include "ImageReadFailure.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

namespace {

// What a BMP's header declares: its size, and the bytes its file must hold when its rows are uncompressed
// (BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS; 0 for other codings, run lengths or embedded JPEG or PNG, which cannot be
// told from the header). Invalid for what is no BMP header.
struct BmpHeader {
    qint64 width = 0;
    qint64 height = 0;
    qint64 fileBytes = 0;
    bool valid = false;
};

BmpHeader bmpHeader(QFile& file) {
    const QByteArray head = file.read(34);
    BmpHeader bmp;
    if (head.size() < 26 || !head.startsWith("BM"))
        return bmp;
    const auto u16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(head.constData() + at)); };
    const auto u32 = [&](int at) { return qint64(qFromLittleEndian<quint32>(head.constData() + at)); };
    const qint64 offset = u32(10);
    const qint64 headerSize = u32(14);
    qint64 bits = 0;
    qint64 coding = 0;
    if (headerSize == 12) {
        bmp.width = u16(18);
        bmp.height = u16(20);
        bits = u16(24);
    } else if (head.size() >= 34 && headerSize >= 40) {
        bmp.width = qint64(qFromLittleEndian<qint32>(head.constData() + 18));
        bmp.height = qAbs(qint64(qFromLittleEndian<qint32>(head.constData() + 22)));
        bits = u16(28);
        coding = u32(30);
    } else {
        return bmp;
    }
    bmp.valid = true;
    if (coding == 0 || coding == 3 || coding == 6)
        bmp.fileBytes = qMax(offset, 14 + headerSize) + (bmp.width * bits + 31) / 32 * 4 * bmp.height;
    return bmp;
}

// A BMP (told by its signature and header, as Qt's reader tells it) is held to the limits by its own header, and an
// uncompressed one must hold its rows; true for every other file.
bool bmpAcceptable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const BmpHeader bmp = bmpHeader(file);
    if (!bmp.valid || bmp.width <= 0 || bmp.height <= 0)
        return true;
    if (!ImageReadFailure::acceptableSize(quint64(bmp.width), quint64(bmp.height)))
        return false;
    if (bmp.fileBytes > file.size()) {
        ImageReadFailure::note(ImageReadFailure::endsEarly());
        return false;
    }
    return true;
}

} // namespace

void QtFormatReader::useImageLimits() {
    static const bool set = [] {
        QImageReader::setAllocationLimit(int((ImageLimits::maxPixels * 4) >> 20));
        return true;
    }();
    Q_UNUSED(set);
}

QImage QtFormatReader::read(const QString& path, const QSize& box) {
    useImageLimits();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.supportsOption(QImageIOHandler::Size) ? reader.size() : QSize();
    if (!size.isEmpty() && !ImageReadFailure::acceptableSize(quint64(size.width()), quint64(size.height())))
        return {};
    if (!bmpAcceptable(path))
        return {};
    if (!box.isEmpty() && !size.isEmpty())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}
