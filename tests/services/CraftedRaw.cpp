#include "CraftedRaw.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace CraftedRaw {

namespace {

// One Huffman table for the differences' categories 0 to 16: categories 0 to 14 in four bits, 15 and 16 in six.
constexpr int kShortCodes = 15;

class BitWriter {
public:
    explicit BitWriter(QByteArray& out)
        : out(out) {}
    void put(quint32 bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current = quint8((current << 1) | ((bits >> i) & 1));
            if (++filled == 8)
                flushByte();
        }
    }
    void finish() {
        while (filled != 0)
            put(1, 1); // padded with ones, as JPEG pads
    }

private:
    void flushByte() {
        out.append(char(current));
        if (current == 0xFF)
            out.append('\0');
        current = 0;
        filled = 0;
    }
    QByteArray& out;
    quint8 current = 0;
    int filled = 0;
};

void putCode(BitWriter& bits, int category) {
    if (category < kShortCodes)
        bits.put(quint32(category), 4);
    else
        bits.put(quint32(0x3C + (category - kShortCodes)), 6);
}

int categoryOf(int diff) {
    int magnitude = std::abs(diff);
    int category = 0;
    while (magnitude) {
        ++category;
        magnitude >>= 1;
    }
    return category;
}

void appendMarker(QByteArray& out, quint8 marker, const QByteArray& body) {
    out.append(char(0xFF)).append(char(marker));
    const quint16 length = quint16(body.size() + 2);
    out.append(char(length >> 8)).append(char(length & 0xFF)).append(body);
}

// The little-endian TIFF being written.
struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value; // the bytes of the values
};

void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

Entry shorts(quint16 tag, const QList<quint16>& values) {
    QByteArray bytes;
    for (quint16 v : values)
        put16(bytes, v);
    return {tag, 3, quint32(values.size()), bytes};
}
Entry longs(quint16 tag, const std::vector<quint32>& values) {
    QByteArray bytes;
    for (quint32 v : values)
        put32(bytes, v);
    return {tag, 4, quint32(values.size()), bytes};
}
Entry bytesOf(quint16 tag, const QByteArray& values) {
    return {tag, 1, quint32(values.size()), values};
}
Entry ascii(quint16 tag, const QByteArray& text) {
    QByteArray bytes = text;
    bytes.append('\0');
    return {tag, 2, quint32(bytes.size()), bytes};
}
Entry rationals(quint16 tag, quint16 type, const QList<double>& values) {
    QByteArray bytes;
    for (double v : values) {
        put32(bytes, quint32(qint32(v * 10000.0)));
        put32(bytes, 10000);
    }
    return {tag, type, quint32(values.size()), bytes};
}

} // namespace

QByteArray losslessJpeg(int width, int height, const Samples& sample) {
    QByteArray out("\xFF\xD8", 2);
    QByteArray dht;
    dht.append('\0'); // class 0 (DC, which lossless JPEG uses), table 0
    for (int length = 1; length <= 16; ++length)
        dht.append(char(length == 4 ? kShortCodes : length == 6 ? 2 : 0));
    for (int category = 0; category <= 16; ++category)
        dht.append(char(category));
    appendMarker(out, 0xC4, dht);
    QByteArray sof;
    sof.append(char(16)); // precision
    sof.append(char(height >> 8)).append(char(height & 0xFF)).append(char(width >> 8)).append(char(width & 0xFF));
    sof.append(char(1)).append(char(1)).append(char(0x11)).append('\0');
    appendMarker(out, 0xC3, sof);
    // One component with table 0, predictor 1 (the sample to the left), no point transform.
    appendMarker(out, 0xDA, QByteArray("\x01\x01\x00\x01\x00\x00", 6));
    BitWriter bits(out);
    std::vector<int> row(size_t(std::max(width, 0)));
    int above = 1 << 15;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int value = sample(x, y);
            const int predicted = x == 0 ? above : row[size_t(x - 1)];
            const int diff = value - predicted;
            const int category = categoryOf(diff);
            putCode(bits, category);
            if (category > 0 && category < 16)
                bits.put(quint32(diff > 0 ? diff : diff + (1 << category) - 1), category);
            row[size_t(x)] = value;
        }
        above = row[0];
    }
    bits.finish();
    out.append("\xFF\xD9", 2);
    return out;
}

