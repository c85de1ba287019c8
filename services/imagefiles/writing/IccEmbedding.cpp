#include "IccEmbedding.h"

#include "tCM_ColorProfileIF.h"

#include <QtEndian>

#include <zlib.h>

#include <memory>

namespace {

const char kIccSignature[] = "ICC_PROFILE"; // with its zero byte, 12 bytes
constexpr qsizetype kPngHeaderEnd = 8 + 12 + 13;
// A PNG chunk's length is a 31-bit number.
constexpr qsizetype kPngMaxChunk = 0x7FFFFFFF;

// The profile's description as a PNG keyword: printable Latin-1, single spaces, none at either end, 1 to 79 bytes.
QByteArray keyword(const QByteArray& icc) {
    const std::unique_ptr<tCM_ColorProfileIF> profile(tCM_ColorProfileIF::createProfile(icc));
    const QString description = profile ? profile->description() : QString();
    QByteArray name;
    for (const QChar c : description) {
        const ushort u = c.unicode();
        const bool printable = (u > 32 && u < 127) || (u >= 161 && u <= 255);
        if (printable)
            name.append(char(u));
        else if (!name.isEmpty() && !name.endsWith(' '))
            name.append(' ');
    }
    name = name.trimmed().left(79).trimmed();
    return name.isEmpty() ? QByteArrayLiteral("ICC profile") : name;
}

} // namespace

bool IccEmbedding::isJpeg(const QString& format) {
    const QString upper = format.toUpper();
    return upper == QLatin1String("JPEG") || upper == QLatin1String("JPG");
}

QString IccEmbedding::refusal(const QString& format, qsizetype profileBytes) {
    if (isJpeg(format) && profileBytes > kJpegMaxBytes)
        return QStringLiteral("The profile is too large to embed in a JPEG file: %1 bytes, and a JPEG file holds at "
                              "most %2 bytes of a profile. Export as TIFF or PNG instead.")
            .arg(profileBytes)
            .arg(kJpegMaxBytes);
    return {};
}

QList<QByteArray> IccEmbedding::jpegMarkers(const QByteArray& icc) {
    QList<QByteArray> markers;
    if (icc.isEmpty() || icc.size() > kJpegMaxBytes)
        return markers;
    const qsizetype count = (icc.size() + kJpegBytesPerMarker - 1) / kJpegBytesPerMarker;
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray marker(kIccSignature, sizeof kIccSignature);
        marker.append(char(i + 1));
        marker.append(char(count));
        marker.append(icc.mid(i * kJpegBytesPerMarker, kJpegBytesPerMarker));
        markers.append(marker);
    }
    return markers;
}

QByteArray IccEmbedding::pngChunk(const QByteArray& icc) {
    uLongf size = compressBound(uLong(icc.size()));
    QByteArray deflated(qsizetype(size), Qt::Uninitialized);
    if (icc.isEmpty() ||
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(icc.constData()),
                  uLong(icc.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    deflated.resize(qsizetype(size));
    QByteArray data = keyword(icc);
    data.append('\0');
    data.append('\0'); // compression method 0: zlib's deflate
    data.append(deflated);
    return data.size() <= kPngMaxChunk ? data : QByteArray();
}

QByteArray IccEmbedding::intoJpeg(const QByteArray& file, const QByteArray& icc) {
    const auto byte = [&file](qsizetype at) { return static_cast<unsigned char>(file.at(at)); };
    const QList<QByteArray> markers = jpegMarkers(icc);
    if (markers.isEmpty() || file.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {};
    // Past the APPn and comment markers that precede the image's own.
    qsizetype at = 2;
    while (at + 4 <= file.size() && byte(at) == 0xFF &&
           ((byte(at + 1) >= 0xE0 && byte(at + 1) <= 0xEF) || byte(at + 1) == 0xFE)) {
        const qsizetype length = qFromBigEndian<quint16>(file.constData() + at + 2);
        if (length < 2 || at + 2 + length > file.size())
            return {};
        at += 2 + length;
    }
    if (at + 2 > file.size() || byte(at) != 0xFF)
        return {};
    QByteArray out = file.left(at);
    for (const QByteArray& marker : markers) {
        char head[4] = {'\xFF', '\xE2', 0, 0};
        qToBigEndian<quint16>(quint16(marker.size() + 2), head + 2);
        out.append(head, 4);
        out.append(marker);
    }
    out.append(file.mid(at));
    return out;
}

QByteArray IccEmbedding::intoPng(const QByteArray& file, const QByteArray& icc) {
    const QByteArray chunk = pngChunk(icc);
    if (chunk.isEmpty() || file.size() < kPngHeaderEnd || !file.startsWith(pngSignature()) ||
        file.mid(8, 8) != QByteArray("\x00\x00\x00\x0dIHDR", 8))
        return {};
    return file.left(kPngHeaderEnd) + pngChunkBytes("iCCP", chunk.constData(), chunk.size()) + file.mid(kPngHeaderEnd);
}

QByteArray IccEmbedding::pngSignature() {
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QByteArray IccEmbedding::pngChunkBytes(const char* type, const char* data, qsizetype size) {
    QByteArray out;
    out.reserve(size + 12);
    char length[4];
    qToBigEndian<quint32>(quint32(size), length);
    out.append(length, 4);
    out.append(type, 4);
    out.append(data, size);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    // zlib takes a null buffer for a request of the initial value, not for no bytes.
    if (size > 0)
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size_t(size));
    char sum[4];
    qToBigEndian<quint32>(quint32(crc), sum);
    out.append(sum, 4);
    return out;
}
