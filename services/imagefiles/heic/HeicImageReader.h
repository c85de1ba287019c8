// HEIC through libheif: the boxes read before libheif, the reader and the writer.
#pragma once

#include "HeifBoxes.h"

#include <QImage>
#include <QSize>
#include <QString>

// The primary image of a HEIC file through libheif, held to the image limits before libheif parses the file or
// decodes a grid: what the file's boxes say (HeifBoxes) refuses it first, and what the decode needs beside the image is
// held to the decoder's memory budget. Every decode is then held to the pictures the boxes declare, whatever libheif
// makes of them: the decoder refuses a larger coded picture (ThreadedHevcDecoder::Admission), and a larger decoded
// one is refused before it is copied. Null on any failure, whose reason is noted (ImageReadFailure).
class HeicImageReader {
public:
    HeicImageReader() = delete;

    // RGB888 (RGBA8888 when it has transparency), with the colour profile the file carries as its colour space.
    static QImage read(const QString& path);
    // The picture fitted into box (averaged as Qt's smooth scaling weighs it), with its colour profile, for a
    // thumbnail: made from a thumbnail image the file carries when one is at least that fit and of its shape, else from
    // the picture itself, averaged into the fit from the planes of RGB libheif decodes it into (never interleaved or
    // copied whole). A picture no larger than its fit comes as it is. Null on any failure, whose reason is noted.
    static QImage readFitting(const QString& path, const QSize& box);
    // What readFitting holds at its peak for a file of fileBytes whose boxes say this: the file's bytes and the decode
    // of the thumbnail image that serves, else the most of the decoder's work (the coded data twice, its planes, the
    // copy it filters into and its records of the blocks) and of libheif's conversion (its data, its copy of the
    // planes and the planes of RGB), a grid's canvas with its tiles decoded side by side; 0 for a file refused or of a
    // size the boxes do not tell.
    static qint64 fittingBytes(const HeifBoxes::Primary& boxes, qint64 fileBytes, const QSize& box);
    // The size that image is decoded at, from the file's boxes without libheif; invalid when the boxes do not tell or
    // refuse the file.
    static QSize size(const QString& path);
};