Samples photoSamples(int width, int height) {
    return [width, height](int x, int y) {
        std::uint32_t seed = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 28) - 8;
        const int base =
            4000 + int(qint64(x) * 30000 / std::max(width, 1)) + int(qint64(y) * 15000 / std::max(height, 1));
        // The colour of the site the RGGB pattern puts there.
        const int site = (y % 2) * 2 + (x % 2);
        const int scaled = site == 0 ? base * 3 / 4 : site == 3 ? base / 2 : base;
        return std::clamp(scaled + grain, 0, 60000);
    };
}

quint32 tilesAcross(const Dng& spec) {
    return spec.tileWidth ? (spec.width + spec.tileWidth - 1) / spec.tileWidth : 1;
}

quint32 tilesDown(const Dng& spec) {
    return spec.tileHeight ? (spec.height + spec.tileHeight - 1) / spec.tileHeight : 1;
}

QByteArray dng(const Dng& spec) {
    const quint32 tiles = tilesAcross(spec) * tilesDown(spec);
    QList<Entry> entries = {
        longs(254, {0}),
        longs(256, {spec.width}),
        longs(257, {spec.height}),
        shorts(258, {16}),
        shorts(259, {spec.compression}),
        shorts(262, {32803}), // colour-filter array
        ascii(271, "Vistrel Test"),
        ascii(272, "Crafted CFA"),
        shorts(277, {1}),
        shorts(284, {1}),
        longs(322, {spec.tileWidth}),
        longs(323, {spec.tileHeight}),
        longs(324, std::vector<quint32>(tiles, 0)), // offsets, filled below
        longs(325, std::vector<quint32>(tiles, 0)), // byte counts, filled below
        shorts(33421, {2, 2}),
        bytesOf(33422, QByteArray("\x00\x01\x01\x02", 4)),
        bytesOf(spec.dngTags ? 50706 : 50000, QByteArray("\x01\x04\x00\x00", 4)),
        bytesOf(spec.dngTags ? 50707 : 50001, QByteArray("\x01\x01\x00\x00", 4)),
        ascii(50708, "Vistrel Test Crafted CFA"),
        longs(50717, {60000}),
        // XYZ (D65) to linear sRGB: the camera is linear sRGB.
        rationals(
            50721, 10,
            {3.2404542, -1.5371385, -0.4985314, -0.9692660, 1.8760108, 0.0415560, 0.0556434, -0.2040259, 1.0572252}),
        rationals(50728, 5, {1.0, 1.0, 1.0}),
        shorts(50778, {21}),
    };
    // Header, directory, the values that do not fit in an entry, then the blocks.
    const quint32 directory = 8;
    const quint32 directorySize = 2 + 12 * quint32(entries.size()) + 4;
    quint32 valuesSize = 0;
    for (const Entry& e : entries)
        if (e.value.size() > 4)
            valuesSize += quint32(e.value.size() + (e.value.size() & 1));
    quint32 blockStart = directory + directorySize + valuesSize;
    std::vector<quint32> blockOffsets;
    for (const QByteArray& block : spec.blocks) {
        blockOffsets.push_back(blockStart);
        blockStart += quint32(block.size());
    }
    const quint32 fileEnd = blockStart;
    std::vector<quint32> offsets(tiles), counts(tiles);
    for (quint32 i = 0; i < tiles; ++i) {
        const int block = spec.tileBlocks.isEmpty() ? 0 : spec.tileBlocks.value(qsizetype(i), spec.tileBlocks.last());
        const bool past = block < 0 || block >= spec.blocks.size();
        offsets[i] = past ? fileEnd + 4096 + i * 16 : blockOffsets[size_t(block)];
        counts[i] = spec.declaredBytes ? spec.declaredBytes : past ? 4096 : quint32(spec.blocks[block].size());
    }
    for (Entry& e : entries) {
        if (e.tag == 324)
            e = longs(324, offsets);
        else if (e.tag == 325)
            e = longs(325, counts);
    }

    QByteArray out("II*\0", 4);
    put32(out, directory);
    put16(out, quint16(entries.size()));
    quint32 valueAt = directory + directorySize;
    QByteArray values;
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.value.size() <= 4) {
            out.append(e.value);
            out.append(QByteArray(4 - e.value.size(), '\0'));
        } else {
            put32(out, valueAt);
            values.append(e.value);
            if (e.value.size() & 1)
                values.append('\0');
            valueAt += quint32(e.value.size() + (e.value.size() & 1));
        }
    }
    put32(out, 0);
    out.append(values);
    for (const QByteArray& block : spec.blocks)
        out.append(block);
    if (spec.cutAt >= 0 && spec.cutAt < out.size())
        out.truncate(qsizetype(spec.cutAt));
    return out;
}

