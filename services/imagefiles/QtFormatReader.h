#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The files no reader of our own takes (BMP, GIF, and whatever else Qt's plugins recognise by content) through Qt's
// reader with auto-transform, held to the image limits like every other: the size the header declares is checked
// before anything is decoded, and Qt's own allocation limit is set to what the limits allow, so that it no longer
// decides on its own. A BMP is held to them by its own header (Qt's reader may not tell the size of one beyond them),
// and an uncompressed one must hold the rows it declares: Qt's reader takes a short one for whole and leaves its
// missing rows as they happen to be in memory. With a box, the image is read at the size that fits it where
// the format can decode smaller. Null on any failure; a refusal of ours notes its reason (ImageReadFailure).
class QtFormatReader {
public:
    QtFormatReader() = delete;

    static QImage read(const QString& path, const QSize& box = QSize());

    // Sets Qt's allocation limit, once for the process, to a 32-bit image of the largest size the limits accept;
    // every road that may reach one of Qt's readers calls this first.
    static void useImageLimits();
};
