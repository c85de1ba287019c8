#include "ImageFileColour.h"

#include "IccFile.h"
#include "JpegDecoder.h"
#include "TiffFile.h"

#include <QFile>
#include <QtEndian>

#include <tiffio.h>
#include <zlib.h>

namespace {

using Format = ImageFileColour::Format;
using Pixels = ImageFileColour::Pixels;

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

void readJpeg(const QString& path, ImageFileColour& colour) {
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

void readTiff(const QString& path, ImageFileColour& colour) {
    TiffFile::Ptr tif = TiffFile::open(path, "r");
    if (!tif)
        return;
    uint16_t photometric = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    colour.bitsPerSample = bits;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &inkSet);
    const int colourSamples = int(samples) - int(extraCount);
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        colour.pixels = Pixels::Gray;
        break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_PALETTE:
        colour.pixels = Pixels::Rgb;
        break;
    case PHOTOMETRIC_SEPARATED:
        colour.pixels = inkSet == INKSET_CMYK && colourSamples == 4 ? Pixels::Cmyk : Pixels::Other;
        break;
    default:
        // L*a*b* in its three codings, LogLuv, colour filter arrays, masks: nothing libtiff would render right.
        colour.pixels = Pixels::Other;
        break;
    }
    const QByteArray icc = TiffFile::iccProfile(tif.get());
    if (icc.size() <= IccFile::kMaxSize)
        colour.icc = icc;
}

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

// The chunks before the first image data: IHDR's colour type and the iCCP profile. Chunks are skipped by their
// lengths; nothing is read beyond what a length says, and an iCCP chunk larger than a profile file may be is left.
// A length is believed only as far as the file goes: a chunk whose data and CRC would end past the file's end
// ends the reading before anything of its size is allocated. PNG allows one iCCP chunk: the first is the file's
// profile (Qt's reader, seeing more, keeps none), and the reading ends with it, whatever follows.
void readPng(QFile& file, ImageFileColour& colour) {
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

} // namespace

ImageFileColour ImageFileColour::read(const QString& path) {
    ImageFileColour colour;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return colour;
    colour.format = formatOf(file.read(8));
    switch (colour.format) {
    case Format::Jpeg:
        file.close();
        readJpeg(path, colour);
        break;
    case Format::Png:
        readPng(file, colour);
        break;
    case Format::Tiff:
        file.close();
        readTiff(path, colour);
        break;
    case Format::Unknown:
        break;
    }
    return colour;
}

ImageFileColour::Fit ImageFileColour::fit(const QByteArray& icc, Pixels pixels) {
    const QByteArray space = IccFile::dataColorSpace(icc);
    if (space.isEmpty())
        return Fit::NoProfile;
    bool fits = false;
    if (space == "GRAY")
        fits = pixels == Pixels::Gray;
    else if (space == "RGB ")
        fits = pixels == Pixels::Rgb || pixels == Pixels::Gray;
    else if (space == "CMYK")
        fits = pixels == Pixels::Cmyk;
    return fits ? Fit::Fits : Fit::DoesNotFit;
}
