#include "HeifBoxes.h"

#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

// The most any box read whole may hold: an item list of maxItems entries and its references take a few hundred
// kilobytes.
constexpr qint64 kMaxBoxBytes = qint64(16) << 20;
// Properties are read whole only when small (hvcC, ispe); others are skipped.
constexpr qint64 kMaxPropertyBytes = 4096;
// Boxes looked at on one level before the rest is left alone.
constexpr int kMaxBoxes = 4096;
// Extents of all the items together, and coded pieces (NAL units) of all their data: a camera's grid of 48 tiles has a
// few of each a tile.
constexpr qsizetype kMaxExtents = 1 << 16;
constexpr qint64 kMaxCodedPieces = 1 << 16;
// The bytes of a sequence parameter set read: its picture size comes within the first hundred or so.
constexpr qint64 kParameterSetBytes = 256;
// HEVC codes a picture in blocks of up to 64 x 64 and crops it to the size it shows: the coded size lies within that.
constexpr qint64 kCodingBlock = 64;
// The length before each NAL unit that libheif hands its decoder.
constexpr int kNalLengthBytes = 4;

QString figure(quint64 value) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

struct BoxHeader {
    QByteArray type;
    qint64 start = 0;   // of the box's payload
    qint64 payload = 0; // bytes of payload
};

// The box at `at` within [at, end): its type and payload; nullopt when it does not fit.
std::optional<BoxHeader> boxAt(QFile& file, qint64 at, qint64 end) {
    if (end - at < 8 || !file.seek(at))
        return std::nullopt;
    const QByteArray head = file.read(16);
    if (head.size() < 8)
        return std::nullopt;
    quint64 size = qFromBigEndian<quint32>(head.constData());
    qint64 headerSize = 8;
    if (size == 1) {
        if (head.size() < 16)
            return std::nullopt;
        size = qFromBigEndian<quint64>(head.constData() + 8);
        headerSize = 16;
    }
    // A size of 0 ("to the end of the file") is refused by libheif as smaller than a header: the boxes end there.
    if (size < quint64(headerSize) || size > quint64(end - at))
        return std::nullopt;
    return BoxHeader{head.mid(4, 4), at + headerSize, qint64(size) - headerSize};
}

