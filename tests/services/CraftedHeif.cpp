#include "CraftedHeif.h"

#include <QtEndian>

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <optional>

namespace CraftedHeif {

namespace {

void put8(QByteArray& out, quint8 v) {
    out.append(char(v));
}
void put16(QByteArray& out, quint16 v) {
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

QByteArray box(const char* type, const QByteArray& payload) {
    QByteArray out;
    put32(out, quint32(payload.size() + 8));
    out.append(type, 4);
    out.append(payload);
    return out;
}

QByteArray fullBox(const char* type, quint8 version, quint32 flags, const QByteArray& payload) {
    QByteArray body;
    put32(body, (quint32(version) << 24) | (flags & 0xFFFFFF));
    body.append(payload);
    return box(type, body);
}

// The payload of the first box of a type among the boxes in [from, to) of the bytes, searching the containers named.
std::optional<QByteArray> find(const QByteArray& bytes, qsizetype from, qsizetype to, const QList<QByteArray>& path) {
    qsizetype at = from;
    while (at + 8 <= to) {
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (size < 8 || at + qsizetype(size) > to)
            return std::nullopt;
        if (type == path.first()) {
            if (path.size() == 1)
                return bytes.mid(at + 8, size - 8);
            // meta is a full box; iprp and ipco are plain containers.
            const qsizetype inner = at + 8 + (type == "meta" ? 4 : 0);
            return find(bytes, inner, at + size, path.mid(1));
        }
        at += size;
    }
    return std::nullopt;
}

struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};

heif_error collect(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// Everything but the item tables: the file type, and a meta box around the tables given, then the data.
struct Item {
    quint32 id;
    const char* type;
    int extentOf; // index into the data blocks, or -1 for the grid's description in idat
    QList<quint16> properties;
    // Properties given to the item again in an entry of a second ipma box; none when empty.
    QList<quint16> laterProperties = {};
};

// The tables of one meta box and the data its items lie in.
struct MetaTables {
    QList<Item> items;
    quint32 primary = 1;
    QList<QPair<quint32, QList<quint32>>> references;
    QList<QByteArray> properties;
    QList<QByteArray> blocks;
    QByteArray idat;
};

QByteArray metaBox(const MetaTables& tables, const QList<quint32>& blockOffsets) {
    const QList<Item>& items = tables.items;
    QByteArray hdlr;
    put32(hdlr, 0);
    hdlr.append("pict");
    hdlr.append(QByteArray(12, '\0'));
    hdlr.append('\0');
    QByteArray pitm;
    put16(pitm, quint16(tables.primary));
    QByteArray entries;
    put16(entries, quint16(items.size()));
    for (const Item& item : items) {
        QByteArray infe;
        put16(infe, quint16(item.id));
        put16(infe, 0);
        infe.append(item.type, 4);
        infe.append('\0');
        entries.append(fullBox("infe", 2, 0, infe));
    }
    QByteArray iref;
    for (const auto& [from, to] : tables.references) {
        QByteArray dimg;
        put16(dimg, quint16(from));
        put16(dimg, quint16(to.size()));
        for (const quint32 id : to)
            put16(dimg, quint16(id));
        iref.append(box("dimg", dimg));
    }
    QByteArray ipco;
    for (const QByteArray& property : tables.properties)
        ipco.append(property);
    // Property indices take 7 bits, or 15 once the file holds more than 127 properties.
    const bool wide = tables.properties.size() > 127;
    const auto ipma = [&](bool later) {
        QByteArray entries;
        quint32 count = 0;
        for (const Item& item : items) {
            const QList<quint16>& given = later ? item.laterProperties : item.properties;
            if (later && given.isEmpty())
                continue;
            ++count;
            put16(entries, quint16(item.id));
            put8(entries, quint8(given.size()));
            for (const quint16 index : given) {
                if (wide)
                    put16(entries, quint16(0x8000 | index));
                else
                    put8(entries, quint8(0x80 | index));
            }
        }
        QByteArray payload;
        put32(payload, count);
        return count == 0 && later ? QByteArray() : fullBox("ipma", 0, wide ? 1 : 0, payload + entries);
    };
    QByteArray iloc;
    put8(iloc, 0x44); // offsets and lengths of 4 bytes
    put8(iloc, 0x00); // no base offset, no index
    put16(iloc, quint16(items.size()));
    for (const Item& item : items) {
        put16(iloc, quint16(item.id));
        put16(iloc, item.extentOf < 0 ? 1 : 0); // construction method: idat, or the file
        put16(iloc, 0);
        put16(iloc, 1);
        put32(iloc, item.extentOf < 0 ? 0 : blockOffsets.value(item.extentOf));
        put32(iloc, quint32(item.extentOf < 0 ? tables.idat.size() : tables.blocks.value(item.extentOf).size()));
    }
    QByteArray meta = fullBox("hdlr", 0, 0, hdlr) + fullBox("pitm", 0, 0, pitm) + fullBox("iinf", 0, 0, entries);
    if (!tables.references.isEmpty())
        meta += fullBox("iref", 0, 0, iref);
    meta += box("iprp", box("ipco", ipco) + ipma(false) + ipma(true)) + fullBox("iloc", 1, 0, iloc);
    if (!tables.idat.isEmpty())
        meta += box("idat", tables.idat);
    return fullBox("meta", 0, 0, meta);
}

// The file type, a meta box for each of the tables in order, then one mdat of all their data.
QByteArray file(const QList<MetaTables>& metas) {
    const QByteArray ftyp = box("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16));
    // The offsets do not change the size of the tables: lay them out once to learn where the data begin.
    qsizetype at = ftyp.size() + 8;
    for (const MetaTables& tables : metas)
        at += metaBox(tables, QList<quint32>(tables.blocks.size(), 0)).size();
    QByteArray out = ftyp;
    QByteArray mdat;
    for (const MetaTables& tables : metas) {
        QList<quint32> offsets;
        for (const QByteArray& block : tables.blocks) {
            offsets.append(quint32(at + mdat.size()));
            mdat.append(block);
        }
        out += metaBox(tables, offsets);
    }
    return out + box("mdat", mdat);
}

QByteArray file(const QList<Item>& items, quint32 primary, const QList<QPair<quint32, QList<quint32>>>& references,
                const QList<QByteArray>& properties, const QList<QByteArray>& blocks, const QByteArray& idat) {
    return file(QList<MetaTables>{{items, primary, references, properties, blocks, idat}});
}

QByteArray ispe(quint32 width, quint32 height) {
    QByteArray payload;
    put32(payload, width);
    put32(payload, height);
    return fullBox("ispe", 0, 0, payload);
}

QImage tilePicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 255 / width + seed * 37) & 255, (y * 255 / height + seed * 11) & 255,
                                ((x + y) / 4 + seed * 53) & 255));
    return image;
}

