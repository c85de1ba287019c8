#include "tCM_IccBytes.h"

#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint64_t kTooMany = std::numeric_limits<std::uint64_t>::max();

// a * b, saturating: a table's size from its declared dimensions, which a damaged tag may make absurd.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > kTooMany / a ? kTooMany : a * b;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    return b > kTooMany - a ? kTooMany : a + b;
}

// The bytes a lookup-table tag of `size` bytes at `tag` needs for the tables its header declares; 0 for a tag of
// any other type. LittleCMS makes room for a colour lookup table of the size declared, zeroed, before it reads one
// entry: a tag of a few bytes declaring 58^4 grid points had it clear 68 MB each time the profile was used.
std::uint64_t lutTagNeeds(const char* tag, std::uint64_t size) {
    if (size < 12)
        return 0;
    const std::uint32_t type = tCM_IccBytes::be32(tag);
    const std::uint64_t inputs = std::uint8_t(tag[8]);
    const std::uint64_t outputs = std::uint8_t(tag[9]);
    if (type == tCM_IccBytes::be32("mft1") || type == tCM_IccBytes::be32("mft2")) {
        const bool wide = type == tCM_IccBytes::be32("mft2");
        if (size < (wide ? 52u : 48u))
            return wide ? 52 : 48;
        const std::uint64_t grid = std::uint8_t(tag[10]);
        std::uint64_t clut = outputs;
        for (std::uint64_t i = 0; i < inputs; ++i)
            clut = times(clut, grid);
        const std::uint64_t inEntries = wide ? tCM_IccBytes::be16(tag + 48) : 256;
        const std::uint64_t outEntries = wide ? tCM_IccBytes::be16(tag + 50) : 256;
        const std::uint64_t entries = plus(plus(times(inEntries, inputs), clut), times(outEntries, outputs));
        return plus(wide ? 52 : 48, times(entries, wide ? 2 : 1));
    }
    if (type == tCM_IccBytes::be32("mAB ") || type == tCM_IccBytes::be32("mBA ")) {
        if (size < 32)
            return 32;
        const std::uint64_t offset = tCM_IccBytes::be32(tag + 24);
        if (offset == 0)
            return 0;
        // The grid points of each input, then the precision in bytes, then the entries.
        if (offset > size || size - offset < 20)
            return plus(offset, 20);
        std::uint64_t entries = outputs;
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(inputs, 16); ++i)
            entries = times(entries, std::uint8_t(tag[offset + i]));
        return plus(plus(offset, 20), times(entries, std::uint8_t(tag[offset + 16])));
    }
    return 0;
}

// Whether `length` bytes from `offset` lie inside `size` bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// What the elements of a float tag ask LittleCMS to build, counted each time an element or a curve is named.
struct FloatTagWork {
    std::uint64_t elements = 0;
    std::uint64_t segments = 0;
    std::uint64_t sampled = 0;
    std::uint64_t entries = 0;
};

// Channels of a multiProcessElement: LittleCMS takes 1 to 15.
bool channelsFit(std::uint64_t channels) {
    return channels >= 1 && channels < 16;
}

// One segmented curve of `size` bytes at p: its break points, then each segment in turn, a formula or samples.
bool segmentedCurveFits(const char* p, std::uint64_t size, FloatTagWork& work) {
    if (size < 12 || tCM_IccBytes::be32(p) != tCM_IccBytes::be32("curf"))
        return false;
    const std::uint64_t segments = tCM_IccBytes::be16(p + 8);
    work.segments += segments;
    if (segments == 0 || work.segments > tCM_IccBytes::kMaxFloatCurveSegments)
        return false;
    std::uint64_t at = 12 + 4 * (segments - 1);
    for (std::uint64_t i = 0; i < segments; ++i) {
        if (!inside(at, 12, size))
            return false;
        const std::uint32_t type = tCM_IccBytes::be32(p + at);
        std::uint64_t length = 0;
        if (type == tCM_IccBytes::be32("parf")) {
            const std::uint16_t function = tCM_IccBytes::be16(p + at + 8);
            if (function > 2)
                return false;
            length = 12 + 4 * (function == 0 ? 4 : 5);
        } else if (type == tCM_IccBytes::be32("samf")) {
            // LittleCMS keeps one point more than the segment stores: the start, taken from the segment before.
            const std::uint64_t count = tCM_IccBytes::be32(p + at + 8);
            work.sampled += count + 1;
            if (work.sampled > tCM_IccBytes::kMaxFloatSampledPoints)
                return false;
            length = 12 + 4 * count;
        } else {
            return false;
        }
        if (!inside(at, length, size))
            return false;
        at += length;
    }
    return true;
}

