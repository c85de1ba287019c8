#include "HeifBoxes.h"

#include "Av1Coding.h"
#include "HeifBits.h"
#include "HeifDecodePlan.h"
#include "HeifItems.h"

#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QFile>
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

using Extent = HeifItems::Extent;
using Meta = HeifItems;

// More thumbnail images of one picture than any file carries are not looked at.
constexpr qsizetype kMaxThumbnails = 16;
// libheif refuses an item cut into more extents than this.
constexpr int kMaxExtentsOfAnItem = 32;
// The bytes of an infe read: its version, flags, item and type come first.
constexpr qint64 kItemEntryBytes = 64;
// References between items: a few of each item a photograph holds.
constexpr qsizetype kMaxReferences = 4 * qsizetype(HeifBoxes::maxItems);
// The properties read whole, small as they are: what tells how a picture is coded, its size, its transformations,
// its pixel depths and an auxiliary image's type.
bool readWhole(const QByteArray& type) {
    for (const char* small : {"ispe", "hvcC", "av1C", "irot", "imir", "clap", "auxC", "pixi"})
        if (type == small)
            return true;
    return false;
}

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
        // Versions 0 and 1 carry no item type: such an item is none libheif decodes.
        if (entryVersion < 2) {
            const quint32 id = entry.u16();
            if (entry.ok() && !meta.types.contains(id))
                meta.types.insert(id, QByteArray());
            continue;
        }
        const quint32 id = entryVersion == 2 ? entry.u16() : entry.u32();
        entry.skip(2);
        const QByteArray itemType = entry.bytes(4);
        if (entry.ok() && !meta.types.contains(id))
            meta.types.insert(id, itemType);
    }
    return {};
}

// iref as libheif reads it: one reference after another, each a box header, the item it is from, a count and the
// items it names, whatever size the reference's own header states; a reader that went by that size would read other
// references, so a reference whose size is not what it holds is refused.
QString readReferences(const QByteArray& payload, Meta& meta) {
    Reader r(payload);
    const quint8 version = r.u8();
    r.skip(3);
    const int idBytes = version == 0 ? 2 : 4;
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
        if (meta.references.size() == kMaxReferences)
            return QStringLiteral("it holds more references between its items than any photograph's");
        meta.references.append({type, from, to});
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
        const bool whole = readWhole(box.type) && box.payload <= kMaxPropertyBytes;
        meta.properties.append({box.type, whole ? readPayload(file, box) : QByteArray(), whole});
    }
    return {};
}

// A NAL unit's payload after its two-byte header, its emulation-prevention bytes taken out.
QByteArray payloadOf(const QByteArray& unit) {
    QByteArray bytes;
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
    return bytes;
}

constexpr int kSequenceParameterSet = 33;

int unitType(const QByteArray& unit) {
    return unit.size() >= 2 ? (quint8(unit.at(0)) >> 1) & 0x3F : -1;
}

// The coded picture size of an HEVC sequence parameter set (the whole NAL unit, or its first bytes), which the decoder
// allocates its pictures at; invalid when the bytes do not tell.
QSize codedSizeOf(const QByteArray& unit) {
    HeifBits r(payloadOf(unit));
    r.skip(4); // the video parameter set's id
    const int subLayers = int(r.read(3));
    r.skip(1);
    r.skip(96); // the general profile, tier and level
    QList<bool> profiles, levels;
    for (int i = 0; i < subLayers; ++i) {
        profiles.append(r.read(1));
        levels.append(r.read(1));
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

// Why an item whose coding cannot be read is refused.
QString unreadableCoding(quint32 item) {
    return QStringLiteral("the coding of its picture %1 cannot be read").arg(item);
}

// The coded picture sizes the decoder is given for an HEVC item: its decoder configuration's parameter sets, then
// those in its data, which a decoder takes in their turn. `pieces` counts the data's NAL units of every item.
QString hevcCoding(QFile& file, const Meta& meta, quint32 item, const QByteArray& hvcC, qint64& pieces,
                   HeifItems::Coding& coding) {
    const QString unreadable = unreadableCoding(item);
    QList<QSize> sizes;
    Reader r(hvcC);
    r.skip(16);
    coding.chroma = r.u8() & 3;
    coding.bitDepth = (r.u8() & 7) + 8;
    r.skip(3);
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
            coding.bytes += lengthBytes + unit.size();
            if (unitType(unit) == kSequenceParameterSet)
                sizes.append(codedSizeOf(unit));
        }
    }
    if (!r.ok())
        return unreadable;
    const QList<Extent> extents = meta.extents.value(item);
    HeifItemData data(file, meta, extents);
    coding.bytes += qint64(qMin<quint64>(data.left(), quint64(1) << 40));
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
    for (const QSize& size : std::as_const(sizes)) {
        if (!size.isValid())
            return unreadable;
        coding.size = coding.size.expandedTo(size);
    }
    // Without a parameter set the decoder codes no picture: libheif fails, and nothing is allocated.
    if (sizes.isEmpty())
        return unreadable;
    return {};
}

