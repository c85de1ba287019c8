#include "TiffEmbedding.h"

#include "C2paFailure.h"

#include <QtEndian>

#include <algorithm>

namespace C2pa {

namespace {

constexpr std::int64_t kMaxClassicTiff = 0xFFFFFFFFLL;

struct Directory {
    bool littleEndian = true;
    std::int64_t offset = 0;
    std::uint16_t count = 0;
};

std::uint32_t value32(const QByteArray& b, qsizetype at, bool little) {
    return little ? qFromLittleEndian<quint32>(b.constData() + at) : qFromBigEndian<quint32>(b.constData() + at);
}

std::uint16_t value16(const QByteArray& b, qsizetype at, bool little) {
    return little ? qFromLittleEndian<quint16>(b.constData() + at) : qFromBigEndian<quint16>(b.constData() + at);
}

// The header and the first directory's place, every length checked against the file.
Directory firstDirectory(const StreamReader& file) {
    if (!file.has(0, 8))
        throw C2paFailure("The file is not a TIFF file.");
    const QByteArray header = file.read(0, 8);
    Directory directory;
    if (header.startsWith("II"))
        directory.littleEndian = true;
    else if (header.startsWith("MM"))
        directory.littleEndian = false;
    else
        throw C2paFailure("The file is not a TIFF file.");
    const std::uint16_t magic = value16(header, 2, directory.littleEndian);
    if (magic == 43)
        throw C2paFailure("BigTIFF files are not supported.");
    if (magic != 42)
        throw C2paFailure("The file is not a TIFF file.");
    directory.offset = value32(header, 4, directory.littleEndian);
    if (directory.offset < 8 || !file.has(directory.offset, 2))
        throw C2paFailure("The TIFF file's first directory lies outside the file.");
    directory.count = value16(file.read(directory.offset, 2), 0, directory.littleEndian);
    if (directory.count == 0 || !file.has(directory.offset + 2, std::int64_t(directory.count) * 12 + 4))
        throw C2paFailure("The TIFF file's first directory runs past the end of the file.");
    return directory;
}

} // namespace

TiffEmbedding::TiffEmbedding(const StreamReader& source)
    : sourceSize(source.size()) {
    const Directory directory = firstDirectory(source);
    littleEndian = directory.littleEndian;
    header = source.read(0, 8);
    const QByteArray table = source.read(directory.offset + 2, std::int64_t(directory.count) * 12 + 4);
    for (int i = 0; i < directory.count; ++i) {
        Entry entry{value16(table, i * 12, littleEndian), table.mid(i * 12, 12)};
        if (entry.tag == manifestTag)
            throw C2paFailure("The file already carries a manifest store.");
        entries.push_back(entry);
    }
    nextDirectory = table.right(4);
}

FoundStore TiffEmbedding::locateStore(const StreamReader& file, std::int64_t limit) {
    const Directory directory = firstDirectory(file);
    const QByteArray table = file.read(directory.offset + 2, std::int64_t(directory.count) * 12);
    FoundStore found;
    bool seen = false;
    for (int i = 0; i < directory.count; ++i) {
        if (value16(table, i * 12, directory.littleEndian) != manifestTag)
            continue;
        if (seen)
            throw StoreFailure("The file's first directory has more than one manifest store tag.");
        seen = true;
        const std::uint16_t type = value16(table, i * 12 + 2, directory.littleEndian);
        const std::int64_t count = value32(table, i * 12 + 4, directory.littleEndian);
        const std::int64_t offset = value32(table, i * 12 + 8, directory.littleEndian);
        if ((type != 7 && type != 1) || count < 40)
            throw StoreFailure("The file's manifest store tag holds no manifest store.");
        if (!file.has(offset, count))
            throw StoreFailure("The manifest store claims more bytes than the file has.");
        checkStoreSize(count, limit);
        found.bytes = file.read(offset, count);
        if (!looksLikeStore(found.bytes))
            throw StoreFailure("The file's manifest store tag holds no manifest store.");
        found.addRange(offset, count);
    }
    return found;
}

QByteArray TiffEmbedding::u16(std::uint16_t value) const {
    QByteArray out(2, Qt::Uninitialized);
    littleEndian ? qToLittleEndian<quint16>(value, out.data()) : qToBigEndian<quint16>(value, out.data());
    return out;
}

QByteArray TiffEmbedding::u32(std::uint32_t value) const {
    QByteArray out(4, Qt::Uninitialized);
    littleEndian ? qToLittleEndian<quint32>(value, out.data()) : qToBigEndian<quint32>(value, out.data());
    return out;
}

std::vector<Piece> TiffEmbedding::layout(std::int64_t storeSize) const {
    // Directories and their values start on even offsets.
    const std::int64_t storeAt = sourceSize + (sourceSize & 1);
    const std::int64_t directoryAt = storeAt + storeSize + (storeSize & 1);
    const std::int64_t end = directoryAt + 2 + std::int64_t(entries.size() + 1) * 12 + 4;
    if (end > kMaxClassicTiff)
        throw C2paFailure("The signed TIFF file would be larger than a classic TIFF file can be.");

    if (entries.size() >= 0xFFFF)
        throw C2paFailure("The TIFF file's first directory has no room for another entry.");
    std::vector<Entry> all = entries;
    all.push_back(
        {manifestTag, u16(manifestTag) + u16(7) + u32(std::uint32_t(storeSize)) + u32(std::uint32_t(storeAt))});
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray directory = QByteArray(storeSize & 1, '\0') + u16(std::uint16_t(all.size()));
    for (const Entry& entry : all)
        directory += entry.bytes;
    directory += nextDirectory;

    std::vector<Piece> pieces{Piece::own(header.left(4) + u32(std::uint32_t(directoryAt))),
                              Piece::source(8, sourceSize - 8)};
    if (sourceSize & 1)
        pieces.push_back(Piece::own(QByteArray(1, '\0')));
    pieces.push_back(Piece::store(storeSize));
    pieces.push_back(Piece::own(directory));
    return pieces;
}

} // namespace C2pa