// A curve set: one segmented curve a channel, each where the element's table says.
bool curveSetFits(const char* p, std::uint64_t size, FloatTagWork& work) {
    const std::uint64_t channels = tCM_IccBytes::be16(p + 8);
    if (channels != tCM_IccBytes::be16(p + 10) || !channelsFit(channels) || !inside(12, 8 * channels, size))
        return false;
    for (std::uint64_t c = 0; c < channels; ++c) {
        const std::uint64_t offset = tCM_IccBytes::be32(p + 12 + 8 * c);
        const std::uint64_t length = tCM_IccBytes::be32(p + 16 + 8 * c);
        if (!inside(offset, length, size) || !segmentedCurveFits(p + offset, size - offset, work))
            return false;
    }
    return true;
}

// A matrix of inputs x outputs floats and an offset an output.
bool matrixFits(const char* p, std::uint64_t size) {
    const std::uint64_t inputs = tCM_IccBytes::be16(p + 8);
    const std::uint64_t outputs = tCM_IccBytes::be16(p + 10);
    return channelsFit(inputs) && channelsFit(outputs) && inside(12, 4 * (inputs * outputs + outputs), size);
}

// A colour lookup table: 16 bytes of grid points, the grid of each input 2 or more, then an output's floats for
// every grid point.
bool tableFits(const char* p, std::uint64_t size, FloatTagWork& work) {
    const std::uint64_t inputs = tCM_IccBytes::be16(p + 8);
    const std::uint64_t outputs = tCM_IccBytes::be16(p + 10);
    if (!channelsFit(inputs) || !channelsFit(outputs) || size < 28)
        return false;
    std::uint64_t entries = outputs;
    for (std::uint64_t i = 0; i < inputs; ++i) {
        const std::uint64_t grid = std::uint8_t(p[12 + i]);
        if (grid < 2)
            return false;
        entries = times(entries, grid);
    }
    work.entries = plus(work.entries, entries);
    return work.entries <= tCM_IccBytes::kMaxFloatTableEntries && inside(28, times(entries, 4), size);
}

} // namespace

bool tCM_IccBytes::isFloatTag(std::uint32_t signature) {
    for (const char* name : {"D2B0", "D2B1", "D2B2", "D2B3", "B2D0", "B2D1", "B2D2", "B2D3"})
        if (be32(name) == signature)
            return true;
    return false;
}

bool tCM_IccBytes::floatTagFits(const char* tag, std::uint64_t size) {
    if (size < 16 || be32(tag) != be32("mpet") || !channelsFit(be16(tag + 8)) || !channelsFit(be16(tag + 10)))
        return false;
    const std::uint64_t count = be32(tag + 12);
    if (count > kMaxFloatElements || !inside(16, 8 * count, size))
        return false;
    FloatTagWork work;
    for (std::uint64_t i = 0; i < count; ++i) {
        // LittleCMS reads an element from its start on, whatever size the table gives it (its own writer gives each
        // 8 bytes less than it holds): what an element holds must lie in the rest of the tag.
        const std::uint64_t offset = be32(tag + 16 + 8 * i);
        const std::uint64_t length = be32(tag + 20 + 8 * i);
        if (!inside(offset, length, size) || !inside(offset, 12, size))
            return false;
        const char* element = tag + offset;
        const std::uint64_t rest = size - offset;
        const std::uint32_t type = be32(element);
        bool fits = false;
        if (type == be32("cvst"))
            fits = curveSetFits(element, rest, work);
        else if (type == be32("matf"))
            fits = matrixFits(element, rest);
        else if (type == be32("clut"))
            fits = tableFits(element, rest, work);
        else
            fits = type == be32("bACS") || type == be32("eACS"); // read and passed over
        if (!fits)
            return false;
    }
    return true;
}