// The picture as libheif's encoder takes it for the coding asked.
heif_image* heifPicture(const QImage& source, const Coding& coding = {}) {
    const int width = source.width();
    const int height = source.height();
    // Samples are taken from the picture's 16-bit channels: its grey, or its red, green, blue and alpha.
    const QImage wide = source.convertToFormat(coding.monochrome ? QImage::Format_Grayscale16 : QImage::Format_RGBA64);
    const int taken = coding.monochrome ? 1 : 4;
    const int channels = coding.monochrome ? 1 : coding.alpha ? 4 : 3;
    const bool deep = coding.bits > 8;
    const heif_chroma chroma =
        coding.monochrome ? heif_chroma_monochrome
        : deep            ? (coding.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                          : (coding.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const heif_channel channel = coding.monochrome ? heif_channel_Y : heif_channel_interleaved;
    heif_image* picture = nullptr;
    if (heif_image_create(width, height, coding.monochrome ? heif_colorspace_monochrome : heif_colorspace_RGB, chroma,
                          &picture)
            .code != heif_error_Ok)
        return nullptr;
    heif_image_add_plane(picture, channel, width, height, coding.bits);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, channel, &stride);
    for (int y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const quint16*>(wide.constScanLine(y));
        uint8_t* out = plane + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const quint16 v = quint16(in[taken * x + c] >> (16 - coding.bits));
                if (deep)
                    qToLittleEndian<quint16>(v, out + 2 * (channels * x + c));
                else
                    out[channels * x + c] = uint8_t(v);
            }
    }
    return picture;
}

