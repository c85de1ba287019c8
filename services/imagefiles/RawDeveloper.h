#pragma once

#include <QImage>
#include <QString>

// Camera RAW development through LibRaw, one fresh LibRaw instance per call, so that any number of threads
// may develop at once. Keeps LibRaw's types out of every other header.
class RawDeveloper {
public:
    RawDeveloper() = delete;

    // LibRaw's output_color for a working-space name, compared exactly: sRGB 1, Adobe RGB (1998) 2,
    // Wide Gamut RGB 3, ProPhoto RGB 4, Display P3 7, Rec. 2020 8, anything else 3.
    static int outputColorForName(const QString& colorSpaceName);

    // Develops the RAW file with the camera's white balance and matrix into the named working space, with
    // the tone curve of that space, and writes it as an 8-bit TIFF. The TIFF appears at tiffPath only once
    // it is whole (an earlier file there is replaced). False when any step fails.
    static bool developToTiff(const QString& rawPath, const QString& tiffPath, bool halfSize,
                              const QString& colorSpaceName);
    // The same development into memory: an RGB888 image, or a null image.
    static QImage developToImage(const QString& rawPath, bool halfSize, const QString& colorSpaceName);
    // A quick half-size development in LibRaw's default space (sRGB) without automatic brightening, for
    // thumbnails; RGB888, or a null image.
    static QImage thumbnail(const QString& rawPath);
};