// Big-endian fields of a box read whole; every read is checked, and a short box reads as failed.
class Reader {
public:
    explicit Reader(QByteArray bytes)
        : data(std::move(bytes)) {}
    bool ok() const { return good; }
    qint64 left() const { return data.size() - at; }
    quint64 unsignedOf(int bytes) {
        if (bytes == 0)
            return 0;
        if (bytes < 0 || bytes > 8 || left() < bytes) {
            good = false;
            at = data.size();
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(data.at(at++));
        return value;
    }
    quint8 u8() { return quint8(unsignedOf(1)); }
    quint16 u16() { return quint16(unsignedOf(2)); }
    quint32 u32() { return quint32(unsignedOf(4)); }
    QByteArray bytes(qint64 count) {
        if (count < 0 || left() < count) {
            good = false;
            at = data.size();
            return {};
        }
        const QByteArray out = data.mid(at, count);
        at += count;
        return out;
    }
    void skip(qint64 count) { bytes(count); }

private:
    QByteArray data;
    qint64 at = 0;
    bool good = true;
};

struct Extent {
    int method = 0; // 0 in the file, 1 in idat
    quint64 offset = 0;
    quint64 length = 0;
};

// More thumbnail images of one picture than any file carries are not looked at.
constexpr qsizetype kMaxThumbnails = 16;
// libheif refuses an item cut into more extents than this.
constexpr int kMaxExtentsOfAnItem = 32;
// The bytes of an infe read: its version, flags, item and type come first.
constexpr qint64 kItemEntryBytes = 64;

struct Meta {
    quint32 primary = 0;
    bool hasPrimary = false;
    quint64 items = 0;
    quint64 locations = 0;
    QByteArray primaryType;
    QList<quint32> tiles;
    // Items that are thumbnails of the primary.
    QList<quint32> thumbnails;
    // The grid's rows and columns.
    int rows = 0;
    int columns = 0;
    QByteArray idat;
    // Properties by their index in ipco (from 1): the small ones we read whole.
    struct Property {
        QByteArray type;
        QByteArray payload;
        bool whole = false;
    };
    QList<Property> properties;
    // The properties of each item (its first ipma entry, as libheif takes it), and where each item's data lie (every
    // extent of its first iloc entry, in order).
    QHash<quint32, QList<quint16>> associations;
    QHash<quint32, QList<Extent>> extents;
    qsizetype extentCount = 0;
    QList<quint16> propertiesOf(quint32 item) const { return associations.value(item); }
};

QByteArray readPayload(QFile& file, const BoxHeader& box) {
    if (!file.seek(box.start))
        return {};
    return file.read(box.payload);
}

// The boxes within [at, end) one after another, as libheif reads them: up to the first that does not fit. `overflow`
// when there are more than `limit`.
struct Children {
    QList<BoxHeader> boxes;
    bool overflow = false;
};
Children childrenOf(QFile& file, qint64 at, qint64 end, int limit = kMaxBoxes) {
    Children children;
    while (const std::optional<BoxHeader> box = boxAt(file, at, end)) {
        if (children.boxes.size() == limit) {
            children.overflow = true;
            break;
        }
        children.boxes.append(*box);
        at = box->start + box->payload;
    }
    return children;
}

std::optional<BoxHeader> firstOf(const Children& children, const char* type) {
    for (const BoxHeader& box : children.boxes)
        if (box.type == type)
            return box;
    return std::nullopt;
}

QString tooManyItems(quint64 items) {
    return QStringLiteral("it holds %1 items, more than the %2 any photograph holds")
        .arg(figure(items), figure(HeifBoxes::maxItems));
}

// iinf: libheif reads every box inside, whatever count it states (and none when it states none); an item is the first
// infe of its id. The count and the boxes are held to the items a photograph holds before any entry is read.
QString readItems(QFile& file, const BoxHeader& iinf, Meta& meta) {
    if (!file.seek(iinf.start))
        return {};
    Reader head(file.read(qMin<qint64>(iinf.payload, 8)));
    const quint8 version = head.u8();
    head.skip(3);
    const quint64 stated = version == 0 ? head.u16() : head.u32();
    if (!head.ok() || stated == 0)
        return {};
    if (stated > HeifBoxes::maxItems)
        return tooManyItems(stated);
    const qint64 first = iinf.start + (version == 0 ? 6 : 8);
    const Children entries = childrenOf(file, first, iinf.start + iinf.payload, int(HeifBoxes::maxItems));
    if (entries.overflow)
        return QStringLiteral("it holds more items than the %1 any photograph holds").arg(figure(HeifBoxes::maxItems));
    meta.items = qMax<quint64>(stated, quint64(entries.boxes.size()));
    for (const BoxHeader& box : entries.boxes) {
        if (box.type != "infe" || !file.seek(box.start))
            continue;
        Reader entry(file.read(qMin(box.payload, kItemEntryBytes)));
        const quint8 entryVersion = entry.u8();
        entry.skip(3);
        // Versions 0 and 1 carry no item type.
        if (entryVersion < 2)
            continue;
        const quint32 id = entryVersion == 2 ? entry.u16() : entry.u32();
        entry.skip(2);
        const QByteArray itemType = entry.bytes(4);
        if (entry.ok() && meta.hasPrimary && id == meta.primary) {
            meta.primaryType = itemType;
            break;
        }
    }
    return {};
}

// iref as libheif reads it: one reference after another, each a box header, the item it is from, a count and the
// items it names, whatever size the reference's own header states; a reader that went by that size would read other
// references, so a reference whose size is not what it holds is refused. A grid's tiles are those of the first dimg
// reference from it.
QString readReferences(const QByteArray& payload, Meta& meta) {
    Reader r(payload);
    const quint8 version = r.u8();
    r.skip(3);
    const int idBytes = version == 0 ? 2 : 4;
    bool tilesRead = false;
    while (r.ok() && r.left() > 0) {
        const qint64 start = r.left();
        quint64 size = r.u32();
        const QByteArray type = r.bytes(4);
        if (size == 1)
            size = r.unsignedOf(8);
        if (type == "uuid")
            r.skip(16);
        const quint32 from = quint32(r.unsignedOf(idBytes));
        const quint16 count = r.u16();
        QList<quint32> to;
        for (quint16 i = 0; i < count && r.ok(); ++i) {
            const quint32 id = quint32(r.unsignedOf(idBytes));
            if (!r.ok())
                break;
            to.append(id);
            if (r.left() == 0)
                break;
        }
        if (!r.ok())
            break;
        if (quint64(start - r.left()) != size)
            return QStringLiteral("its references from item %1 take another size than they state").arg(from);
        if (!meta.hasPrimary)
            continue;
        // A thumbnail names the image it shows in small; one of the primary counts, up to a few.
        if (type == "thmb" && from != meta.primary && to.contains(meta.primary) &&
            meta.thumbnails.size() < kMaxThumbnails && !meta.thumbnails.contains(from))
            meta.thumbnails.append(from);
        if (type == "dimg" && from == meta.primary && !tilesRead) {
            meta.tiles = to;
            tilesRead = true;
        }
    }
    return {};
}

// A field of iloc as libheif reads it: 4 or 8 bytes, any other size none at all (its value 0).
quint64 locationField(Reader& r, int size) {
    return size == 4 || size == 8 ? r.unsignedOf(size) : 0;
}

// iloc as libheif reads it: an item's data are the extents of its first entry.
QString readLocations(const QByteArray& payload, Meta& meta) {
    Reader r(payload);
    const quint8 version = r.u8();
    r.skip(3);
    const quint8 sizes = r.u8();
    const quint8 more = r.u8();
    const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    // libheif reads an index only in version 2 and fields of 4 or 8 bytes only, where the format has an index in
    // version 1 too: a table that states either is read two ways.
    if (version == 1 && (more & 15) != 0)
        return QStringLiteral("its item locations state an index that readers take differently");
    for (const int field : {offsetSize, lengthSize, baseSize, version > 1 ? more & 15 : 0})
        if (field != 0 && field != 4 && field != 8)
            return QStringLiteral("its item locations state fields of %1 bytes, which readers take differently")
                .arg(field);
    const int indexSize = version > 1 ? more & 15 : 0;
    const quint64 count = version < 2 ? r.u16() : r.u32();
    meta.locations = count;
    if (count > HeifBoxes::maxItems)
        return {};
    for (quint64 i = 0; i < count && r.ok(); ++i) {
        const quint32 id = version < 2 ? r.u16() : r.u32();
        const int method = version >= 1 ? r.u16() & 15 : 0;
        r.skip(2);
        const quint64 base = locationField(r, baseSize);
        const quint16 extents = r.u16();
        if (r.ok() && extents > kMaxExtentsOfAnItem)
            return QStringLiteral("its item %1 is cut into more pieces than any photograph's").arg(id);
        QList<Extent> read;
        for (quint16 e = 0; e < extents && r.ok(); ++e) {
            locationField(r, indexSize);
            const quint64 offset = locationField(r, offsetSize);
            const quint64 length = locationField(r, lengthSize);
            read.append(Extent{method, base + offset, length});
        }
        if (!r.ok() || meta.extents.contains(id))
            continue;
        meta.extentCount += read.size();
        if (meta.extentCount <= kMaxExtents)
            meta.extents.insert(id, read);
    }
    return {};
}

// ipma: an item's properties are those of its first entry, in the first ipma box that lists it; libheif passes over
// any later entry, which a reader that merges them would take.
QString readAssociations(const QByteArray& payload, Meta& meta) {
    Reader r(payload);
    const quint8 version = r.u8();
    r.skip(2);
    const quint8 flags = r.u8();
    const quint32 count = r.u32();
    if (count > HeifBoxes::maxItems || quint64(meta.associations.size()) + count > HeifBoxes::maxItems)
        return QStringLiteral("it gives properties to %1 items, more than the %2 any photograph holds")
            .arg(figure(quint64(meta.associations.size()) + count), figure(HeifBoxes::maxItems));
    for (quint32 i = 0; i < count && r.ok() && r.left() > 0; ++i) {
        const quint32 id = version < 1 ? r.u16() : r.u32();
        const quint8 associations = r.u8();
        QList<quint16> indices;
        for (quint8 a = 0; a < associations && r.ok(); ++a) {
            const quint16 value = (flags & 1) ? r.u16() : r.u8();
            indices.append((flags & 1) ? (value & 0x7FFF) : (value & 0x7F));
        }
        if (!r.ok())
            break;
        if (meta.associations.contains(id))
            return QStringLiteral("it gives item %1 its properties twice").arg(id);
        meta.associations.insert(id, indices);
    }
    return {};
}

QString readPropertyList(QFile& file, const BoxHeader& ipco, Meta& meta) {
    const Children properties = childrenOf(file, ipco.start, ipco.start + ipco.payload);
    if (properties.overflow)
        return QStringLiteral("it holds more properties than any photograph's");
    for (const BoxHeader& box : properties.boxes) {
        const bool whole = (box.type == "ispe" || box.type == "hvcC") && box.payload <= kMaxPropertyBytes;
        meta.properties.append({box.type, whole ? readPayload(file, box) : QByteArray(), whole});
    }
    return {};
}

// The size an ispe's payload gives, invalid when it is too short.
QSize ispeSize(const QByteArray& payload) {
    if (payload.size() < 12)
        return {};
    return QSize(int(qMin<quint32>(qFromBigEndian<quint32>(payload.constData() + 4), 0x7FFFFFFF)),
                 int(qMin<quint32>(qFromBigEndian<quint32>(payload.constData() + 8), 0x7FFFFFFF)));
}

// The size an ispe among the properties gives, invalid without one; libheif takes the last (an item that names two is
// refused).
QSize sizeOf(const Meta& meta, const QList<quint16>& associated) {
    QSize size;
    for (const quint16 index : associated) {
        if (index == 0 || index > meta.properties.size())
            continue;
        const auto& [type, payload, whole] = meta.properties.at(index - 1);
        if (type == "ispe" && payload.size() >= 12)
            size = ispeSize(payload);
    }
    return size;
}

// How many of the properties are of that type.
int countOf(const Meta& meta, const QList<quint16>& associated, const char* type) {
    int count = 0;
    for (const quint16 index : associated)
        if (index > 0 && index <= meta.properties.size() && meta.properties.at(index - 1).type == type)
            ++count;
    return count;
}

// Why a grid is not the picture its tiles make: tiles that share their data, or that do not cover the canvas.
QString gridRefusal(const Meta& meta, const QSize& canvas) {
    QList<Extent> spans;
    for (const quint32 tile : meta.tiles)
        if (const QList<Extent> extents = meta.extents.value(tile); !extents.isEmpty())
            spans.append(extents.first());
    std::sort(spans.begin(), spans.end(), [](const Extent& a, const Extent& b) {
        return a.method != b.method ? a.method < b.method : a.offset < b.offset;
    });
    for (qsizetype i = 1; i < spans.size(); ++i)
        if (spans[i].method == spans[i - 1].method && spans[i].offset < spans[i - 1].offset + spans[i - 1].length)
            return QStringLiteral("the tiles of its grid share their data");
    const QSize tile = meta.tiles.isEmpty() ? QSize() : sizeOf(meta, meta.propertiesOf(meta.tiles.first()));
    if (meta.rows == 0 || !tile.isValid() || !canvas.isValid())
        return {};
    const qint64 across = qint64(meta.columns) * tile.width();
    const qint64 down = qint64(meta.rows) * tile.height();
    if (across < canvas.width() || down < canvas.height() || across - tile.width() >= canvas.width() ||
        down - tile.height() >= canvas.height())
        return QStringLiteral("its grid of %1 x %2 tiles of %3 x %4 pixels does not make its canvas of %5 x %6")
            .arg(meta.columns)
            .arg(meta.rows)
            .arg(tile.width())
            .arg(tile.height())
            .arg(canvas.width())
            .arg(canvas.height());
    return {};
}

void codingOf(const Meta& meta, const QList<quint16>& associated, HeifBoxes::Primary& primary, bool wantSize) {
    for (const quint16 index : associated) {
        if (index == 0 || index > meta.properties.size())
            continue;
        const auto& [type, payload, whole] = meta.properties.at(index - 1);
        if (type == "ispe" && wantSize && payload.size() >= 12) {
            primary.size = ispeSize(payload);
        } else if (type == "hvcC" && payload.size() >= 19) {
            primary.chroma = quint8(payload.at(16)) & 3;
            primary.bitDepth = (quint8(payload.at(17)) & 7) + 8;
        }
    }
}

// The bits of a NAL unit's payload after its two-byte header, its emulation-prevention bytes taken out.
class BitReader {
public:
    explicit BitReader(const QByteArray& unit) {
        int zeros = 0;
        for (qsizetype i = 2; i < unit.size(); ++i) {
            const quint8 byte = quint8(unit.at(i));
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            bytes.append(char(byte));
        }
    }
    bool ok() const { return good; }
    quint32 bits(int count) {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (at >= quint64(bytes.size()) * 8) {
                good = false;
                return 0;
            }
            value = (value << 1) | ((quint8(bytes.at(qsizetype(at / 8))) >> (7 - at % 8)) & 1);
            ++at;
        }
        return value;
    }
    void skip(int count) {
        for (int i = 0; i < count; ++i)
            bits(1);
    }
    // An unsigned Exp-Golomb number.
    quint32 ue() {
        int zeros = 0;
        while (good && bits(1) == 0)
            if (++zeros > 31)
                good = false;
        return good ? (quint32(1) << zeros) - 1 + bits(zeros) : 0;
    }

private:
    QByteArray bytes;
    quint64 at = 0;
    bool good = true;
};

