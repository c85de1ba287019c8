#include "TiffFixtures.h"

#include <QFile>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

using TiffFixtures::Entry;
using TiffFixtures::kDataOffset;

void put16(QByteArray& bytes, int at, uint32_t value) {
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char((value >> 8) & 0xff);
}

void put32(QByteArray& bytes, int at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

uint32_t sample(const TiffFixtures::Layout& layout, int x, int y, int s) {
    if (layout.samples)
        return layout.samples(x, y, s);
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

constexpr uint32_t kSide = 16384;
constexpr uint32_t kPastTheEnd = 1u << 20;
constexpr uint32_t kRgbBytes = kSide * kSide * 3;

// The common entries of a 16384 x 16384 picture of `samples` 8-bit samples a pixel (photometric as given), in
// ascending tag order around the placement entries.
std::vector<Entry> picture(uint16_t photometric, uint32_t samples, uint16_t compression,
                           const std::vector<Entry>& placement, bool planar = false) {
    std::vector<Entry> entries = {{256, 4, {kSide}},
                                  {257, 4, {kSide}},
                                  {258, 3, std::vector<uint32_t>(samples, 8)},
                                  {259, 3, {compression}},
                                  {262, 3, {photometric}}};
    std::vector<Entry> after = {{277, 3, {samples}}, {284, 3, {planar ? 2u : 1u}}};
    for (const Entry& e : placement)
        (e.tag < 277 ? entries : after).push_back(e);
    std::sort(after.begin(), after.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    entries.insert(entries.end(), after.begin(), after.end());
    return entries;
}

// One strip of the whole picture at `offset`, `bytes` long.
std::vector<Entry> oneStrip(uint32_t offset, uint32_t bytes) {
    return {{273, 4, {offset}}, {278, 4, {kSide}}, {279, 4, {bytes}}};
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

std::vector<TiffFixtures::Crafted> TiffFixtures::declaringMoreThanTheyHold() {
    std::vector<Crafted> files;
    for (const auto& [name, compression] : {std::pair{"uncompressed", COMPRESSION_NONE},
                                            {"LZW", COMPRESSION_LZW},
                                            {"deflate", COMPRESSION_ADOBE_DEFLATE}})
        files.push_back({name, handMade(picture(PHOTOMETRIC_RGB, 3, compression,
                                                oneStrip(kPastTheEnd, compression == 1 ? kRgbBytes : 4096)))});
    // 64 bytes where 805 MB of rows belong.
    files.push_back(
        {"an uncompressed strip shorter than its rows",
         handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_NONE, oneStrip(kDataOffset, 64)), QByteArray(64, '\x40'))});
    // A strip a row, every one of them the same block of real bytes: a picture of 805 MB from a file of 180 KB. Then
    // the same with the last strip past the end.
    for (const bool lastPastTheEnd : {false, true}) {
        const uint32_t row = kSide * 3;
        std::vector<uint32_t> offsets(kSide, kDataOffset), counts(kSide, row);
        if (lastPastTheEnd)
            offsets.back() = kPastTheEnd;
        files.push_back({lastPastTheEnd ? "16384 uncompressed strips, the last past the end"
                                        : "16384 uncompressed strips sharing one row's bytes",
                         handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_NONE,
                                          {{273, 4, offsets}, {278, 4, {1}}, {279, 4, counts}}),
                                  QByteArray(int(row), '\x60'))});
    }
    // 256 x 256 tiles, every one past the end.
    for (const auto& [name, compression] :
         {std::pair{"uncompressed tiles", COMPRESSION_NONE}, {"deflate tiles", COMPRESSION_ADOBE_DEFLATE}}) {
        const uint32_t tiles = (kSide / 256) * (kSide / 256);
        std::vector<uint32_t> offsets(tiles), counts(tiles, compression == 1 ? 256u * 256u * 3u : 4096u);
        for (uint32_t i = 0; i < tiles; ++i)
            offsets[i] = kPastTheEnd + i * 4096;
        files.push_back(
            {name, handMade(picture(PHOTOMETRIC_RGB, 3, compression,
                                    {{322, 3, {256}}, {323, 3, {256}}, {324, 4, offsets}, {325, 4, counts}}))});
    }
    // Planes in strips of their own: red and green in the file (LZW codes that end at once), blue past the end.
    files.push_back({"the blue plane's strip", handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_LZW,
                                                                {{273, 4, {kDataOffset, kDataOffset, kPastTheEnd}},
                                                                 {278, 4, {kSide}},
                                                                 {279, 4, {64, 64, 4096}}},
                                                                true),
                                                        QByteArray(64, '\x80'))});
    // Compressed strips in the file, whose data ends at once: the first row fails, having written next to nothing. As
    // one strip of RGB and alpha, libtiff's RGBA interface would decode it whole into a buffer of 1 GiB, written with
    // zeros first: refused before.
    const QByteArray endsAtOnce(64, '\x80');
    files.push_back({"an LZW strip that ends at once",
                     handMade(picture(PHOTOMETRIC_RGB, 3, COMPRESSION_LZW, oneStrip(kDataOffset, 64)), endsAtOnce)});
    {
        std::vector<Entry> rgba = picture(PHOTOMETRIC_RGB, 4, COMPRESSION_LZW, oneStrip(kDataOffset, 64));
        rgba.push_back({338, 3, {EXTRASAMPLE_UNASSALPHA}});
        files.push_back({"one LZW strip of RGB and alpha", handMade(rgba, endsAtOnce)});
        // The same strip within what one read may take, 201 MB, which its 64 bytes cannot stand for: libtiff's LZW
        // decoder, running out of data at once, zeroed the whole strip first (2 s here).
        rgba[0].values = {3073};
        files.push_back({"a 64-byte LZW strip for 201 MB of RGB and alpha", handMade(rgba, endsAtOnce)});
    }
    // A picture of 64 x 48 pixels whose pixels each have 56321 16-bit samples: one strip of 346 MB for libtiff's
    // RGBA interface, in Qt's reader too, to decode (from 100 KB, which LZW could expand that far); refused before.
    files.push_back({"64 x 48 gray pixels of 56321 samples each",
                     handMade({{256, 3, {64}},
                               {257, 3, {48}},
                               {258, 3, {16}},
                               {259, 3, {COMPRESSION_LZW}},
                               {262, 3, {PHOTOMETRIC_MINISBLACK}},
                               {273, 4, {kDataOffset}},
                               {277, 3, {56321}},
                               {278, 3, {48}},
                               {279, 4, {100 * 1024}},
                               {284, 3, {PLANARCONFIG_CONTIG}}},
                              QByteArray(100 * 1024, '\x80')),
                     false, "would take 331 MB to decode"});
    files.push_back({"a CMYK strip",
                     handMade(picture(PHOTOMETRIC_SEPARATED, 4, COMPRESSION_LZW, oneStrip(kPastTheEnd, 4096))), true});
    return files;
}
