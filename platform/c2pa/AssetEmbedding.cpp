#include "AssetEmbedding.h"

#include "C2paFailure.h"

#include "JpegEmbedding.h"
#include "Jumbf.h"
#include "PngEmbedding.h"
#include "TiffEmbedding.h"

#include <string>

namespace C2pa {

std::unique_ptr<AssetEmbedding> AssetEmbedding::inspect(AssetFormat format, const StreamReader& source) {
    switch (format) {
    case AssetFormat::Jpeg:
        return std::make_unique<JpegEmbedding>(source);
    case AssetFormat::Png:
        return std::make_unique<PngEmbedding>(source);
    case AssetFormat::Tiff:
        return std::make_unique<TiffEmbedding>(source);
    }
    return nullptr;
}

void FoundStore::addRange(std::int64_t start, std::int64_t length) {
    if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start)
        ranges.last().length += length;
    else
        ranges.append({start, length});
}

QByteArray AssetEmbedding::findStore(AssetFormat format, const StreamReader& file, std::int64_t limit) {
    return locateStore(format, file, limit).bytes;
}

FoundStore AssetEmbedding::locateStore(AssetFormat format, const StreamReader& file, std::int64_t limit) {
    switch (format) {
    case AssetFormat::Jpeg:
        return JpegEmbedding::locateStore(file, limit);
    case AssetFormat::Png:
        return PngEmbedding::locateStore(file, limit);
    case AssetFormat::Tiff:
        return TiffEmbedding::locateStore(file, limit);
    }
    return {};
}

void AssetEmbedding::checkStoreSize(std::int64_t size, std::int64_t limit) {
    if (size > limit)
        throw StoreFailure("The manifest store is larger than the " + std::to_string(limit) +
                           " bytes that may be taken from it.");
}

bool AssetEmbedding::looksLikeStore(const QByteArray& bytes) {
    // LBox, 'jumb', then the description box: LBox, 'jumd', the type UUID.
    return bytes.size() >= 40 && bytes.mid(4, 4) == "jumb" && bytes.mid(12, 4) == "jumd" &&
           bytes.mid(16, 16) == Jumbf::manifestStoreType;
}

} // namespace C2pa
