#pragma once

#include "AssetEmbedding.h"

namespace C2pa {

// The store in JPEG APP11 segments (JPEG XT boxes): each segment carries "JP", a box instance number, a sequence
// number from 1, then the store's bytes; every segment after the first repeats the store's LBox and TBox. The
// segments follow the leading APP0/APP1 segments.
class JpegEmbedding : public AssetEmbedding {
public:
    explicit JpegEmbedding(const StreamReader& source);

    static FoundStore locateStore(const StreamReader& file, std::int64_t limit);

    std::vector<Piece> layout(std::int64_t storeSize) const override;
    QByteArray wrapStore(const QByteArray& store) const override;
    std::int64_t wrappedSize(std::int64_t storeSize) const override;

    // Store bytes in the first segment and in each later one, so that no segment is longer than 65535 bytes
    // after its marker.
    static constexpr std::int64_t firstSegmentData = 65535 - 2 - 8;
    static constexpr std::int64_t laterSegmentData = firstSegmentData - 8;

private:
    std::int64_t sourceSize = 0;
    std::int64_t insertAt = 2;
};

} // namespace C2pa
