#pragma once

#include <QString>
#include <QtGlobal>

struct tiff;

// What the current directory of a TIFF says of where its pixels are, held against the file before any reader
// makes room for them: every strip or tile must lie inside the file, hold some data, and, when stored
// uncompressed, hold the bytes of all its rows. A file that declares a large picture in a few bytes is then
// refused at once instead of after gigabytes were reserved (and zeroed) for pixels it never had. Compressed data
// may stand for far more than its size (a plain picture compresses a thousandfold): it is held only to the most its
// method can expand to, where that is bounded (LZW, deflate, PackBits).
class TiffLayout {
public:
    TiffLayout() = delete;

    // Empty when the directory may be read; otherwise why not, in words for the user ("the file ends before
    // its image data (...)").
    static QString refusal(tiff* tif);
    // The same for the first directory of the file at path; empty also when libtiff cannot open it (the
    // readers then fail on their own).
    static QString refusal(const QString& path);

    // What one strip, tile or row of a picture may take decoded, in any reader's buffer: a quarter of a whole 32-bit
    // image of the largest size (ImageLimits). More is not a picture but a directory that declares absurd samples.
    static constexpr qint64 maxReadUnit = qint64(256) << 20;
    // The bytes libtiff's RGBA interface (Qt's reader's too) decodes one strip or tile into, of every plane it
    // holds at once; 0 when libtiff cannot tell.
    static qint64 decodedUnit(tiff* tif);
};
