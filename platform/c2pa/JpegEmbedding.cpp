#include "JpegEmbedding.h"

#include "C2paFailure.h"
#include "Jumbf.h"

#include <QtEndian>

#include <algorithm>
#include <functional>

namespace C2pa {

namespace {

constexpr unsigned char kApp11 = 0xEB;
constexpr std::uint16_t kBoxInstance = 1;

// The file's bytes one at a time, read in blocks: the walk may step over stray bytes one by one.
class ByteCursor {
public:
    explicit ByteCursor(const StreamReader& file)
        : file(file) {}
    // The byte at offset, or -1 past the end.
    int at(std::int64_t offset) {
        if (offset < 0 || offset >= file.size())
            return -1;
        if (offset < blockStart || offset >= blockStart + block.size()) {
            blockStart = offset;
            block = file.read(offset, std::min<std::int64_t>(kBlock, file.remaining(offset)));
        }
        return static_cast<unsigned char>(block[qsizetype(offset - blockStart)]);
    }

private:
    static constexpr std::int64_t kBlock = 64 * 1024;
    const StreamReader& file;
    std::int64_t blockStart = 0;
    QByteArray block;
};

// Calls visit(marker, segmentOffset, length) for every marker segment before the image data (segmentOffset is
// the 0xFF before the marker code; length counts the two length bytes, as the file does). Between segments the walk
// passes over what libjpeg passes over: stray bytes before an 0xFF, repeated 0xFF fill bytes, a stuffed 0xFF 0x00.
// Throws when the structure runs past the end of the file.
void walkSegments(const StreamReader& file,
                  const std::function<void(unsigned char, std::int64_t, std::int64_t)>& visit) {
    if (file.size() < 4 || file.read(0, 2) != QByteArray::fromHex("ffd8"))
        throw C2paFailure("The file is not a JPEG file.");
    ByteCursor bytes(file);
    std::int64_t at = 2;
    for (;;) {
        int code = 0;
        for (;;) {
            while (bytes.at(at) >= 0 && bytes.at(at) != 0xFF)
                ++at;
            while (bytes.at(at) == 0xFF)
                ++at;
            code = bytes.at(at);
            if (code < 0)
                throw C2paFailure("The JPEG file ends before its image data.");
            if (code != 0)
                break;
            ++at; // 0xFF 0x00 is data, not a marker
        }
        const std::int64_t marker = at - 1;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // markers without a length
            ++at;
            continue;
        }
        if (code == 0xD8 || code == 0xD9)
            throw C2paFailure("The JPEG file ends before its image data.");
        if (!file.has(marker + 2, 2))
            throw C2paFailure("The JPEG file ends inside a segment.");
        const std::int64_t length = file.u16be(marker + 2);
        if (length < 2 || !file.has(marker + 2, length))
            throw C2paFailure("A JPEG segment is longer than the file.");
        if (code == 0xDA)
            return; // the image data follow
        visit(static_cast<unsigned char>(code), marker, length);
        at = marker + 2 + length;
    }
}

struct Jumbf11 {
    bool valid = false;
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    std::uint32_t lBox = 0;
    QByteArray header; // the LBox and TBox of the box the segment carries
};

// The JPEG XT header of an APP11 segment whose payload is `payload` bytes at `at`.
Jumbf11 readJumbf11(const StreamReader& file, std::int64_t at, std::int64_t payload) {
    Jumbf11 segment;
    if (payload < 16)
        return segment;
    const QByteArray head = file.read(at, 16);
    if (head.left(2) != "JP" || head.mid(12, 4) != "jumb")
        return segment;
    segment.instance = qFromBigEndian<quint16>(head.constData() + 2);
    segment.sequence = qFromBigEndian<quint32>(head.constData() + 4);
    segment.lBox = qFromBigEndian<quint32>(head.constData() + 8);
    segment.header = head.mid(8, 8);
    segment.valid = true;
    return segment;
}

bool startsStore(const StreamReader& file, std::int64_t at, std::int64_t payload) {
    // The description box follows the 8-byte JPEG XT header and the superbox's own header.
    return payload >= 40 && file.read(at + 20, 4) == "jumd" && file.read(at + 24, 16) == Jumbf::manifestStoreType;
}

} // namespace

