#include "DngLayout.h"

#include "tiff/TiffFile.h"
#include "tiff/TiffLayout.h"

#include <tiffio.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kPhotometricCfa = 32803;
constexpr uint16_t kPhotometricLinearRaw = 34892;
// More directories than any DNG has (a raw image, its previews, a mask or two): a file that links more loops.
constexpr int kMaxDirectories = 64;

bool isMainRaw(TIFF* tif) {
    uint16_t photometric = 0;
    uint32_t subfileType = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SUBFILETYPE, &subfileType);
    return (photometric == kPhotometricCfa || photometric == kPhotometricLinearRaw) && (subfileType & 1) == 0;
}

QString rawRefusal(TIFF* tif) {
    if (QString why = TiffLayout::refusal(tif); !why.isEmpty())
        return why;
    const bool tiled = TIFFIsTiled(tif);
    const QString unit = tiled ? QStringLiteral("tile") : QStringLiteral("strip");
    if (tiled) {
        uint32_t width = 0, length = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &length);
        if (width == 0 || length == 0)
            return QStringLiteral("its raw data is in tiles of %1 x %2 pixels").arg(width).arg(length);
    }
    uint16_t compression = COMPRESSION_NONE;
    uint16_t bits = 16;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const uint32_t striles = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::vector<std::pair<quint64, quint64>> spans;
    spans.reserve(striles);
    for (uint32_t i = 0; i < striles; ++i) {
        int failed = 0;
        const quint64 offset = TIFFGetStrileOffsetWithErr(tif, i, &failed);
        const quint64 bytes = TIFFGetStrileByteCountWithErr(tif, i, &failed);
        spans.emplace_back(offset, bytes);
        // In a raw directory JPEG is lossless JPEG, whose Huffman codes take a bit at the least for every sample.
        if (compression == COMPRESSION_JPEG && bits > 0) {
            const quint64 decoded = tiled ? quint64(TIFFTileSize64(tif)) : quint64(TIFFStripSize64(tif));
            const quint64 samples = decoded * 8 / bits;
            if (bytes < samples / 8)
                return QStringLiteral("the file ends before its image data (%1 %2 holds %3 bytes, too few for the %4 "
                                      "samples it codes)")
                    .arg(unit)
                    .arg(i + 1)
                    .arg(bytes)
                    .arg(samples);
        }
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].first + spans[i - 1].second)
            return QStringLiteral("its %1s share their data (a %1 holds the bytes of another)").arg(unit);
    return {};
}

} // namespace

QString DngLayout::refusal(const QString& path) {
    const TiffFile::Ptr tif = TiffFile::open(path, "rm");
    if (!tif)
        return QStringLiteral("its directory of images cannot be read");
    // The main chain of directories, and each one's sub-directories, where DNG writers put the raw image.
    std::vector<toff_t> subdirectories;
    int directories = 0;
    bool foundRaw = false;
    do {
        if (++directories > kMaxDirectories)
            return QStringLiteral("it links more directories of images than any photograph has");
        if (isMainRaw(tif.get())) {
            foundRaw = true;
            if (QString why = rawRefusal(tif.get()); !why.isEmpty())
                return why;
        }
        uint16_t count = 0;
        toff_t* offsets = nullptr;
        if (TIFFGetField(tif.get(), TIFFTAG_SUBIFD, &count, &offsets) && offsets)
            subdirectories.insert(subdirectories.end(), offsets, offsets + count);
    } while (TIFFReadDirectory(tif.get()));
    for (const toff_t offset : subdirectories) {
        if (++directories > kMaxDirectories)
            return QStringLiteral("it links more directories of images than any photograph has");
        if (!TIFFSetSubDirectory(tif.get(), offset))
            continue;
        if (isMainRaw(tif.get())) {
            foundRaw = true;
            if (QString why = rawRefusal(tif.get()); !why.isEmpty())
                return why;
        }
    }
    return foundRaw ? QString() : QStringLiteral("it holds no raw image");
}
