#include "PngEmbedding.h"

#include "C2paFailure.h"
#include "Jumbf.h"

#include <QtEndian>

#include <zlib.h>

#include <cstddef>
#include <functional>

namespace C2pa {

namespace {

const QByteArray kSignature = QByteArray::fromHex("89504e470d0a1a0a");

// A chunk's CRC-32, over its type and data.
std::uint32_t chunkCrc(const QByteArray& typeAndData) {
    return std::uint32_t(
        crc32_z(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), std::size_t(typeAndData.size())));
}

// Calls visit(type, chunkOffset, dataLength) for each chunk up to IEND; visit returns false to stop.
void walkChunks(const StreamReader& file,
                const std::function<bool(const QByteArray&, std::int64_t, std::int64_t)>& visit) {
    if (!file.has(0, 8) || file.read(0, 8) != kSignature)
        throw C2paFailure("The file is not a PNG file.");
    std::int64_t at = 8;
    bool first = true;
    for (;;) {
        if (!file.has(at, 8))
            throw C2paFailure("The PNG file ends before its image data.");
        const std::int64_t length = file.u32be(at);
        const QByteArray type = file.read(at + 4, 4);
        if (length > 0x7FFFFFFF || !file.has(at + 8, length + 4))
            throw C2paFailure("A PNG chunk is longer than the file.");
        if (first && type != "IHDR")
            throw C2paFailure("The PNG file does not begin with its header chunk.");
        first = false;
        if (!visit(type, at, length) || type == "IEND")
            return;
        at += 12 + length;
    }
}

} // namespace

PngEmbedding::PngEmbedding(const StreamReader& source)
    : sourceSize(source.size()) {
    walkChunks(source, [&](const QByteArray& type, std::int64_t at, std::int64_t) {
        if (type == "caBX")
            throw C2paFailure("The file already carries a manifest store.");
        if (type == "IEND")
            throw C2paFailure("The PNG file has no image data.");
        if (type == "IDAT") {
            insertAt = at;
            return false;
        }
        return true;
    });
}

FoundStore PngEmbedding::locateStore(const StreamReader& file, std::int64_t limit) {
    QList<std::pair<std::int64_t, std::int64_t>> chunks; // every caBX chunk's place and data length
    walkChunks(file, [&](const QByteArray& type, std::int64_t at, std::int64_t length) {
        if (type == "caBX")
            chunks.append({at, length});
        return true;
    });
    FoundStore found;
    if (chunks.isEmpty())
        return found;
    // Every caBX chunk is a store's: with a second one, or one that holds none, no store can be trusted to be the
    // file's.
    if (chunks.size() > 1)
        throw StoreFailure("The file carries more than one caBX chunk, so more than one manifest store.");
    const auto [at, length] = chunks.first();
    const QByteArray head = length >= 40 ? file.read(at + 8, 40) : QByteArray();
    if (!looksLikeStore(head))
        throw StoreFailure("The file's caBX chunk holds no manifest store.");
    const std::int64_t lBox = qFromBigEndian<quint32>(head.constData());
    if (lBox > length)
        throw StoreFailure("The manifest store claims more bytes than its chunk has.");
    checkStoreSize(lBox, limit);
    found.bytes = file.read(at + 8, lBox);
    found.addRange(at, 12 + length);
    return found;
}

QByteArray PngEmbedding::wrapStore(const QByteArray& store) const {
    QByteArray typed = "caBX" + store;
    QByteArray out;
    Jumbf::appendU32(out, std::uint32_t(store.size()));
    out.append(typed);
    Jumbf::appendU32(out, chunkCrc(typed));
    return out;
}

std::vector<Piece> PngEmbedding::layout(std::int64_t storeSize) const {
    return {Piece::source(0, insertAt), Piece::store(wrappedSize(storeSize)),
            Piece::source(insertAt, sourceSize - insertAt)};
}

} // namespace C2pa