constexpr int kSequenceParameterSet = 33;

int unitType(const QByteArray& unit) {
    return unit.size() >= 2 ? (quint8(unit.at(0)) >> 1) & 0x3F : -1;
}

// The coded picture size of an HEVC sequence parameter set (the whole NAL unit, or its first bytes), which the decoder
// allocates its pictures at; invalid when the bytes do not tell.
QSize codedSizeOf(const QByteArray& unit) {
    BitReader r(unit);
    r.skip(4); // the video parameter set's id
    const int subLayers = int(r.bits(3));
    r.skip(1);
    r.skip(96); // the general profile, tier and level
    QList<bool> profiles, levels;
    for (int i = 0; i < subLayers; ++i) {
        profiles.append(r.bits(1));
        levels.append(r.bits(1));
    }
    if (subLayers > 0)
        r.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        r.skip(profiles.at(i) ? 88 : 0);
        r.skip(levels.at(i) ? 8 : 0);
    }
    r.ue(); // the set's own id
    if (r.ue() == 3)
        r.skip(1); // colour planes coded apart
    const quint32 width = r.ue();
    const quint32 height = r.ue();
    if (!r.ok() || width == 0 || height == 0)
        return {};
    return QSize(int(qMin<quint32>(width, 0x7FFFFFFF)), int(qMin<quint32>(height, 0x7FFFFFFF)));
}

