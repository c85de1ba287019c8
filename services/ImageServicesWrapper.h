#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The image-file service held by Global: reads image files with the profile their pixels are in, makes
// thumbnail sources, knows the supported extensions and writes images in a named format. No state of its
// own; every member may be called from any thread.
class ImageServicesWrapper {
public:
    ImageServicesWrapper() = default;

    // The lower-cased suffix is a camera RAW extension (DNG included: DNG files are always developed).
    bool isRawType(const QString& path) const;
    // The RAW extensions when raw is set, followed by the other readable extensions when other is set.
    QList<QString> getSupportedExtensions(bool raw, bool other) const;

    // A small source image for a thumbnail: Qt formats are decoded at a size that fits 160 x 120, RAW files
    // half size in memory, TIFF and HEIC at full size. A null image when the file cannot be read.
    QImage loadThumbnail(const QString& path) const;
    // A half-size development of a RAW file in memory, RGB888; null when LibRaw cannot develop the file.
    QImage loadRawThumbnail(const QString& path) const;
};