// The file libheif writes of the picture coded at that quality; empty when it cannot be coded.
QByteArray codedFile(heif_image* picture, int quality) {
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    QByteArray bytes;
    if (picture &&
        heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, quality);
        if (heif_context_encode_image(context.get(), picture, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{1, &collect};
            heif_context_write(context.get(), &writer, &bytes);
        }
        heif_encoder_release(encoder);
    }
    return bytes;
}

} // namespace

Tile encode(const QImage& source) {
    heif_image* picture = heifPicture(source);
    const QByteArray bytes = codedFile(picture, 80);
    heif_image_release(picture);
    // libheif writes one item: its hvcC, and its data as the one extent of its iloc entry.
    Tile tile;
    tile.width = source.width();
    tile.height = source.height();
    const std::optional<QByteArray> hvcC = find(bytes, 0, bytes.size(), {"meta", "iprp", "ipco", "hvcC"});
    const std::optional<QByteArray> iloc = find(bytes, 0, bytes.size(), {"meta", "iloc"});
    if (!hvcC || !iloc || iloc->size() < 6)
        return {};
    tile.hvcC = *hvcC;
    const quint8 version = quint8(iloc->at(0));
    const int offsetSize = quint8(iloc->at(4)) >> 4, lengthSize = quint8(iloc->at(4)) & 15;
    const int baseSize = quint8(iloc->at(5)) >> 4;
    qsizetype at = 6 + 2 + 2 + (version >= 1 ? 2 : 0) + 2; // count, id, method, reference index
    const auto field = [&](int size) {
        quint64 v = 0;
        for (int i = 0; i < size && at < iloc->size(); ++i)
            v = (v << 8) | quint8(iloc->at(at++));
        return v;
    };
    const quint64 base = field(baseSize);
    at += 2; // extent count
    const quint64 offset = base + field(offsetSize);
    const quint64 length = field(lengthSize);
    tile.data = bytes.mid(qsizetype(offset), qsizetype(length));
    return tile;
}

QByteArray picture(const QImage& image, const Coding& coding) {
    heif_image* source = heifPicture(image, coding);
    const QByteArray bytes = codedFile(source, 90);
    heif_image_release(source);
    return bytes;
}

QByteArray withThumbnail(const QImage& picture, const QImage& thumbnail, int box) {
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    heif_image* primary = heifPicture(picture);
    heif_image* small = heifPicture(thumbnail);
    heif_encoder* encoder = nullptr;
    QByteArray bytes;
    if (primary && small &&
        heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_image_handle* handle = nullptr;
        heif_image_handle* thumbnailHandle = nullptr;
        if (heif_context_encode_image(context.get(), primary, encoder, nullptr, &handle).code == heif_error_Ok &&
            heif_context_encode_thumbnail(context.get(), small, handle, encoder, nullptr, box, &thumbnailHandle).code ==
                heif_error_Ok) {
            heif_writer writer{1, &collect};
            heif_context_write(context.get(), &writer, &bytes);
        }
        heif_image_handle_release(thumbnailHandle);
        heif_image_handle_release(handle);
        heif_encoder_release(encoder);
    }
    heif_image_release(small);
    heif_image_release(primary);
    return bytes;
}

Tile withParametersInData(const Tile& coded, const Tile& configuration) {
    // hvcC: 22 bytes of profile and coding, the number of arrays, then each array's NAL units, each after its length;
    // the data hold NAL units after lengths of four bytes (libheif's encoder writes those).
    const QByteArray& config = coded.hvcC;
    QByteArray units;
    qsizetype at = 23;
    const int arrays = config.size() > 22 ? quint8(config.at(22)) : 0;
    for (int a = 0; a < arrays && at + 3 <= config.size(); ++a) {
        const int count = qFromBigEndian<quint16>(config.constData() + at + 1);
        at += 3;
        for (int i = 0; i < count && at + 2 <= config.size(); ++i) {
            const quint16 length = qFromBigEndian<quint16>(config.constData() + at);
            put32(units, length);
            units.append(config.mid(at + 2, length));
            at += 2 + length;
        }
    }
    Tile tile = configuration;
    tile.data = units + coded.data;
    return tile;
}