// An item's data as libheif reads them: its extents laid end to end (an extent of length 0 holds nothing), read from
// the start on. Data built from other items' (construction method 2) are not followed.
class ItemData {
public:
    ItemData(QFile& file, const Meta& meta, const QList<Extent>& extents)
        : file(file)
        , meta(meta)
        , extents(extents) {}
    // The next `count` bytes, fewer where the data end.
    QByteArray read(qint64 count) {
        QByteArray out;
        while (out.size() < count && extent < extents.size()) {
            const qint64 take = qMin(count - out.size(), qint64(left()));
            const Extent& e = extents.at(extent);
            if (e.method == 1) {
                out += meta.idat.mid(qsizetype(e.offset + within), qsizetype(take));
            } else if (e.method == 0 && file.seek(qint64(e.offset + within))) {
                out += file.read(take);
            } else {
                extent = extents.size();
                break;
            }
            advance(quint64(take));
        }
        return out;
    }
    // Passes over the next `count` bytes; false when the data end sooner.
    bool skip(quint64 count) {
        while (count > 0 && extent < extents.size()) {
            const quint64 take = qMin(count, left());
            advance(take);
            count -= take;
        }
        return count == 0;
    }

private:
    quint64 lengthOf(const Extent& e) const {
        const quint64 end = e.method == 1 ? quint64(meta.idat.size()) : quint64(file.size());
        if (e.offset > end)
            return 0;
        return qMin(e.length, end - e.offset);
    }
    quint64 left() const { return lengthOf(extents.at(extent)) - within; }
    void advance(quint64 count) {
        within += count;
        while (extent < extents.size() && within >= lengthOf(extents.at(extent))) {
            within = 0;
            ++extent;
        }
    }

