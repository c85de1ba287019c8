#include "CmykTiffReader.h"

#include "ImageLimits.h"
#include "ImageReadFailure.h"
#include "TiffFile.h"
#include "TiffLayout.h"

#include <QDebug>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kInks = 4;

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    bool planar = false;
    // Samples of one pixel in one read unit: all of them when chunky, one when planar.
    int perUnit() const { return planar ? 1 : samples; }
};

bool readLayout(TIFF* tif, Layout& layout) {
    uint16_t photometric = 0, inkSet = INKSET_CMYK, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_SEPARATED ||
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height) != 1)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    layout.planar = planar == PLANARCONFIG_SEPARATE;
    return inkSet == INKSET_CMYK && format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16) &&
           int(layout.samples) - int(extraCount) == kInks &&
           ImageReadFailure::acceptableSize(layout.width, layout.height);
}

// A read unit (a row, or a tile) is one allocation for a file from outside: its size, which grows with the extra
// samples a directory declares, is held to what any reader's unit may take, before room is made for the samples.
bool unitFits(tmsize_t size, size_t needed) {
    return size > 0 && size_t(size) >= needed && qint64(size) <= TiffLayout::maxReadUnit;
}

bool allocate(const Layout& layout, CmykSamples& out) {
    return out.allocate(int(layout.width), int(layout.height), int(layout.bits));
}

// Copies the inks of `rows` x `columns` pixels from a read unit (unitStride bytes a row) to (x, y) of out; a
// planar unit holds one ink, `plane`.
void copyUnit(const unsigned char* unit, size_t unitStride, const Layout& layout, int plane, uint32_t x, uint32_t y,
              uint32_t columns, uint32_t rows, CmykSamples& out) {
    const size_t b = size_t(layout.bits / 8);
    const size_t pixel = b * size_t(layout.perUnit());
    for (uint32_t r = 0; r < rows; ++r) {
        const unsigned char* from = unit + r * unitStride;
        unsigned char* to = out.bytes.data() + size_t(y + r) * size_t(out.rowBytes()) + size_t(x) * kInks * b;
        if (!layout.planar && layout.samples == kInks) {
            std::memcpy(to, from, size_t(columns) * kInks * b);
            continue;
        }
        for (uint32_t c = 0; c < columns; ++c) {
            if (layout.planar)
                std::memcpy(to + (size_t(c) * kInks + size_t(plane)) * b, from + c * pixel, b);
            else
                std::memcpy(to + size_t(c) * kInks * b, from + c * pixel, kInks * b);
        }
    }
}

bool readStrips(TIFF* tif, const Layout& layout, CmykSamples& out) {
    const tmsize_t size = TIFFScanlineSize(tif);
    if (!unitFits(size, size_t(layout.width) * size_t(layout.perUnit()) * size_t(layout.bits / 8)) ||
        !allocate(layout, out))
        return false;
    std::vector<unsigned char> line(static_cast<size_t>(size));
    const int planes = layout.planar ? kInks : 1;
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t y = 0; y < layout.height; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, uint16_t(plane)) != 1)
                return false;
            out.growTo(int(y) + 1);
            copyUnit(line.data(), 0, layout, plane, 0, y, layout.width, 1, out);
        }
    }
    return true;
}

bool readTiles(TIFF* tif, const Layout& layout, CmykSamples& out) {
    uint32_t tileWidth = 0, tileHeight = 0;
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight) != 1 || tileWidth == 0 || tileHeight == 0)
        return false;
    const tmsize_t size = TIFFTileSize(tif);
    const size_t stride = size_t(tileWidth) * size_t(layout.perUnit()) * size_t(layout.bits / 8);
    if (!unitFits(size, stride * tileHeight) || !allocate(layout, out))
        return false;
    std::vector<unsigned char> tile(static_cast<size_t>(size));
    const int planes = layout.planar ? kInks : 1;
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t y = 0; y < layout.height; y += tileHeight) {
            for (uint32_t x = 0; x < layout.width; x += tileWidth) {
                if (TIFFReadTile(tif, tile.data(), x, y, 0, uint16_t(plane)) < 0)
                    return false;
                const uint32_t columns = std::min(tileWidth, layout.width - x);
                const uint32_t rows = std::min(tileHeight, layout.height - y);
                out.growTo(int(y + rows));
                copyUnit(tile.data(), stride, layout, plane, x, y, columns, rows, out);
            }
        }
    }
    return true;
}

} // namespace

CmykSamples CmykTiffReader::read(const QString& path) {
    CmykSamples samples;
    TiffFile::Ptr tif = TiffFile::open(path, "r");
    Layout layout;
    if (!tif || !readLayout(tif.get(), layout))
        return {};
    if (const QString why = TiffLayout::refusal(tif.get()); !why.isEmpty()) {
        qWarning().noquote() << "Cannot show" << path << "-" << why;
        ImageReadFailure::note(ImageReadFailure::sentence(why));
        return {};
    }
    bool read = false;
    try {
        read = TIFFIsTiled(tif.get()) ? readTiles(tif.get(), layout, samples) : readStrips(tif.get(), layout, samples);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    return read && samples.isValid() ? std::move(samples) : CmykSamples();
}
