#pragma once

#include <QByteArray>
#include <QString>

// The bytes of an ICC profile file, read only when the file is a regular file of sane size that holds an ICC
// profile (tCM_IccBytes::readHeader, the rule the colour engine reads profiles by); everything that writes a
// profile into an image file takes its bytes here.
class IccFile {
public:
    IccFile() = delete;

    static constexpr qint64 kMaxSize = 64 * 1024 * 1024;

    // The whole file, or empty bytes when it is missing, unreadable, not a regular file, too large or no ICC
    // profile.
    static QByteArray read(const QString& path);
    // True for bytes that hold an ICC profile: its header with the 'acsp' signature, a size field within the bytes,
    // and its tag table and every tag's data within that size.
    static bool looksLikeIcc(const QByteArray& bytes);
    // The four-character data colour space of the header ("RGB ", "CMYK", "GRAY" ...), empty when the bytes
    // are no ICC profile.
    static QByteArray dataColorSpace(const QByteArray& bytes);
    // True when RGB pixels may be stored under the profile: its data colour space is RGB.
    static bool describesRgb(const QByteArray& bytes);
    // The red, green and blue colorants ('rXYZ', 'gXYZ', 'bXYZ', PCS XYZ relative to D50) as the columns of
    // the matrix from linear RGB to XYZ; false when the profile has no such tags or they lie outside the bytes.
    static bool colorants(const QByteArray& bytes, double rgbToXyz[3][3]);
};
