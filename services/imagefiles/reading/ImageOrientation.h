#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QString>

// The orientation an image file records (EXIF in a JPEG), applied to pixels read by a reader of our own exactly as
// Qt's readers apply it with auto-transform.
class ImageOrientation {
public:
    ImageOrientation() = delete;

    // The orientation Qt's reader finds in the file's header (none for a format that records none).
    static QImageIOHandler::Transformations of(const QString& path);
    static QImage applied(const QImage& image, QImageIOHandler::Transformations transformation);
    // Stored row y of a picture stored width x height, 32-bit pixels at `line`, written where `transformation` puts it
    // in the oriented picture's pixels (`stride` pixels a row): mirrored and flipped as stored, then turned clockwise,
    // as applied() turns a whole picture. For readers that place a picture a band of rows at a time.
    static void placeRow(const quint32* line, int width, int height, int y,
                         QImageIOHandler::Transformations transformation, quint32* target, qsizetype stride);
};
