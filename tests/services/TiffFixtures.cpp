#include "TiffFixtures.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>

namespace {

void put16(QByteArray& bytes, int at, uint32_t value) {
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char((value >> 8) & 0xff);
}

void put32(QByteArray& bytes, int at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

uint32_t sample(const TiffFixtures::Layout& layout, int x, int y, int s) {
    const uint32_t v = uint32_t(x * 7 + y * 13 + s * 85);
    return layout.bits == 16 ? (v * 97u + uint32_t(y)) & 0xffffu : v & 0xffu;
}

// The samples of rows first..first + rows - 1, columns x0..x0 + columns - 1, of one plane (or of all, chunky).
std::vector<unsigned char> unit(const TiffFixtures::Layout& layout, int samples, int x0, int first, int columns,
                                int rows, int plane) {
    const int perPixel = layout.planar ? 1 : samples;
    const int bytes = layout.bits / 8;
    std::vector<unsigned char> out(size_t(columns) * size_t(rows) * size_t(perPixel) * size_t(bytes));
    size_t at = 0;
    for (int y = first; y < first + rows; ++y) {
        for (int x = x0; x < x0 + columns; ++x) {
            for (int p = 0; p < perPixel; ++p) {
                const uint32_t v = sample(layout, x, y, layout.planar ? plane : p);
                out[at++] = uchar(v & 0xff);
                if (bytes == 2)
                    out[at++] = uchar(v >> 8);
            }
        }
    }
    return out;
}

} // namespace

QByteArray TiffFixtures::handMade(const std::vector<Entry>& entries, const QByteArray& data) {
    const uint32_t directory = (kDataOffset + uint32_t(data.size()) + 1) & ~1u;
    uint32_t extra = directory + 2 + uint32_t(entries.size()) * 12 + 4;
    QByteArray bytes(int(extra), '\0');
    bytes[0] = 'I';
    bytes[1] = 'I';
    put16(bytes, 2, 42);
    put32(bytes, 4, directory);
    bytes.replace(int(kDataOffset), int(data.size()), data);
    put16(bytes, int(directory), uint32_t(entries.size()));
    int at = int(directory) + 2;
    for (const Entry& e : entries) {
        const uint32_t size = e.type == 3 ? 2 : 4;
        put16(bytes, at, e.tag);
        put16(bytes, at + 2, e.type);
        put32(bytes, at + 4, uint32_t(e.values.size()));
        const bool inline_ = e.values.size() * size <= 4;
        int valueAt = at + 8;
        if (!inline_) {
            put32(bytes, at + 8, extra);
            valueAt = int(extra);
            extra += uint32_t(e.values.size()) * size;
            bytes.resize(int(extra));
        }
        for (uint32_t v : e.values) {
            if (size == 2)
                put16(bytes, valueAt, v);
            else
                put32(bytes, valueAt, v);
            valueAt += int(size);
        }
        at += 12;
    }
    return bytes;
}

bool TiffFixtures::write(const QString& path, int width, int height, const Layout& layout, const QByteArray& icc) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const int samples = layout.colours + (layout.alpha ? 1 : 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.alpha) {
        const uint16_t kind = layout.alpha;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            red[size_t(i)] = uint16_t(i * 257);
            green[size_t(i)] = uint16_t((255 - i) * 257);
            blue[size_t(i)] = uint16_t(((i * 5) & 255) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (layout.compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    const int planes = layout.planar ? samples : 1;
    bool ok = true;
    if (layout.tile > 0) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(layout.tile));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(layout.tile));
        for (int plane = 0; plane < planes && ok; ++plane) {
            for (int y = 0; y < height && ok; y += layout.tile) {
                for (int x = 0; x < width && ok; x += layout.tile) {
                    std::vector<unsigned char> tile = unit(layout, samples, x, y, layout.tile, layout.tile, plane);
                    ok = TIFFWriteTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, uint16_t(plane)) >= 0;
                }
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     layout.rowsPerStrip ? layout.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
        for (int plane = 0; plane < planes && ok; ++plane) {
            for (int y = 0; y < height && ok; ++y) {
                std::vector<unsigned char> row = unit(layout, samples, 0, y, width, 1, plane);
                ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) == 1;
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

int TiffFixtures::distance(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return worst;
}
