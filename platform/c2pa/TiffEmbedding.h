#pragma once

#include "AssetEmbedding.h"

namespace C2pa {

// The store in a TIFF file, as the value of tag 52545 (type UNDEFINED) of the first image directory. The source is
// copied unchanged; the store and a copy of the first directory with the new tag are appended, and the header
// points at that copy.
class TiffEmbedding : public AssetEmbedding {
public:
    static constexpr std::uint16_t manifestTag = 52545;

    explicit TiffEmbedding(const StreamReader& source);

    static FoundStore locateStore(const StreamReader& file, std::int64_t limit);

    std::vector<Piece> layout(std::int64_t storeSize) const override;
    QByteArray wrapStore(const QByteArray& store) const override { return store; }
    std::int64_t wrappedSize(std::int64_t storeSize) const override { return storeSize; }

private:
    struct Entry {
        std::uint16_t tag = 0;
        QByteArray bytes; // the 12 bytes of the entry, in the file's byte order
    };

    bool littleEndian = true;
    std::int64_t sourceSize = 0;
    QByteArray header;
    std::vector<Entry> entries;
    QByteArray nextDirectory; // the 4 bytes that point at the second directory

    QByteArray u16(std::uint16_t value) const;
    QByteArray u32(std::uint32_t value) const;
};

} // namespace C2pa
