#pragma once

#include "CmykSamples.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// The CMYK samples of a separated TIFF (ink set CMYK, four colour samples, an alpha among the extra ones laid over the
// paper as it is read, any other extra sample left out), 8 or 16 bits,
// in strips or tiles, chunky or planar, with any compression libtiff reads. Invalid samples on any failure, never
// samples that were not read.
//
// The samples are read a band of rows at a time, from the top: whole rows of tiles, or rows of strips (read row by
// row, so that a strip is decoded once however tall it is; the planes of planar strips each through a handle of its
// own, read in order). What one band holds is held to TiffLayout::maxReadUnit, and the strips and tiles are checked
// against the file first (TiffLayout), so that whoever takes the bands makes room for the whole picture only once
// its first band has been read, and a file claiming more than it holds costs little more than what it holds.
class CmykTiffReader {
public:
    CmykTiffReader() = delete;

    // Rows first .. first + samples.height - 1 of a picture `height` rows tall, each samples.width pixels wide.
    // False stops the reading.
    using Band = std::function<bool(const CmykSamples& samples, int first, int height)>;

    // Hands every band (of about bandPixels pixels of strips) to `band` as soon as it is read, and true once the last
    // was taken. On any failure false, nothing handed on that was not read; why the file cannot be read is logged
    // ("Cannot show <path> - <reason>") and noted (ImageReadFailure), except when `band` stopped it, whose reason is
    // its own to give.
    static bool read(const QString& path, const Band& band, qint64 bandPixels = kBandPixels);
    // All the samples at once.
    static CmykSamples read(const QString& path);

    // What reading the file holds at once besides what its bands become: one band of samples and the buffer of one
    // strip row or tile; 0 for a file this reader does not read.
    static qint64 bandBytes(const QString& path, qint64 bandPixels = kBandPixels);

    // Pixels of a band of strips (a band of tiles is a row of them): a few megabytes of samples, converted by every
    // core while they are in cache. A reader that keeps less than the picture takes smaller bands.
    static constexpr qint64 kBandPixels = qint64(1) << 20;
};
