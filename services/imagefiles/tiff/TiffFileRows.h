#pragma once

#include "TiffFile.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// The rows of an RGB TIFF read from the top in bands, as the 32-bit pixels (0xffRRGGBB) the loader makes of it, so
// that an export holds a band of the source at a time instead of the whole image. Only the plain layout is taken:
// 8 or 16 unsigned bits a sample, three samples a pixel in one plane, strips, stored top row first. A 16-bit sample
// becomes the nearest 8-bit value (v / 257 rounded), as every reader here reduces it. One object is read by one
// thread at a time; the unpacking of a band uses the band threads.
class TiffFileRows {
public:
    ~TiffFileRows();
    TiffFileRows(const TiffFileRows&) = delete;
    TiffFileRows& operator=(const TiffFileRows&) = delete;

    // Null when the file cannot be opened, is laid out otherwise, or declares strips it does not hold (TiffLayout).
    static std::unique_ptr<TiffFileRows> open(const QString& path);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerSample() const { return m_bits; }
    // Rows read so far.
    int rowsRead() const { return m_next; }

    // Reads the next `rows` rows into `into` (rows of width 32-bit pixels, `stride` bytes apart). False, with the
    // rows read so far left as they are, at a damaged strip or past the last row; std::bad_alloc when the band's
    // samples cannot be held.
    bool readRows(int rows, uchar* into, qsizetype stride);
    // Every row, a band at a time, into a new Format_RGB32 image; null when the file fails or rows were read
    // already, std::bad_alloc when the image or a band's samples cannot be held.
    QImage readWhole();

private:
    TiffFileRows() = default;

    TiffFile::Ptr m_tif;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 8;
    int m_next = 0;
    qsizetype m_scanline = 0;
    std::vector<unsigned char> m_raw;
};