// The frame sizes the decoder is given for an AV1 item: libheif hands dav1d the configuration OBUs of its av1C, then
// its data, as one stream of OBUs; every sequence header in it bounds the frames that follow.
QString av1Coding(QFile& file, const Meta& meta, quint32 item, const QByteArray& av1C, qint64& pieces,
                  HeifItems::Coding& coding) {
    const QString unreadable = unreadableCoding(item);
    if (av1C.size() < 4)
        return unreadable;
    const quint8 depths = quint8(av1C.at(2));
    const bool high = (depths >> 6) & 1, twelve = (depths >> 5) & 1, mono = (depths >> 4) & 1;
    const bool subX = (depths >> 3) & 1, subY = (depths >> 2) & 1;
    coding.bitDepth = high ? (twelve ? 12 : 10) : 8;
    coding.chroma = mono ? 0 : subX && subY ? 1 : subX ? 2 : 3;
    const QByteArray configuration = av1C.mid(4);
    const QList<Extent> extents = meta.extents.value(item);
    HeifItemData data(file, meta, extents);
    coding.bytes = configuration.size() + qint64(qMin<quint64>(data.left(), quint64(1) << 40));
    // The stream read in order: the configuration's bytes first, then the data's.
    qsizetype inConfiguration = 0;
    const auto left = [&] { return quint64(configuration.size() - inConfiguration) + data.left(); };
    const auto read = [&](qint64 count) {
        QByteArray out = configuration.mid(inConfiguration, count);
        inConfiguration += out.size();
        if (out.size() < count)
            out += data.read(count - out.size());
        return out;
    };
    const auto peek = [&](qint64 count) {
        QByteArray out = configuration.mid(inConfiguration, count);
        if (out.size() < count) {
            HeifItemData ahead = data;
            out += ahead.read(count - out.size());
        }
        return out;
    };
    const auto skip = [&](quint64 count) {
        const quint64 here = qMin<quint64>(count, quint64(configuration.size() - inConfiguration));
        inConfiguration += qsizetype(here);
        return data.skip(count - here);
    };
    bool anyHeader = false;
    while (left() > 0) {
        if (++pieces > kMaxCodedPieces)
            return QStringLiteral("its pictures are coded in more pieces than any photograph's");
        const std::optional<Av1Coding::ObuHeader> obu = Av1Coding::header(peek(Av1Coding::kMaxHeaderBytes), left());
        if (!obu)
            return unreadable;
        skip(quint64(obu->headerBytes));
        if (obu->type == Av1Coding::kSequenceHeader) {
            const qint64 taken = qint64(qMin<quint64>(obu->payloadBytes, Av1Coding::kSequenceHeaderBytes));
            const QSize size = Av1Coding::largestFrame(read(taken));
            if (!size.isValid())
                return unreadable;
            coding.size = coding.size.expandedTo(size);
            anyHeader = true;
            if (!skip(obu->payloadBytes - quint64(taken)))
                break;
        } else if (!skip(obu->payloadBytes)) {
            break;
        }
    }
    if (!anyHeader)
        return unreadable;
    return {};
}

