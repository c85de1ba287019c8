// HEIC through libheif: the boxes read before libheif, the reader and the writer.
#pragma once

#include "HeifBoxes.h"

#include <QImage>
#include <QSize>
#include <QString>

// The primary image of a HEIC file through libheif, held to the image limits before libheif parses the file or
// decodes anything: every picture libheif will decode for it, and what libheif holds meanwhile, are known from the
// file's boxes (HeifBoxes), which refuse it first, what the decode needs beside the image held to the decoder's memory
// budget. Every decode is then held to the pictures its boxes were admitted for, whatever libheif makes of them: the
// decoders refuse a larger coded picture, or one more than were counted (ThreadedHevcDecoder::Admission, Av1Decoder),
// and a larger decoded picture is refused before it is copied. Null on any failure, whose reason is noted
// (ImageReadFailure).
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
    // What readFitting holds at its peak for a file of fileBytes whose boxes say this: the file's bytes, and the decode
    // of the thumbnail image that serves with its RGB picture, else the most the primary image's decode holds (every
    // picture it is made of, its canvases and conversions), with the fit; 0 for a file refused or of a size the boxes
    // do not tell.
    static qint64 fittingBytes(const HeifBoxes::Primary& boxes, qint64 fileBytes, const QSize& box);
    // The size that image is decoded at, from the file's boxes without libheif; invalid when the boxes do not tell or
    // refuse the file.
    static QSize size(const QString& path);
};