QByteArray grid(const Grid& spec) {
    QList<QByteArray> properties;
    QList<QByteArray> blocks;
    QList<Item> items;
    // Property 1 is the grid's size; then for each picture its hvcC and ispe.
    properties.append(ispe(spec.width, spec.height));
    for (const Tile& tile : spec.tiles) {
        properties.append(box("hvcC", tile.hvcC));
        properties.append(ispe(quint32(tile.width), quint32(tile.height)));
        blocks.append(tile.data);
    }
    QByteArray description;
    put8(description, 0);
    put8(description, 1); // 32-bit sizes
    put8(description, quint8(spec.rows - 1));
    put8(description, quint8(spec.columns - 1));
    put32(description, spec.width);
    put32(description, spec.height);
    items.append({1, "grid", -1, {1}});
    QList<quint32> cells;
    QList<quint32> itemOfPicture(spec.tiles.size(), 0);
    quint32 next = 2;
    for (const int picture : spec.cells) {
        if (spec.sameItem && itemOfPicture[picture] != 0) {
            cells.append(itemOfPicture[picture]);
            continue;
        }
        const quint16 first = quint16(2 + 2 * picture);
        items.append({next, "hvc1", picture, {first, quint16(first + 1)}});
        itemOfPicture[picture] = next;
        cells.append(next++);
    }
    return file(items, 1, {{1, cells}}, properties, blocks, description);
}

QByteArray manyItems(const Tile& tile, int count) {
    const QList<QByteArray> properties = {box("hvcC", tile.hvcC), ispe(quint32(tile.width), quint32(tile.height))};
    QList<Item> items;
    for (int i = 0; i < count; ++i)
        items.append({quint32(i + 1), "hvc1", 0, {1, 2}});
    return file(items, 1, {}, properties, {tile.data}, QByteArray());
}

namespace {

// The decoder configuration with NAL units stated to stand behind lengths of that many bytes.
QByteArray withLengthSize(QByteArray hvcC, int bytes) {
    if (hvcC.size() > 21)
        hvcC[21] = char((quint8(hvcC.at(21)) & ~3) | (bytes - 1));
    return hvcC;
}

// A NAL unit of a type HEVC leaves unspecified (decoders pass over it), of that many bytes behind its length of 4.
QByteArray unspecifiedUnit(int bytes) {
    QByteArray unit;
    put32(unit, quint32(bytes));
    unit.append(char(62 << 1));
    unit.append(char(1));
    unit.append(QByteArray(bytes - 2, char(0x55)));
    return unit;
}

} // namespace

QByteArray readTwoWays(const Tile& honest, const Tile& coded, TwoReadings shape) {
    const QByteArray declared = ispe(quint32(honest.width), quint32(honest.height));
    const QByteArray honestCoding = box("hvcC", honest.hvcC);
    const QByteArray codedCoding = box("hvcC", coded.hvcC);
    switch (shape) {
    case TwoReadings::SecondHvcC:
        return file({{1, "hvc1", 0, {1, 2, 3}}}, 1, {}, {declared, codedCoding, honestCoding}, {coded.data}, {});
    case TwoReadings::SecondIpma:
        return file({{1, "hvc1", 0, {1, 2}, {3}}}, 1, {}, {declared, codedCoding, honestCoding}, {coded.data}, {});
    case TwoReadings::TwoByteLengths: {
        const Tile inData = withParametersInData(coded, honest);
        return file({{1, "hvc1", 0, {1, 2}}}, 1, {}, {declared, box("hvcC", withLengthSize(honest.hvcC, 2))},
                    {unspecifiedUnit(70000) + inData.data}, {});
    }
    case TwoReadings::SecondMeta: {
        const MetaTables first{{{1, "hvc1", 0, {1, 2}}}, 1, {}, {declared, honestCoding}, {honest.data}, {}};
        const MetaTables second{{{1, "hvc1", 0, {1, 2}}}, 1, {}, {declared, codedCoding}, {coded.data}, {}};
        return file({first, second});
    }
    }
    return {};
}

