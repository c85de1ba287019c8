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
};
