#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A HEIC file of an image through libheif's HEVC encoder, 8-bit RGB at quality 90, with the ICC profile given (none
// when empty) as its colour profile. The file appears at its path only once it is whole.
class HeicImageWriter {
public:
    HeicImageWriter() = delete;

    static bool write(const QImage& source, const QString& path, const QByteArray& icc);
};
