#pragma once

#include "reading/ImageResolution.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

class ImageRowWriter;
struct tiff;

// The TIFF this program writes of RGB pixels: 16 bits a sample (8-bit values times 257, so that 255 is full scale),
// chunky, uncompressed, one strip, with the ICC profile given embedded (none when empty) and the resolution stated
// (none when none is known). The samples are made a band of rows at a time on the band threads, so that no second
// whole image is held; the file appears at its path only once it is whole.
class Rgb16TiffWriter {
public:
    Rgb16TiffWriter() = delete;

    static bool write(const QImage& source, const QString& path, const QByteArray& icc,
                      const ImageResolution& resolution);
    // The same file written a band of rows at a time as they come (32-bit RGB pixels).
    static std::unique_ptr<ImageRowWriter> open(const QString& path, const QByteArray& icc, int width, int height,
                                                const ImageResolution& resolution);

    // What a DNG of 16-bit samples shares with this file: the size and depth tags, in the order the files have always
    // been written; the rows of a band of about a megapixel; what libtiff holds of a file it writes before it passes
    // it to the system.
    static bool setCommonTags(tiff* tif, uint32_t width, uint32_t height);
    static int bandRows(int width);
    static constexpr qint64 writeBuffer = 4 * 1024 * 1024;
};