QList<std::uint32_t> tCM_IccBytes::unusableFloatTags(const char* data, std::uint64_t length) {
    QList<std::uint32_t> unusable;
    QList<TagEntry> entries;
    if (!tagTable(data, length, &entries))
        return unusable;
    for (const TagEntry& entry : entries)
        if (isFloatTag(entry.signature) && !floatTagFits(data + entry.offset, entry.size))
            unusable.append(entry.signature);
    return unusable;
}

QList<std::uint32_t> tCM_IccBytes::unusableFloatTags(const QByteArray& bytes) {
    return unusableFloatTags(bytes.constData(), std::uint64_t(bytes.size()));
}

std::uint32_t tCM_IccBytes::be32(const char* p) {
    return qFromBigEndian<std::uint32_t>(p);
}

std::uint16_t tCM_IccBytes::be16(const char* p) {
    return qFromBigEndian<std::uint16_t>(p);
}

void tCM_IccBytes::putBe32(char* p, std::uint32_t v) {
    qToBigEndian(v, p);
}

void tCM_IccBytes::putBe16(char* p, std::uint16_t v) {
    qToBigEndian(v, p);
}

QByteArray tCM_IccBytes::signatureText(std::uint32_t signature) {
    QByteArray text(4, Qt::Uninitialized);
    putBe32(text.data(), signature);
    return text;
}

bool tCM_IccBytes::readHeader(const char* data, std::uint64_t length, Header* header) {
    std::uint64_t size = 0;
    QList<TagEntry> entries;
    if (!tagTable(data, length, &entries, &size) || be32(data + kSignatureOffset) != be32("acsp"))
        return false;
    // A lookup table must lie in its tag: one that does not is damaged, and costs its declared size to find out.
    for (const TagEntry& entry : entries)
        if (lutTagNeeds(data + entry.offset, entry.size) > entry.size)
            return false;
    if (header)
        *header = {size, be32(data + 12), be32(data + 16), be32(data + 20)};
    return true;
}

bool tCM_IccBytes::readHeader(const QByteArray& bytes, Header* header) {
    return readHeader(bytes.constData(), std::uint64_t(bytes.size()), header);
}

bool tCM_IccBytes::readBe32(const QByteArray& bytes, std::uint64_t pos, std::uint32_t* value) {
    if (pos > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - pos < 4)
        return false;
    *value = be32(bytes.constData() + pos);
    return true;
}

bool tCM_IccBytes::tagTable(const char* data, std::uint64_t length, QList<TagEntry>* entries,
                            std::uint64_t* declaredSize) {
    if (!data || length < std::uint64_t(kTagTableStart))
        return false;
    const std::uint64_t size = be32(data);
    if (size < std::uint64_t(kTagTableStart) || size > length)
        return false;
    const std::uint32_t count = be32(data + kHeaderSize);
    if (count > kMaxTags || std::uint64_t(kTagTableStart) + std::uint64_t(count) * kTagEntrySize > size)
        return false;
    QList<TagEntry> table;
    table.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* e = data + kTagTableStart + qsizetype(i) * kTagEntrySize;
        TagEntry entry{be32(e), be32(e + 4), be32(e + 8)};
        if (entry.offset + entry.size > size)
            return false;
        table.append(entry);
    }
    if (entries)
        *entries = std::move(table);
    if (declaredSize)
        *declaredSize = size;
    return true;
}

bool tCM_IccBytes::tagTable(const QByteArray& bytes, QList<TagEntry>* entries, std::uint64_t* declaredSize) {
    return tagTable(bytes.constData(), std::uint64_t(bytes.size()), entries, declaredSize);
}

qsizetype tCM_IccBytes::findTag(const QList<TagEntry>& entries, std::uint32_t signature) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].signature == signature)
            return i;
    return -1;
}

bool tCM_IccBytes::isShared(const QList<TagEntry>& entries, qsizetype index) {
    const TagEntry& t = entries[index];
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i == index)
            continue;
        const TagEntry& o = entries[i];
        if (o.offset < t.offset + t.size && t.offset < o.offset + o.size)
            return true;
    }
    return false;
}
