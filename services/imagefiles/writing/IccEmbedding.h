#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A colour profile's bytes put into a JPEG or PNG file as they are, whatever Qt's colour space can make of them: in
// APP2 "ICC_PROFILE" markers, the profile split over as many as it takes of at most 65519 bytes each, numbered from 1,
// or in a PNG's iCCP chunk.
class IccEmbedding {
public:
    IccEmbedding() = delete;

    // Profile bytes an APP2 marker holds after its 14 bytes of identification and numbering.
    static constexpr qsizetype kJpegBytesPerMarker = 65519;
    // A marker's number is one byte: 255 markers at most.
    static constexpr qsizetype kJpegMaxBytes = 255 * kJpegBytesPerMarker;

    // Empty when a file of the format ("JPEG", "JPG", "PNG", "TIFF" ... in any case) can hold a profile of that
    // many bytes; otherwise why not, in words a user can act on.
    static QString refusal(const QString& format, qsizetype profileBytes);
    // Whether the format names a JPEG file: "JPEG" or "JPG" in any case.
    static bool isJpeg(const QString& format);

    // The data of the APP2 markers of the profile, in order: "ICC_PROFILE", a zero byte, the marker's number from
    // 1, the number of markers, then the next part of the profile. Empty for an empty profile or one over
    // kJpegMaxBytes.
    static QList<QByteArray> jpegMarkers(const QByteArray& icc);
    // The data of the iCCP chunk: the profile's description as the chunk's Latin-1 name, a zero byte, compression 0
    // and the profile deflated by zlib.
    static QByteArray pngChunk(const QByteArray& icc);

    // A file Qt wrote without a profile, with the profile put where Qt's writer puts one: in a JPEG after the
    // markers that precede the image's own, in a PNG after the header. Empty when the bytes are no such file.
    static QByteArray intoJpeg(const QByteArray& file, const QByteArray& icc);
    static QByteArray intoPng(const QByteArray& file, const QByteArray& icc);

    // The eight bytes a PNG file opens with.
    static QByteArray pngSignature();
    // A PNG chunk as it stands in the file: the length of the data, the 4-byte type, the data, and the CRC-32 of
    // type and data.
    static QByteArray pngChunkBytes(const char* type, const char* data, qsizetype size);
};