// libheif decodes a coded picture at the size its coding allocates, whatever size the item declares, and gives that
// picture: every coded item is held to the size it declares, so that what the boxes say of an image is what is
// decoded. The coding of each is kept for the decodes that take it.
QString codedSizeRefusal(QFile& file, Meta& meta) {
    if (meta.extentCount > kMaxExtents)
        return QStringLiteral("its items are cut into more pieces than any photograph's");
    qint64 pieces = 0;
    // In the order of the items, so that a file is always refused for the same reason.
    QList<quint32> items = meta.associations.keys();
    std::sort(items.begin(), items.end());
    for (const quint32 item : std::as_const(items)) {
        // libheif takes an item's first hvcC or av1C and its last ispe; a reader that took another would check
        // another picture than the one decoded.
        for (const char* coding : {"hvcC", "av1C"})
            if (meta.propertiesOf(item, coding).size() > 1)
                return QStringLiteral("its picture %1 states its coding more than once").arg(item);
        if (meta.propertiesOf(item, "ispe").size() > 1)
            return QStringLiteral("its picture %1 declares its size more than once").arg(item);
        const QByteArray type = meta.types.value(item);
        const HeifItems::Property* hvcC = meta.firstOf(item, "hvcC");
        const HeifItems::Property* av1C = type == "av01" ? meta.firstOf(item, "av1C") : nullptr;
        const HeifItems::Property* configuration = hvcC && type != "av01" ? hvcC : av1C;
        if (!configuration)
            continue;
        if (!configuration->whole)
            return unreadableCoding(item);
        const QSize declared = meta.declaredSize(item);
        if (!declared.isValid())
            return QStringLiteral("its picture %1 declares no size").arg(item);
        HeifItems::Coding coding;
        const QString why = configuration == av1C ? av1Coding(file, meta, item, av1C->payload, pieces, coding)
                                                  : hevcCoding(file, meta, item, hvcC->payload, pieces, coding);
        if (!why.isEmpty())
            return why;
        if (!HeifBoxes::withinDeclared(coding.size, declared))
            return QStringLiteral("its picture %1 is coded at %2 x %3 pixels, larger than the %4 x %5 it declares")
                .arg(item)
                .arg(coding.size.width())
                .arg(coding.size.height())
                .arg(declared.width())
                .arg(declared.height());
        if (type == "hvc1" || type == "av01")
            meta.codings.insert(item, coding);
    }
    return {};
}

} // namespace

HeifBoxes::Primary HeifBoxes::read(const QString& path) {
    Primary primary;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return primary;
    const auto refused = [&](const QString& why) {
        primary.refusal = why;
        primary.decode = {};
        primary.size = {};
        primary.thumbnails.clear();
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
    meta.index();
    if (QString why = codedSizeRefusal(file, meta); !why.isEmpty())
        return refused(why);
    if (!meta.hasPrimary)
        return primary;

    // Every picture libheif decodes for the primary image, and for each thumbnail image a reader may ask for.
    HeifDecodePlan plan(file, meta);
    const std::optional<Decode> decode = plan.of(meta.primary);
    if (!decode)
        return refused(plan.refusal());
    primary.decode = *decode;
    primary.size = decode->declared;
    for (const HeifItems::Reference& reference : std::as_const(meta.references)) {
        // A thumbnail names the image it shows in small; one of the primary counts, up to a few.
        if (reference.type != "thmb" || reference.from == meta.primary || !reference.to.contains(meta.primary) ||
            primary.thumbnails.size() == kMaxThumbnails)
            continue;
        if (std::any_of(primary.thumbnails.cbegin(), primary.thumbnails.cend(),
                        [&](const Primary::Thumbnail& t) { return t.item == reference.from; }))
            continue;
        const std::optional<Decode> thumbnail = plan.of(reference.from);
        if (!thumbnail)
            return refused(plan.refusal());
        primary.thumbnails.append({reference.from, *thumbnail});
    }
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
