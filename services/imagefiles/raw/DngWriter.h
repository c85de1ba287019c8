#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A DNG of an image's RGB pixels, for readers that develop only mosaic or linear data with colour tags: the pixels
// made linear at 16 bits ("LinearRaw", white at 65535, full scale) in the primaries of their matrix RGB profile (the
// ICC bytes given; sRGB when empty, as every reader takes untagged pixels), with the matrix from XYZ to those
// primaries, uncompressed, one strip, the profile embedded. The file appears at its path only once it is whole.
class DngWriter {
public:
    DngWriter() = delete;

    // iccPath names the profile in the warning given when it is no matrix RGB profile.
    static bool write(const QImage& source, const QString& path, const QByteArray& icc, const QString& iccPath);
};
