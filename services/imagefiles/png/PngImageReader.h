// PNG through libpng: the reader held to the limits, the header, the row writer.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// A PNG as Qt's reader gives it, read with libpng a row at a time and held to what a file from outside may ask: the
// size its header declares is held to the image limits before anything is allocated; only the chunks that make the
// pixels and their colour space reach libpng (text and unknown chunks are skipped unread); the compressed data is
// inflated only as far as the rows need it, and reading stops with the last row; a file that ends before its rows
// fails. Gray of 8 bits or fewer comes out as Grayscale8 and of 16 bits as Grayscale16, every other kind as RGB32, or
// ARGB32 where it has transparency, 16-bit samples scaled to 8 bits. The colour space is the one Qt gives: that of
// the profile (the file's first iCCP, as ImageFileColour read it), else the sRGB chunk's, else gAMA's with cHRM's
// primaries. With a box, the rows are averaged into the box's fit as they come, so that only the small image is held
// (an interlaced file, or one smaller than the fit, is read whole and scaled). Null on any failure, whose reason is
// noted (ImageReadFailure).
class PngImageReader {
public:
    PngImageReader() = delete;
    static QImage read(const QString& path, const QByteArray& icc, const QSize& box = QSize());
};
