// Camera RAW and DNG: development through LibRaw, the DNG layout checks and the DNG writer.
#pragma once

#include <QImage>
#include <QString>

// Camera RAW development through LibRaw, one fresh LibRaw instance per call, so that any number of threads
// may develop at once. Keeps LibRaw's types out of every other header.
//
// Every road holds the file to the same rules once LibRaw has read its header and before it unpacks anything: the
// sizes LibRaw declares within the image limits, a DNG's raw data where the file holds it (DngLayout), and what the
// full-size development needs (the raw data and LibRaw's developed image) within the budget of a development. LibRaw's
// reports of damaged or missing data fail the read, and so do raw data of nothing but zeros (a file LibRaw took for a
// camera's by its size alone). Why a file was refused is noted (ImageReadFailure) and logged.
class RawDeveloper {
public:
    RawDeveloper() = delete;

    // What one development may hold: the largest sensors made today (150 megapixels) develop at full size within it.
    // LibRaw's own bound on its raw buffer is set from it.
    static constexpr qint64 developmentBudget = qint64(2048) << 20;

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
    // What thumbnail() holds at its peak for the file (its raw data, LibRaw's half-size image and the copy made of
    // it), from the sizes LibRaw reads in its header; 0 for a file the rules refuse, which costs nothing.
    static qint64 thumbnailMemory(const QString& rawPath);
};