    QFile& file;
    const Meta& meta;
    const QList<Extent>& extents;
    qsizetype extent = 0;
    quint64 within = 0;
};

// The canvas a grid or an overlay is decoded into, from its description at the start of the item's data; a grid's rows
// and columns.
QSize canvasOf(QFile& file, Meta& meta) {
    if (!meta.hasPrimary || (meta.primaryType != "grid" && meta.primaryType != "iovl"))
        return {};
    const QList<Extent> extents = meta.extents.value(meta.primary);
    ItemData data(file, meta, extents);
    Reader r(data.read(32));
    r.u8();
    const quint8 flags = r.u8();
    if (meta.primaryType == "grid") {
        meta.rows = r.u8() + 1;
        meta.columns = r.u8() + 1;
    } else
        r.skip(8); // the fill values of an overlay's canvas
    const int sizeBytes = (flags & 1) ? 4 : 2;
    const quint64 width = r.unsignedOf(sizeBytes);
    const quint64 height = r.unsignedOf(sizeBytes);
    if (!r.ok())
        return {};
    return QSize(int(qMin<quint64>(width, 0x7FFFFFFF)), int(qMin<quint64>(height, 0x7FFFFFFF)));
}

// The coded picture sizes the decoder is given for an HEVC item: its decoder configuration's parameter sets, then
// those in its data, which a decoder takes in their turn. `pieces` counts the data's NAL units of every item.
QString unreadableCoding(quint32 item) {
    return QStringLiteral("the coding of its picture %1 cannot be read").arg(item);
}

