// The formats left to Qt's readers (BMP, GIF, ...), held to the limits.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The files no reader of our own takes (BMP, GIF, and whatever else Qt's plugins recognise by content) through Qt's
// reader with auto-transform, held to the image limits like every other: Qt's own allocation limit is set to what the
// limits allow, so that it no longer decides on its own, and the size a header declares is checked before anything is
// decoded. BMP and GIF are judged by their own headers before Qt's reader is let near them, since it acts on them when
// only asked what they are: a GIF's canvas is allocated and filled as soon as its first frame is announced, and a
// short uncompressed BMP is taken for whole, its missing rows left as they happen to be in memory. Each must declare a
// size within the limits and hold at least what the pixels of that size take. With a box, the image is read at the
// size that fits it where the format can decode smaller. Null on any failure; a refusal of ours notes its reason
// (ImageReadFailure).
class QtFormatReader {
public:
    QtFormatReader() = delete;

    static QImage read(const QString& path, const QSize& box = QSize());

    // The header checks above alone (true for a file that is neither BMP nor GIF), noting a refusal's reason.
    static bool headerAcceptable(const QString& path);
    // The size the file's header declares, without decoding: a BMP's or a GIF's from their own headers (invalid when
    // beyond the limits), any other format's as Qt's reader tells it.
    static QSize declaredSize(const QString& path);

    // Sets Qt's allocation limit, once for the process, to a 32-bit image of the largest size the limits accept;
    // every road that may reach one of Qt's readers calls this first.
    static void useImageLimits();
};
