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

QByteArray AssetEmbedding::findStore(AssetFormat format, const StreamReader& file, std::int64_t limit) {
    switch (format) {
    case AssetFormat::Jpeg:
        return JpegEmbedding::findStore(file, limit);
    case AssetFormat::Png:
        return PngEmbedding::findStore(file, limit);
    case AssetFormat::Tiff:
        return TiffEmbedding::findStore(file, limit);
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