Dng photoDng(quint32 width, quint32 height, quint32 tile, quint16 compression) {
    Dng spec;
    spec.width = width;
    spec.height = height;
    spec.tileWidth = tile;
    spec.tileHeight = tile;
    spec.compression = compression;
    const Samples picture = photoSamples(int(width), int(height));
    for (quint32 ty = 0; ty < tilesDown(spec); ++ty) {
        for (quint32 tx = 0; tx < tilesAcross(spec); ++tx) {
            // Tiles hang over the picture's edge; what lies beyond it repeats the edge.
            const Samples inTile = [&](int x, int y) {
                return picture(int(std::min(width - 1, tx * tile + quint32(x))),
                               int(std::min(height - 1, ty * tile + quint32(y))));
            };
            if (compression == 7) {
                spec.blocks.append(losslessJpeg(int(tile), int(tile), inTile));
            } else {
                QByteArray raw(qsizetype(tile) * tile * 2, '\0');
                for (quint32 y = 0; y < tile; ++y)
                    for (quint32 x = 0; x < tile; ++x)
                        qToLittleEndian(quint16(inTile(int(x), int(y))), raw.data() + 2 * (y * tile + x));
                spec.blocks.append(raw);
            }
            spec.tileBlocks.append(int(spec.blocks.size() - 1));
        }
    }
    return spec;
}

namespace {
QByteArray oneSharedTile(quint32 side, bool dngTags) {
    Dng spec;
    spec.width = spec.height = side;
    spec.dngTags = dngTags;
    spec.blocks.append(losslessJpeg(256, 256, photoSamples(256, 256)));
    spec.tileBlocks = {0};
    return dng(spec);
}
} // namespace

QByteArray dngOfOneSharedTile(quint32 side) {
    return oneSharedTile(side, true);
}

QByteArray cfaTiffOfOneSharedTile(quint32 side) {
    return oneSharedTile(side, false);
}

QByteArray dngOfStarvedTiles(quint32 side) {
    Dng spec;
    spec.width = spec.height = side;
    spec.tileWidth = spec.tileHeight = 512;
    const QByteArray stream = losslessJpeg(512, 512, photoSamples(512, 512));
    // The header and the first bytes of the coded samples.
    for (quint32 i = 0; i < tilesAcross(spec) * tilesDown(spec); ++i) {
        spec.blocks.append(stream.left(64));
        spec.tileBlocks.append(int(i));
    }
    return dng(spec);
}

QByteArray dngWithTilesPastTheEnd() {
    Dng spec = photoDng(256, 256, 256, 7);
    spec.width = spec.height = 8192;
    spec.tileBlocks = {0, -1};
    return dng(spec);
}

QByteArray dngOfCutStream(bool fileCut) {
    Dng spec = photoDng(1024, 1024, 1024, 7);
    const QByteArray whole = dng(spec);
    const qint64 streamStart = whole.size() - spec.blocks[0].size();
    if (fileCut) {
        spec.cutAt = streamStart + 2048;
    } else {
        spec.blocks[0].truncate(2048);
    }
    return dng(spec);
}

QByteArray dngOfZeroWidthTiles() {
    Dng spec = photoDng(64, 64, 64, 7);
    spec.tileWidth = 0;
    return dng(spec);
}

QByteArray dngEndingInItsStream() {
    Dng spec = photoDng(64, 64, 64, 7);
    // A lossless JPEG codes each sample in a bit at the least: a quarter of its stream holds more than that.
    spec.blocks[0].truncate(spec.blocks[0].size() / 4);
    return dng(spec);
}

QByteArray dngOfDamagedStream() {
    Dng spec = photoDng(64, 64, 64, 7);
    // A marker where the coded samples should go on: the decoder runs out of bits in the middle of the file.
    QByteArray& stream = spec.blocks[0];
    stream.replace(stream.size() / 2, 2, QByteArray("\xFF\xD9", 2));
    return dng(spec);
}

QByteArray cfaTiffWithoutItsStreams() {
    Dng spec;
    spec.width = spec.height = 2048;
    spec.tileWidth = spec.tileHeight = 512;
    spec.dngTags = false;
    for (int i = 0; i < 16; ++i) {
        spec.blocks.append(QByteArray(40000, char(0x55)));
        spec.tileBlocks.append(i);
    }
    return dng(spec);
}

} // namespace CraftedRaw
