#include "PngFileHeader.h"

#include "IccFile.h"

#include <QtEndian>

#include <zlib.h>

namespace {

using Pixels = ImageFileColour::Pixels;

// Inflates into out[from, out.size()) as far as the stream goes; the result of the last call.
int inflateInto(z_stream& stream, QByteArray& out, qsizetype from) {
    int result = Z_OK;
    while (result == Z_OK && from < out.size()) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + from);
        stream.avail_out = uInt(out.size() - from);
        result = inflate(&stream, Z_NO_FLUSH);
        from = out.size() - qsizetype(stream.avail_out);
    }
    out.resize(from);
    return result;
}

// The profile of an iCCP chunk: a name of 1 to 79 bytes, a zero byte, the compression method (0, deflate) and
// the compressed profile. Its header is inflated first: a stream that does not begin as an ICC profile does (a
// stream of zeros, however long, among them), or that declares more than the largest profile read from a file, is
// inflated no further. The rest is inflated into a buffer of the declared size, and the stream must end there.
// Qt's reader, through libpng, reads a profile the same way.
QByteArray inflateProfile(const QByteArray& chunk) {
    constexpr qsizetype kHeader = 128;
    const qsizetype nameEnd = chunk.indexOf('\0');
    if (nameEnd < 1 || nameEnd > 79 || nameEnd + 2 > chunk.size() || chunk.at(nameEnd + 1) != 0)
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData() + nameEnd + 2));
    stream.avail_in = uInt(chunk.size() - nameEnd - 2);
    QByteArray icc(kHeader, Qt::Uninitialized);
    int result = inflateInto(stream, icc, 0);
    const qint64 declared = icc.size() == kHeader ? qint64(qFromBigEndian<quint32>(icc.constData())) : 0;
    if (icc.size() == kHeader && (icc.mid(36, 4) != "acsp" || declared < kHeader || declared > IccFile::kMaxSize)) {
        icc.clear();
    } else if (icc.size() == kHeader && result == Z_OK) {
        icc.resize(qsizetype(declared));
        result = inflateInto(stream, icc, kHeader);
        // The end of the stream may lie a few bytes of padding past the profile's last byte, not further.
        QByteArray padding(16, Qt::Uninitialized);
        if (result == Z_OK && icc.size() == declared)
            result = inflateInto(stream, padding, 0);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? icc : QByteArray();
}

} // namespace

// The chunks before the first image data: IHDR's colour type and the iCCP profile. Chunks are skipped by their
// lengths; nothing is read beyond what a length says, and an iCCP chunk larger than a profile file may be is left.
// A length is believed only as far as the file goes: a chunk whose data and CRC would end past the file's end
// ends the reading before anything of its size is allocated. PNG allows one iCCP chunk: the first is the file's
// profile (Qt's reader, seeing more, keeps none), and the reading ends with it, whatever follows.
void PngFileHeader::readColour(QFile& file, ImageFileColour& colour) {
    constexpr quint32 kMaxChunk = 1u << 31;
    if (!file.seek(8))
        return;
    for (;;) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return;
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        if (length >= kMaxChunk || qint64(length) + 4 > file.size() - file.pos() || type == "IDAT" || type == "IEND")
            return;
        if (type == "IHDR" || (type == "iCCP" && qint64(length) <= IccFile::kMaxSize)) {
            const QByteArray data = file.read(length);
            if (data.size() != qsizetype(length))
                return;
            if (type == "IHDR" && length >= 13) {
                // Colour types 0 and 4 are gray (without and with alpha); 2, 3 and 6 are RGB, palette and RGBA.
                colour.bitsPerSample = uchar(data.at(8));
                const int colourType = uchar(data.at(9));
                colour.pixels = colourType == 0 || colourType == 4 ? Pixels::Gray : Pixels::Rgb;
            } else if (type == "iCCP") {
                colour.icc = inflateProfile(data);
                return;
            }
            if (!file.seek(file.pos() + 4))
                return;
        } else if (type == "iCCP" || !file.seek(file.pos() + qint64(length) + 4)) {
            return;
        }
    }
}

// The chunks of a PNG file, walked by their lengths (the image data skipped, nothing read past the file's end): its
// pHYs chunk, else the resolution of its eXIf chunk, which may stand before or after the image data. Qt's reader
// leaves a PNG's EXIF orientation alone, and so does this.
ImageResolution PngFileHeader::resolution(QFile& file) {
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
                return data.at(8) != 1
                           ? ImageResolution()
                           : ImageResolution::inTiffUnit(ImageResolution::tiffUnitCentimetre,
                                                         qFromBigEndian<quint32>(data.constData()) / 100.0,
                                                         qFromBigEndian<quint32>(data.constData() + 4) / 100.0);
            exif = ImageResolution::ofExifAsStored(data, nullptr);
            length = 0;
        }
        if (!file.seek(file.pos() + qint64(length) + 4))
            break;
    }
    return exif;
}