JpegEmbedding::JpegEmbedding(const StreamReader& source)
    : sourceSize(source.size()) {
    bool leading = true;
    walkSegments(source, [&](unsigned char code, std::int64_t at, std::int64_t length) {
        if (code == kApp11) {
            const Jumbf11 segment = readJumbf11(source, at + 4, length - 2);
            if (segment.valid && segment.sequence == 1 && startsStore(source, at + 4, length - 2))
                throw C2paFailure("The file already carries a manifest store.");
        }
        if (leading && (code == 0xE0 || code == 0xE1))
            insertAt = at + 2 + length;
        else
            leading = false;
    });
}

FoundStore JpegEmbedding::locateStore(const StreamReader& file, std::int64_t limit) {
    FoundStore found;
    QByteArray& store = found.bytes;
    std::uint32_t expected = 0;
    std::uint16_t instance = 0;
    std::uint32_t sequence = 0;
    QByteArray header;
    bool done = false;
    walkSegments(file, [&](unsigned char code, std::int64_t at, std::int64_t length) {
        if (code != kApp11)
            return;
        const std::int64_t payload = length - 2;
        const Jumbf11 segment = readJumbf11(file, at + 4, payload);
        if (!segment.valid)
            return;
        if (segment.sequence == 1 && startsStore(file, at + 4, payload)) {
            // Another store, whichever box instance it is: a file carries one.
            if (expected != 0)
                throw StoreFailure("The file carries more than one manifest store.");
            // The length the store's box claims only bounds what its segments may add: readers take the store its
            // segments hold, and so is it taken here, up to the bound on a store.
            if (segment.lBox < 40)
                throw StoreFailure("The manifest store claims fewer bytes than a store has.");
            expected = segment.lBox;
            instance = segment.instance;
            sequence = 1;
            header = segment.header;
            const std::int64_t take = payload - 8;
            if (take > std::int64_t(expected))
                throw StoreFailure("A manifest store segment is longer than the store.");
            checkStoreSize(take, limit);
            store.reserve(qsizetype(std::min({std::int64_t(expected), file.size(), limit})));
            store.append(file.read(at + 4 + 8, take));
            found.addRange(at, 2 + length);
        } else if (expected != 0 && !done && segment.instance == instance) {
            if (segment.sequence != sequence + 1 || segment.header != header)
                throw StoreFailure("The manifest store's segments are out of order.");
            sequence = segment.sequence;
            const std::int64_t take = payload - 16;
            if (take < 0 || std::int64_t(store.size()) + take > std::int64_t(expected))
                throw StoreFailure("A manifest store segment is longer than the store.");
            checkStoreSize(std::int64_t(store.size()) + take, limit);
            store += file.read(at + 4 + 16, take);
            found.addRange(at, 2 + length);
        } else {
            return;
        }
        done = store.size() == qsizetype(expected);
    });
    // Segments that end before the length the store claims end the store: its box is as long as they hold.
    if (expected > 0 && !done && store.size() >= 8)
        qToBigEndian<quint32>(quint32(store.size()), store.data());
    return found;
}

std::int64_t JpegEmbedding::wrappedSize(std::int64_t storeSize) const {
    std::int64_t size = 4 + 8 + (storeSize < firstSegmentData ? storeSize : firstSegmentData);
    for (std::int64_t left = storeSize - firstSegmentData; left > 0; left -= laterSegmentData)
        size += 4 + 16 + (left < laterSegmentData ? left : laterSegmentData);
    return size;
}

QByteArray JpegEmbedding::wrapStore(const QByteArray& store) const {
    QByteArray out;
    out.reserve(qsizetype(wrappedSize(store.size())));
    const QByteArray repeated = store.left(8);
    std::uint32_t sequence = 1;
    qsizetype at = 0;
    while (at < store.size() || sequence == 1) {
        const bool first = sequence == 1;
        const qsizetype room = qsizetype(first ? firstSegmentData : laterSegmentData);
        const qsizetype take = store.size() - at < room ? store.size() - at : room;
        out.append(char(0xFF));
        out.append(char(kApp11));
        Jumbf::appendU16(out, std::uint16_t(2 + 8 + (first ? 0 : 8) + take));
        out.append("JP", 2);
        Jumbf::appendU16(out, kBoxInstance);
        Jumbf::appendU32(out, sequence++);
        if (!first)
            out.append(repeated);
        out.append(store.constData() + at, take);
        at += take;
    }
    return out;
}

std::vector<Piece> JpegEmbedding::layout(std::int64_t storeSize) const {
    return {Piece::source(0, insertAt), Piece::store(wrappedSize(storeSize)),
            Piece::source(insertAt, sourceSize - insertAt)};
}

} // namespace C2pa
