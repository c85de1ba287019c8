#include "CraftedHeif.h"

#include "heic/HeifBits.h"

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
    int extentOf; // index into the data blocks, or -1 for a description in idat
    QList<quint16> properties;
    // Properties given to the item again in an entry of a second ipma box; none when empty.
    QList<quint16> laterProperties = {};
    // Where in idat its description lies (all of idat when idatBytes is negative).
    int idatAt = 0;
    int idatBytes = -1;
    // Its data behind an extent of no bytes.
    bool emptyExtentFirst = false;
};

// A reference of another kind than dimg (thmb, auxl).
struct TypedReference {
    const char* type;
    quint32 from;
    QList<quint32> to;
};

// The tables of one meta box and the data its items lie in.
struct MetaTables {
    QList<Item> items;
    quint32 primary = 1;
    QList<QPair<quint32, QList<quint32>>> references;
    QList<QByteArray> properties;
    QList<QByteArray> blocks;
    QByteArray idat;
    QList<TypedReference> otherReferences = {};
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
    for (const TypedReference& reference : tables.otherReferences) {
        QByteArray entry;
        put16(entry, quint16(reference.from));
        put16(entry, quint16(reference.to.size()));
        for (const quint32 id : reference.to)
            put16(entry, quint16(id));
        iref.append(box(reference.type, entry));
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
        put16(iloc, item.emptyExtentFirst ? 2 : 1);
        if (item.emptyExtentFirst) {
            put32(iloc, 0);
            put32(iloc, 0);
        }
        const int idatBytes = item.idatBytes < 0 ? int(tables.idat.size()) : item.idatBytes;
        put32(iloc, item.extentOf < 0 ? quint32(item.idatAt) : blockOffsets.value(item.extentOf));
        put32(iloc, quint32(item.extentOf < 0 ? idatBytes : tables.blocks.value(item.extentOf).size()));
    }
    QByteArray meta = fullBox("hdlr", 0, 0, hdlr) + fullBox("pitm", 0, 0, pitm) + fullBox("iinf", 0, 0, entries);
    if (!tables.references.isEmpty() || !tables.otherReferences.isEmpty())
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

QByteArray gridDescription(int rows, int columns, quint32 width, quint32 height) {
    QByteArray description;
    put8(description, 0);
    put8(description, 1); // 32-bit sizes
    put8(description, quint8(rows - 1));
    put8(description, quint8(columns - 1));
    put32(description, width);
    put32(description, height);
    return description;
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
QByteArray codedFile(heif_image* picture, int quality, heif_compression_format format = heif_compression_HEVC) {
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    QByteArray bytes;
    if (picture && heif_context_get_encoder_for_format(context.get(), format, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, quality);
        if (heif_context_encode_image(context.get(), picture, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{1, &collect};
            heif_context_write(context.get(), &writer, &bytes);
        }
        heif_encoder_release(encoder);
    }
    return bytes;
}

// The data of the one item of a file libheif wrote: the one extent of its iloc entry.
std::optional<QByteArray> onlyItemData(const QByteArray& bytes) {
    const std::optional<QByteArray> iloc = find(bytes, 0, bytes.size(), {"meta", "iloc"});
    if (!iloc || iloc->size() < 6)
        return std::nullopt;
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
    return bytes.mid(qsizetype(offset), qsizetype(length));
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
    const std::optional<QByteArray> data = onlyItemData(bytes);
    if (!hvcC || !data)
        return {};
    tile.hvcC = *hvcC;
    tile.data = *data;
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
    const QByteArray description = gridDescription(spec.rows, spec.columns, spec.width, spec.height);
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
    const QByteArray description = gridDescription(side, side, width, height);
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

namespace CraftedHeif {

namespace {

class BitWriter {
public:
    void put(quint64 value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0)
                bytes.append('\0');
            if ((value >> i) & 1)
                bytes[bytes.size() - 1] = char(quint8(bytes.back()) | (0x80 >> (bits % 8)));
            ++bits;
        }
    }
    void ue(quint32 value) {
        const quint64 coded = quint64(value) + 1;
        int length = 0;
        while ((coded >> length) > 1)
            ++length;
        put(0, length);
        put(coded, length + 1);
    }
    // The bits of `from` in [first, end).
    void copy(const QByteArray& from, qint64 first, qint64 end) {
        for (qint64 at = first; at < end; ++at)
            put((quint8(from.at(qsizetype(at / 8))) >> (7 - at % 8)) & 1, 1);
    }
    // A stop bit, then zeros to the byte.
    QByteArray finished() {
        put(1, 1);
        return bytes;
    }

private:
    QByteArray bytes;
    qint64 bits = 0;
};

// The position of the last bit set: the stop bit after a payload's syntax.
qint64 stopBit(const QByteArray& bytes) {
    for (qint64 at = qint64(bytes.size()) * 8 - 1; at >= 0; --at)
        if ((quint8(bytes.at(qsizetype(at / 8))) >> (7 - at % 8)) & 1)
            return at;
    return 0;
}

// An HEVC NAL unit's payload without its emulation-prevention bytes, and with them put back.
QByteArray unescaped(const QByteArray& payload) {
    QByteArray out;
    int zeros = 0;
    for (const char c : payload) {
        if (zeros >= 2 && quint8(c) == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}
QByteArray escaped(const QByteArray& rbsp) {
    QByteArray out;
    int zeros = 0;
    for (const char c : rbsp) {
        if (zeros >= 2 && quint8(c) <= 3) {
            out.append(char(3));
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

// The sequence parameter set (a whole NAL unit) coding pictures of width x height.
QByteArray parameterSetOfSize(const QByteArray& unit, int width, int height) {
    const QByteArray rbsp = unescaped(unit.mid(2));
    HeifBits r(rbsp);
    r.read(4);
    const int subLayers = int(r.read(3));
    r.read(1);
    r.read(96);
    QList<bool> profiles, levels;
    for (int i = 0; i < subLayers; ++i) {
        profiles.append(r.read(1));
        levels.append(r.read(1));
    }
    if (subLayers > 0)
        r.read(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        r.read(profiles.at(i) ? 88 : 0);
        r.read(levels.at(i) ? 8 : 0);
    }
    r.ue();
    if (r.ue() == 3)
        r.read(1);
    const qint64 sizeAt = qint64(r.position());
    r.ue();
    r.ue();
    const qint64 afterSize = qint64(r.position());
    BitWriter w;
    w.copy(rbsp, 0, sizeAt);
    w.ue(quint32(width));
    w.ue(quint32(height));
    w.copy(rbsp, afterSize, stopBit(rbsp));
    return unit.left(2) + escaped(w.finished());
}

} // namespace

Tile withCodedSize(const Tile& tile, int width, int height) {
    // hvcC: 22 bytes of profile and coding, the number of arrays, then each array's NAL units, each after its length.
    const QByteArray& config = tile.hvcC;
    QByteArray rebuilt = config.left(23);
    qsizetype at = 23;
    const int arrays = config.size() > 22 ? quint8(config.at(22)) : 0;
    for (int a = 0; a < arrays && at + 3 <= config.size(); ++a) {
        rebuilt.append(config.mid(at, 3));
        const int count = qFromBigEndian<quint16>(config.constData() + at + 1);
        at += 3;
        for (int i = 0; i < count && at + 2 <= config.size(); ++i) {
            const quint16 length = qFromBigEndian<quint16>(config.constData() + at);
            QByteArray unit = config.mid(at + 2, length);
            if (unit.size() >= 2 && ((quint8(unit.at(0)) >> 1) & 0x3F) == 33)
                unit = parameterSetOfSize(unit, width, height);
            put16(rebuilt, quint16(unit.size()));
            rebuilt.append(unit);
            at += 2 + length;
        }
    }
    Tile out = tile;
    out.width = width;
    out.height = height;
    out.hvcC = rebuilt;
    return out;
}

Tile padded(const Tile& tile, qint64 bytes) {
    Tile out = tile;
    const qint64 filler = bytes - tile.data.size() - 4;
    if (filler > 2)
        out.data += unspecifiedUnit(int(filler));
    return out;
}

namespace {

QByteArray overlayDescription(quint32 width, quint32 height, int inputs) {
    QByteArray description;
    put8(description, 0);
    put8(description, 1); // 32-bit sizes
    for (int i = 0; i < 4; ++i)
        put16(description, 0xFFFF); // the canvas's fill, opaque white
    put32(description, width);
    put32(description, height);
    for (int i = 0; i < 2 * inputs; ++i)
        put32(description, 0); // each input's offset
    return description;
}

QByteArray auxC(const char* type) {
    return fullBox("auxC", 0, 0, QByteArray(type) + QByteArray(1, '\0'));
}

} // namespace

QByteArray derivedOf(Derivation derivation, const Tile& input, int side, quint32 inputItem) {
    // Property 1 the derived item's size, 2 and 3 the input's coding and size.
    const QList<QByteArray> properties = {ispe(quint32(side), quint32(side)), box("hvcC", input.hvcC),
                                          ispe(quint32(input.width), quint32(input.height))};
    const char* type = derivation == Derivation::Grid ? "grid" : derivation == Derivation::Overlay ? "iovl" : "iden";
    const QByteArray description = derivation == Derivation::Grid ? gridDescription(1, 1, quint32(side), quint32(side))
                                   : derivation == Derivation::Overlay
                                       ? overlayDescription(quint32(side), quint32(side), 1)
                                       : QByteArray();
    const QList<Item> items = {{1, type, derivation == Derivation::Identity ? 0 : -1, {1}}, {2, "hvc1", 0, {2, 3}}};
    // An identity item holds no data of its own: its entry lies over the input's.
    return file(items, 1, {{1, {inputItem}}}, properties, {input.data}, description);
}

QByteArray withHiddenGrid(Nesting nesting, const Tile& small, int side, int declared) {
    // A 2 x 2 grid of the small picture's copies, its canvas side x side: items 10 (the grid), 11 to 14 (its tiles).
    const Tile master = nesting == Nesting::AlphaImage || nesting == Nesting::Thumbnail
                            ? withCodedSize(small, declared, declared)
                            : small;
    QList<QByteArray> properties = {ispe(quint32(declared), quint32(declared)), box("hvcC", master.hvcC),
                                    ispe(quint32(small.width), quint32(small.height)),
                                    auxC("urn:mpeg:hevc:2015:auxid:1"), ispe(320, 240)};
    QByteArray idat = gridDescription(2, 2, quint32(side), quint32(side));
    const int innerBytes = int(idat.size());
    QList<Item> items;
    QList<quint16> gridProperties = {1};
    if (nesting == Nesting::AlphaImage)
        gridProperties = {1, 4};
    if (nesting == Nesting::Thumbnail)
        gridProperties = {5};
    items.append({10, "grid", -1, gridProperties, {}, 0, innerBytes});
    QList<QByteArray> blocks;
    // The tiles' coding is the small picture's own.
    properties.append(box("hvcC", small.hvcC));
    for (int i = 0; i < 4; ++i) {
        items.append({quint32(11 + i), "hvc1", i, {6, 3}});
        blocks.append(small.data);
    }
    QList<QPair<quint32, QList<quint32>>> references = {{10, {11, 12, 13, 14}}};
    QList<TypedReference> others;
    switch (nesting) {
    case Nesting::GridInGrid:
        idat += gridDescription(1, 1, quint32(declared), quint32(declared));
        items.prepend({1, "grid", -1, {1}, {}, innerBytes, int(idat.size()) - innerBytes});
        references.prepend({1, {10}});
        break;
    case Nesting::OverlayOfGrid:
        idat += overlayDescription(quint32(declared), quint32(declared), 1);
        items.prepend({1, "iovl", -1, {1}, {}, innerBytes, int(idat.size()) - innerBytes});
        references.prepend({1, {10}});
        break;
    case Nesting::AlphaImage:
    case Nesting::Thumbnail:
        items.prepend({1, "hvc1", 4, {1, 2}});
        blocks.append(small.data);
        others.append({nesting == Nesting::AlphaImage ? "auxl" : "thmb", 10, {1}});
        break;
    }
    return file(QList<MetaTables>{{items, 1, references, properties, blocks, idat, others}});
}

QByteArray gridOverSharedData(const Tile& tile, int side, bool emptyExtentFirst) {
    const quint32 width = quint32(side * tile.width);
    const quint32 height = quint32(side * tile.height);
    const QList<QByteArray> properties = {ispe(width, height), box("hvcC", tile.hvcC),
                                          ispe(quint32(tile.width), quint32(tile.height))};
    QList<Item> items = {{1, "grid", -1, {1}}};
    QList<quint32> cells;
    for (int cell = 0; cell < side * side; ++cell) {
        Item item{quint32(cell + 2), "hvc1", 0, {2, 3}};
        item.emptyExtentFirst = emptyExtentFirst;
        items.append(item);
        cells.append(quint32(cell + 2));
    }
    return file(items, 1, {{1, cells}}, properties, {tile.data}, gridDescription(side, side, width, height));
}

QByteArray gridOfCopies(const Tile& tile, quint32 width, quint32 height) {
    const int columns = int((width + quint32(tile.width) - 1) / quint32(tile.width));
    const int rows = int((height + quint32(tile.height) - 1) / quint32(tile.height));
    const QList<QByteArray> properties = {ispe(width, height), box("hvcC", tile.hvcC),
                                          ispe(quint32(tile.width), quint32(tile.height))};
    QList<Item> items = {{1, "grid", -1, {1}}};
    QList<quint32> cells;
    QList<QByteArray> blocks;
    for (int cell = 0; cell < rows * columns; ++cell) {
        items.append({quint32(cell + 2), "hvc1", cell, {2, 3}});
        cells.append(quint32(cell + 2));
        blocks.append(tile.data);
    }
    return file(items, 1, {{1, cells}}, properties, blocks, gridDescription(rows, columns, width, height));
}

// --- AV1

namespace {

struct Obu {
    qsizetype start = 0; // of its header
    int headerBytes = 0;
    qsizetype payload = 0;
    int type = 0;
};

// The OBUs of a stream, each with its size, as libheif's AV1 encoder writes them.
QList<Obu> obusOf(const QByteArray& stream) {
    QList<Obu> obus;
    qsizetype at = 0;
    while (at < stream.size()) {
        Obu obu;
        obu.start = at;
        const quint8 first = quint8(stream.at(at));
        obu.type = (first >> 3) & 15;
        qsizetype next = at + ((first >> 2) & 1 ? 2 : 1);
        quint64 size = 0;
        for (int i = 0; i < 8 && next < stream.size(); ++i) {
            const quint8 byte = quint8(stream.at(next++));
            size |= quint64(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80))
                break;
        }
        obu.headerBytes = int(next - at);
        obu.payload = qsizetype(size);
        obus.append(obu);
        at = next + obu.payload;
    }
    return obus;
}

QByteArray leb128(quint64 value) {
    QByteArray out;
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(char(byte));
    } while (value);
    return out;
}

// A sequence header's payload allowing frames of width x height.
QByteArray sequenceHeaderOfSize(const QByteArray& payload, int width, int height) {
    HeifBits r(payload);
    r.read(3);
    r.read(1);
    if (r.read(1)) {
        r.read(5);
    } else {
        bool decoderModel = false;
        int delayBits = 0;
        if (r.read(1)) {
            r.read(64);
            if (r.read(1))
                r.skipUvlc();
            decoderModel = r.read(1);
            if (decoderModel) {
                delayBits = int(r.read(5)) + 1;
                r.read(42);
            }
        }
        const bool displayDelay = r.read(1);
        const int points = int(r.read(5)) + 1;
        for (int i = 0; i < points; ++i) {
            r.read(12);
            if (r.read(5) > 7)
                r.read(1);
            if (decoderModel && r.read(1))
                r.read(2 * delayBits + 1);
            if (displayDelay && r.read(1))
                r.read(4);
        }
    }
    const qint64 sizeAt = qint64(r.position());
    const int widthBits = int(r.read(4)) + 1;
    const int heightBits = int(r.read(4)) + 1;
    r.read(widthBits);
    r.read(heightBits);
    const qint64 afterSize = qint64(r.position());
    const auto bitsFor = [](int side) {
        int bits = 1;
        while ((quint64(side - 1) >> bits) != 0)
            ++bits;
        return bits;
    };
    BitWriter w;
    w.copy(payload, 0, sizeAt);
    w.put(quint64(bitsFor(width) - 1), 4);
    w.put(quint64(bitsFor(height) - 1), 4);
    w.put(quint64(width - 1), bitsFor(width));
    w.put(quint64(height - 1), bitsFor(height));
    w.copy(payload, afterSize, stopBit(payload));
    return w.finished();
}

// The stream with its sequence headers allowing frames of width x height.
QByteArray withSequenceSize(const QByteArray& stream, int width, int height) {
    QByteArray out;
    for (const Obu& obu : obusOf(stream)) {
        if (obu.type != 1) {
            out += stream.mid(obu.start, obu.headerBytes + obu.payload);
            continue;
        }
        const QByteArray payload =
            sequenceHeaderOfSize(stream.mid(obu.start + obu.headerBytes, obu.payload), width, height);
        out += stream.mid(obu.start, 1);
        if (quint8(stream.at(obu.start)) & 4)
            out += stream.mid(obu.start + 1, 1);
        out += leb128(quint64(payload.size())) + payload;
    }
    return out;
}

} // namespace

Av1Picture encodeAv1(const QImage& image) {
    heif_image* source = heifPicture(image);
    const QByteArray bytes = codedFile(source, 80, heif_compression_AV1);
    heif_image_release(source);
    Av1Picture picture;
    const std::optional<QByteArray> av1C = find(bytes, 0, bytes.size(), {"meta", "iprp", "ipco", "av1C"});
    const std::optional<QByteArray> data = onlyItemData(bytes);
    if (!av1C || !data)
        return {};
    picture.width = image.width();
    picture.height = image.height();
    picture.av1C = *av1C;
    picture.data = *data;
    return picture;
}

Av1Picture withAv1Sizes(const Av1Picture& picture, const QSize& inConfiguration, const QSize& inData) {
    Av1Picture out = picture;
    if (inConfiguration.isValid()) {
        // The configuration's OBUs: the data's sequence header, allowing frames of that size.
        QByteArray header;
        for (const Obu& obu : obusOf(picture.data))
            if (obu.type == 1)
                header = picture.data.mid(obu.start, obu.headerBytes + obu.payload);
        out.av1C = picture.av1C.left(4) + withSequenceSize(header, inConfiguration.width(), inConfiguration.height());
    }
    if (inData.isValid())
        out.data = withSequenceSize(picture.data, inData.width(), inData.height());
    return out;
}

QByteArray av1File(const Av1Picture& picture, const QSize& declared) {
    const QList<QByteArray> properties = {box("av1C", picture.av1C),
                                          ispe(quint32(declared.width()), quint32(declared.height()))};
    return file({{1, "av01", 0, {1, 2}}}, 1, {}, properties, {picture.data}, {});
}

} // namespace CraftedHeif