QString codedSizes(QFile& file, const Meta& meta, quint32 item, const QByteArray& hvcC, qint64& pieces,
                   QList<QSize>& sizes) {
    const QString unreadable = unreadableCoding(item);
    Reader r(hvcC);
    r.skip(21);
    // libheif hands the decoder every NAL unit behind a length of 4 bytes, whatever the configuration states: one that
    // states another is read two ways.
    const int statedLength = (r.u8() & 3) + 1;
    if (r.ok() && statedLength != kNalLengthBytes)
        return QStringLiteral("its picture %1 states NAL unit lengths of %2 bytes, where HEIC decoders read %3")
            .arg(item)
            .arg(statedLength)
            .arg(kNalLengthBytes);
    const int lengthBytes = kNalLengthBytes;
    const int arrays = r.u8();
    for (int a = 0; a < arrays && r.ok(); ++a) {
        r.skip(1);
        const int units = r.u16();
        for (int u = 0; u < units && r.ok(); ++u) {
            const QByteArray unit = r.bytes(r.u16());
            if (unitType(unit) == kSequenceParameterSet)
                sizes.append(codedSizeOf(unit));
        }
    }
    if (!r.ok())
        return unreadable;
    const QList<Extent> extents = meta.extents.value(item);
    ItemData data(file, meta, extents);
    for (;;) {
        const QByteArray prefix = data.read(lengthBytes);
        if (prefix.size() < lengthBytes)
            break;
        if (++pieces > kMaxCodedPieces)
            return QStringLiteral("its pictures are coded in more pieces than any photograph's");
        Reader h(prefix);
        const quint64 length = h.unsignedOf(lengthBytes);
        const QByteArray head = data.read(qint64(qMin<quint64>(length, 2)));
        if (unitType(head) == kSequenceParameterSet) {
            const qint64 more = qint64(qMin<quint64>(length, quint64(kParameterSetBytes))) - 2;
            sizes.append(codedSizeOf(head + data.read(more)));
            data.skip(length - 2 - quint64(more));
        } else if (length > 2 && !data.skip(length - 2)) {
            break;
        }
    }
    for (const QSize& size : std::as_const(sizes))
        if (!size.isValid())
            return unreadable;
    return {};
}

