// HEIC through libheif: the boxes read before libheif, the reader and the writer.
#pragma once

#include "HeifBoxes.h"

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
    // The picture fitted into box (averaged as Qt's smooth scaling weighs it), with its colour profile, for a
    // thumbnail: made from a thumbnail image the file carries when one is at least that fit and of its shape, else from
    // the picture itself, averaged from libheif's plane into the fit (never converted or copied whole). A picture no
    // larger than its fit comes as it is. Null on any failure, whose reason is noted.
    static QImage readFitting(const QString& path, const QSize& box);
    // What readFitting holds at its peak for a file of fileBytes whose boxes say this: the file's bytes and the decode
    // of the thumbnail image that serves, else the coded data twice, the decoder's planes and what it keeps beside
    // them, libheif's copy and its RGB picture; 0 for a file refused or of a size the boxes do not tell.
    static qint64 fittingBytes(const HeifBoxes::Primary& boxes, qint64 fileBytes, const QSize& box);
    // The size that image is decoded at, from the file's boxes without libheif; invalid when the boxes do not tell or
    // refuse the file.
    static QSize size(const QString& path);
};
