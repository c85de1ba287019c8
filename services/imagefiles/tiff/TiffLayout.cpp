#include "TiffLayout.h"

#include "TiffFile.h"

#include <tiffio.h>

#include <algorithm>

namespace {

// The size of the file libtiff reads, as its own size procedure gives it.
quint64 fileSize(TIFF* tif) {
    const TIFFSizeProc size = TIFFGetSizeProc(tif);
    return size ? quint64(size(TIFFClientdata(tif))) : 0;
}

// The bytes an uncompressed strip or tile holds: a tile is stored whole, a strip with the rows it has (the last
// one may have fewer).
quint64 uncompressedSize(TIFF* tif, uint32_t strile, uint32_t stripsPerPlane) {
    if (TIFFIsTiled(tif))
        return quint64(TIFFTileSize64(tif));
    uint32_t height = 0;
    uint32_t rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, std::max<uint32_t>(height, 1));
    const quint64 first = quint64(strile % stripsPerPlane) * rowsPerStrip;
    const quint64 rows = first < height ? std::min<quint64>(rowsPerStrip, height - first) : 0;
    return quint64(TIFFVStripSize64(tif, uint32_t(rows)));
}

// The most one byte of compressed data can stand for, decoded, in the compressions whose expansion is bounded (0 for
// the others): an LZW code takes at least 9 bits and stands for at most 4094 bytes, its table's longest string; a
// deflate match of 258 bytes takes at least two bits, its length's and its distance's; PackBits repeats a byte at
// most 128 times for two.
quint64 expansionBound(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_LZW:
        return 4094 * 8 / 9 + 1;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 258 * 8 / 2;
    case COMPRESSION_PACKBITS:
        return 64;
    default:
        return 0;
    }
}

} // namespace

QString TiffLayout::refusal(tiff* tif) {
    const quint64 size = fileSize(tif);
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t striles = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint16_t compression = COMPRESSION_NONE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint32_t planes = planar == PLANARCONFIG_SEPARATE ? std::max<uint32_t>(samples, 1) : 1;
    const uint32_t perPlane = std::max<uint32_t>(striles / planes, 1);
    const QString unit = tiled ? QStringLiteral("tile") : QStringLiteral("strip");
    if (striles == 0)
        return QStringLiteral("the file ends before its image data (it has no %1s)").arg(unit);
    // Uncompressed, every pixel is stored: strips or tiles that share their bytes (a picture many times the file's
    // size) are not a picture the file holds. Compressed, a strip or tile cannot stand for more than its method can
    // expand its bytes to: a libtiff decoder that runs out of data would still have its whole buffer zeroed.
    const quint64 expansion = expansionBound(compression);
    quint64 uncompressed = 0;
    for (uint32_t i = 0; i < striles; ++i) {
        int failed = 0;
        const quint64 offset = TIFFGetStrileOffsetWithErr(tif, i, &failed);
        const quint64 bytes = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &failed);
        if (failed || bytes == 0)
            return QStringLiteral("%1 %2 of its %3 %1s holds no data").arg(unit).arg(i + 1).arg(striles);
        if (bytes > size || offset > size - bytes)
            return QStringLiteral("the file ends before its image data (%1 %2 of its %3 %1s lies past the end)")
                .arg(unit)
                .arg(i + 1)
                .arg(striles);
        if (compression == COMPRESSION_NONE) {
            const quint64 needed = uncompressedSize(tif, i, perPlane);
            if (bytes < needed)
                return QStringLiteral("the file ends before its image data (%1 %2 holds %3 of the %4 bytes of its "
                                      "pixels)")
                    .arg(unit)
                    .arg(i + 1)
                    .arg(bytes)
                    .arg(needed);
            uncompressed += needed;
            if (uncompressed > size)
                return QStringLiteral("the file ends before its image data (its %1s need more bytes than the file "
                                      "has)")
                    .arg(unit);
        } else if (expansion > 0) {
            const quint64 decoded = uncompressedSize(tif, i, perPlane);
            if (bytes < (decoded + expansion - 1) / expansion)
                return QStringLiteral("the file ends before its image data (%1 %2 holds %3 bytes, too few for the %4 "
                                      "bytes of its pixels)")
                    .arg(unit)
                    .arg(i + 1)
                    .arg(bytes)
                    .arg(decoded);
        }
    }
    return {};
}

qint64 TiffLayout::decodedUnit(tiff* tif) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const qint64 unit = TIFFIsTiled(tif) ? qint64(TIFFTileSize64(tif)) : qint64(TIFFStripSize64(tif));
    // Planes in strips of their own are decoded side by side: colour and alpha, four at the most.
    const qint64 planes = planar == PLANARCONFIG_SEPARATE ? std::clamp<qint64>(samples, 1, 4) : 1;
    return unit > 0 ? unit * planes : 0;
}

QString TiffLayout::refusal(const QString& path) {
    const TiffFile::Ptr tif = TiffFile::open(path, "rm");
    return tif ? refusal(tif.get()) : QString();
}
