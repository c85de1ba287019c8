#pragma once

#include "AssetEmbedding.h"

namespace C2pa {

// The store in a PNG 'caBX' chunk, placed before the first IDAT chunk.
class PngEmbedding : public AssetEmbedding {
public:
    explicit PngEmbedding(const StreamReader& source);

    static FoundStore locateStore(const StreamReader& file, std::int64_t limit);

    std::vector<Piece> layout(std::int64_t storeSize) const override;
    QByteArray wrapStore(const QByteArray& store) const override;
    std::int64_t wrappedSize(std::int64_t storeSize) const override { return storeSize + 12; }

private:
    std::int64_t sourceSize = 0;
    std::int64_t insertAt = 0;
};

} // namespace C2pa
