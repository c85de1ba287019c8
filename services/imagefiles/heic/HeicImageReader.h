// HEIC through libheif: the boxes read before libheif, the reader and the writer.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The primary image of a HEIC file through libheif, held to the image limits before libheif parses the file or
// decodes a grid: what the file's boxes say (HeifBoxes) refuses it first, and what the decode needs beside the image is
// held to the decoder's memory budget. Null on any failure, whose reason is noted (ImageReadFailure).
class HeicImageReader {
public:
    HeicImageReader() = delete;

    // RGB888 (RGBA8888 when it has transparency), with the colour profile the file carries as its colour space.
    static QImage read(const QString& path);
    // The size that image is decoded at, from the file's boxes without libheif; invalid when the boxes do not tell or
    // refuse the file.
    static QSize size(const QString& path);
};