QByteArray gridReadTwoWays(const Tile& honest, const Tile& coded, int side) {
    const quint32 width = quint32(side * honest.width);
    const quint32 height = quint32(side * honest.height);
    const QList<QByteArray> properties = {ispe(width, height), ispe(quint32(honest.width), quint32(honest.height)),
                                          box("hvcC", coded.hvcC), box("hvcC", honest.hvcC)};
    QByteArray description;
    put8(description, 0);
    put8(description, 1); // 32-bit sizes
    put8(description, quint8(side - 1));
    put8(description, quint8(side - 1));
    put32(description, width);
    put32(description, height);
    QList<Item> items = {{1, "grid", -1, {1}}};
    QList<quint32> cells;
    QList<QByteArray> blocks;
    for (int cell = 0; cell < side * side; ++cell) {
        items.append({quint32(cell + 2), "hvc1", cell, {2, 3, 4}});
        cells.append(quint32(cell + 2));
        blocks.append(coded.data);
    }
    return file(items, 1, {{1, cells}}, properties, blocks, description);
}

QByteArray itemsBehindAMeta(const Tile& tile, int count) {
    const QList<QByteArray> properties = {box("hvcC", tile.hvcC), ispe(quint32(tile.width), quint32(tile.height))};
    MetaTables many{{}, 1, {}, properties, {tile.data}, {}};
    for (int i = 0; i < count; ++i)
        many.items.append({quint32(i + 1), "hvc1", 0, {1, 2}});
    return file({MetaTables{{{1, "hvc1", 0, {1, 2}}}, 1, {}, properties, {tile.data}, {}}, many});
}

QByteArray withShortDimgReference(QByteArray file) {
    const qsizetype at = file.indexOf("dimg");
    if (at >= 4)
        qToBigEndian<quint32>(12, file.data() + at - 4);
    return file;
}

QByteArray withLocationIndex(QByteArray file) {
    const qsizetype at = file.indexOf("iloc");
    // The version, the flags, the sizes of offsets and lengths, then those of the base offset and the index.
    if (at >= 0 && at + 10 < file.size() && file.at(at + 4) == 1)
        file[at + 9] = char((quint8(file.at(at + 9)) & 0xF0) | 4);
    return file;
}

QByteArray gridOfOneTile(int side, int tileSide) {
    Grid spec;
    spec.rows = spec.columns = side;
    spec.width = spec.height = quint32(side * tileSide);
    spec.tiles = {encode(tilePicture(tileSide, tileSide, 0))};
    spec.cells = QList<int>(side * side, 0);
    spec.sameItem = true;
    return grid(spec);
}

QByteArray itemsSharingOneTile(int items) {
    return manyItems(encode(tilePicture(512, 512, 0)), items);
}

QByteArray gridOfManyTiles(int side, int tileSide) {
    Grid spec;
    spec.rows = spec.columns = side;
    spec.width = spec.height = quint32(side * tileSide);
    spec.tiles = {encode(tilePicture(tileSide, tileSide, 0))};
    spec.cells = QList<int>(side * side, 0);
    return grid(spec);
}

QByteArray photoGrid(quint32 width, quint32 height, int tileSide) {
    Grid spec;
    spec.columns = int((width + quint32(tileSide) - 1) / quint32(tileSide));
    spec.rows = int((height + quint32(tileSide) - 1) / quint32(tileSide));
    spec.width = width;
    spec.height = height;
    for (int i = 0; i < spec.rows * spec.columns; ++i) {
        spec.tiles.append(encode(tilePicture(tileSide, tileSide, i)));
        spec.cells.append(i);
    }
    return grid(spec);
}

} // namespace CraftedHeif
