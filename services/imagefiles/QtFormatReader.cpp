#include "QtFormatReader.h"

#include "ImageLimits.h"
#include "ImageReadFailure.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

namespace {

// The rows of an uncompressed BMP (BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS) end within the file; other codings (run
// lengths, embedded JPEG or PNG) cannot be told from their headers and are left to Qt's reader.
bool bmpHoldsItsRows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(34);
    if (head.size() < 26 || !head.startsWith("BM"))
        return true;
    const auto u16 = [&](int at) { return qint64(qFromLittleEndian<quint16>(head.constData() + at)); };
    const auto u32 = [&](int at) { return qint64(qFromLittleEndian<quint32>(head.constData() + at)); };
    const qint64 offset = u32(10);
    const qint64 headerSize = u32(14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bits = 0;
    qint64 coding = 0;
    if (headerSize == 12) {
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else if (head.size() >= 34) {
        width = qint64(qFromLittleEndian<qint32>(head.constData() + 18));
        height = qAbs(qint64(qFromLittleEndian<qint32>(head.constData() + 22)));
        bits = u16(28);
        coding = u32(30);
    } else {
        return true;
    }
    if (coding != 0 && coding != 3 && coding != 6)
        return true;
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    return qMax(offset, 14 + headerSize) + rowBytes * height <= file.size();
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
    if (reader.format() == "bmp" && !bmpHoldsItsRows(path)) {
        ImageReadFailure::note(ImageReadFailure::endsEarly());
        return {};
    }
    if (!box.isEmpty() && !size.isEmpty())
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}