// libheif decodes an HEVC picture at the size its parameter sets code, whatever size the item declares, and gives
// that picture: every HEVC item is held to the size it declares, so that what the boxes say of the primary image is
// what is decoded. The tiles of a grid are all of one size.
QString codedSizeRefusal(QFile& file, const Meta& meta) {
    if (meta.extentCount > kMaxExtents)
        return QStringLiteral("its items are cut into more pieces than any photograph's");
    const QSize firstTile = meta.tiles.isEmpty() ? QSize() : sizeOf(meta, meta.propertiesOf(meta.tiles.first()));
    if (meta.primaryType == "grid")
        for (const quint32 tile : meta.tiles)
            if (sizeOf(meta, meta.propertiesOf(tile)) != firstTile)
                return QStringLiteral("the tiles of its grid are not all of one size");
    qint64 pieces = 0;
    // In the order of the items, so that a file is always refused for the same reason.
    QList<quint32> items = meta.associations.keys();
    std::sort(items.begin(), items.end());
    for (const quint32 item : std::as_const(items)) {
        const QList<quint16> associated = meta.associations.value(item);
        // libheif takes an item's first hvcC and its last ispe; a reader that took another would check another
        // picture than the one decoded.
        if (countOf(meta, associated, "hvcC") > 1)
            return QStringLiteral("its picture %1 states its coding more than once").arg(item);
        if (countOf(meta, associated, "ispe") > 1)
            return QStringLiteral("its picture %1 declares its size more than once").arg(item);
        const Meta::Property* hvcC = nullptr;
        for (const quint16 index : associated)
            if (index > 0 && index <= meta.properties.size() && meta.properties.at(index - 1).type == "hvcC")
                hvcC = &meta.properties.at(index - 1);
        if (!hvcC)
            continue;
        if (!hvcC->whole)
            return unreadableCoding(item);
        const QSize declared = sizeOf(meta, associated);
        if (!declared.isValid())
            return QStringLiteral("its picture %1 declares no size").arg(item);
        QList<QSize> sizes;
        if (QString why = codedSizes(file, meta, item, hvcC->payload, pieces, sizes); !why.isEmpty())
            return why;
        for (const QSize& coded : std::as_const(sizes))
            if (!HeifBoxes::withinDeclared(coded, declared))
                return QStringLiteral("its picture %1 is coded at %2 x %3 pixels, larger than the %4 x %5 it declares")
                    .arg(item)
                    .arg(coded.width())
                    .arg(coded.height())
                    .arg(declared.width())
                    .arg(declared.height());
    }
    return {};
}

} // namespace

qint64 HeifBoxes::Primary::planeBytes(qint64 pixels) const {
    // Samples a pixel in the planes, in quarters: 4:2:0 holds one and a half, 4:2:2 two, 4:4:4 three.
    const qint64 quarters = chroma == 0 ? 4 : chroma == 1 ? 6 : chroma == 2 ? 8 : 12;
    return pixels * sampleBytes() * quarters / 4;
}

qint64 HeifBoxes::Primary::decodingBytes(bool alpha) const {
    if (!size.isValid() || size.isEmpty())
        return 0;
    const qint64 pixels = qint64(size.width()) * size.height();
    qint64 bytes = planeBytes(pixels) + (alpha ? pixels * sampleBytes() : 0);
    if (sampleBytes() > 1)
        bytes += pixels * (alpha ? 8 : 6);
    return bytes;
}

HeifBoxes::Primary HeifBoxes::read(const QString& path) {
    Primary primary;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return primary;
    const auto refused = [&](const QString& why) {
        primary.refusal = why;
        return primary;
    };
    // libheif reads every box at the top of the file and takes the last meta box: a file of two is read one way by
    // whoever takes the first.
    const Children top = childrenOf(file, 0, file.size());
    if (top.overflow)
        return refused(QStringLiteral("it holds more boxes than any photograph's"));
    std::optional<BoxHeader> metaBox;
    int metas = 0;
    for (const BoxHeader& box : top.boxes)
        if (box.type == "meta") {
            metaBox = box;
            ++metas;
        }
    if (metas > 1)
        return refused(QStringLiteral("it holds %1 meta boxes, where a file has one").arg(metas));
    if (!metaBox || metaBox->payload < 4)
        return primary;

    // The meta box is a full box: its children follow its version and flags. Of each kind libheif takes the first.
    Meta meta;
    const Children children = childrenOf(file, metaBox->start + 4, metaBox->start + metaBox->payload);
    if (children.overflow)
        return refused(QStringLiteral("its meta box holds more boxes than any photograph's"));
    const auto child = [&](const char* type) { return firstOf(children, type); };
    const auto wholeOf = [&](const std::optional<BoxHeader>& box, QByteArray* out) {
        if (!box)
            return true;
        if (box->payload > kMaxBoxBytes)
            return false;
        *out = readPayload(file, *box);
        return true;
    };
    const QString tooLargeTable = QStringLiteral("its table of items is larger than any photograph's");
    QByteArray payload;
    if (const auto pitm = child("pitm"); pitm && wholeOf(pitm, &payload)) {
        Reader r(payload);
        const quint8 version = r.u8();
        r.skip(3);
        meta.primary = version == 0 ? r.u16() : r.u32();
        meta.hasPrimary = r.ok();
    }
    // The count and the entries are counted from the boxes' headers: a list too long for a photograph is not read.
    if (const auto iinf = child("iinf")) {
        if (QString why = readItems(file, *iinf, meta); !why.isEmpty())
            return refused(why);
    }
    for (const char* type : {"iref", "iloc", "idat"}) {
        payload.clear();
        if (!wholeOf(child(type), &payload))
            return refused(tooLargeTable);
        if (qstrcmp(type, "iref") == 0) {
            if (QString why = readReferences(payload, meta); !why.isEmpty())
                return refused(why);
        } else if (qstrcmp(type, "iloc") == 0) {
            if (QString why = readLocations(payload, meta); !why.isEmpty())
                return refused(why);
        } else {
            meta.idat = payload;
        }
    }
    if (meta.locations > maxItems)
        return refused(QStringLiteral("it places %1 items, more than the %2 any photograph holds")
                           .arg(figure(meta.locations), figure(maxItems)));
    primary.grid = meta.primaryType == "grid";
    QSet<quint32> seen;
    for (const quint32 tile : std::as_const(meta.tiles)) {
        if (seen.contains(tile))
            return refused(QStringLiteral("its grid names tile %1 more than once").arg(tile));
        seen.insert(tile);
    }
    // The first ipco holds the properties; every ipma box gives some, an item's from its first entry.
    if (const auto iprp = child("iprp")) {
        const Children boxes = childrenOf(file, iprp->start, iprp->start + iprp->payload);
        if (boxes.overflow)
            return refused(QStringLiteral("its properties are in more boxes than any photograph's"));
        if (const auto ipco = firstOf(boxes, "ipco")) {
            if (QString why = readPropertyList(file, *ipco, meta); !why.isEmpty())
                return refused(why);
        }
        for (const BoxHeader& box : boxes.boxes) {
            if (box.type != "ipma")
                continue;
            payload.clear();
            if (!wholeOf(box, &payload))
                return refused(tooLargeTable);
            if (QString why = readAssociations(payload, meta); !why.isEmpty())
                return refused(why);
        }
    }
    for (const quint32 item : std::as_const(meta.thumbnails))
        primary.thumbnails.append({item, sizeOf(meta, meta.propertiesOf(item))});
    codingOf(meta, meta.propertiesOf(meta.primary), primary, true);
    primary.declared = primary.size;
    if (!meta.tiles.isEmpty()) {
        codingOf(meta, meta.propertiesOf(meta.tiles.first()), primary, false);
        if (primary.grid)
            primary.tileSize = sizeOf(meta, meta.propertiesOf(meta.tiles.first()));
    }
    if (QString why = codedSizeRefusal(file, meta); !why.isEmpty())
        return refused(why);
    if (const QSize canvas = canvasOf(file, meta); canvas.isValid())
        primary.size = canvas;
    if (primary.grid) {
        if (QString why = gridRefusal(meta, primary.size); !why.isEmpty())
            return refused(why);
    }
    // One decode codes a tile of a grid, a picture the primary image is derived from, or the primary image itself.
    for (const quint32 item : std::as_const(meta.tiles))
        primary.pictureSize = primary.pictureSize.expandedTo(sizeOf(meta, meta.propertiesOf(item)));
    const bool derived = meta.primaryType == "grid" || meta.primaryType == "iovl" || meta.primaryType == "iden";
    if (!derived || meta.tiles.isEmpty())
        primary.pictureSize = primary.pictureSize.expandedTo(primary.declared);
    if (primary.size.isValid() &&
        !ImageLimits::acceptable(quint64(primary.size.width()), quint64(primary.size.height())))
        return refused(ImageReadFailure::tooLarge(quint64(primary.size.width()), quint64(primary.size.height())));
    return primary;
}

bool HeifBoxes::withinDeclared(const QSize& coded, const QSize& declared) {
    const auto rounded = [](qint64 side) { return (side + kCodingBlock - 1) / kCodingBlock * kCodingBlock; };
    return coded.isValid() && declared.isValid() && coded.width() <= rounded(declared.width()) &&
           coded.height() <= rounded(declared.height());
}

QSize HeifBoxes::codedSize(const QByteArray& unit) {
    return isParameterSet(unit) ? codedSizeOf(unit) : QSize();
}

bool HeifBoxes::isParameterSet(const QByteArray& unit) {
    return unitType(unit) == kSequenceParameterSet;
}
