#include "AssetFormat.h"

#include "StreamReader.h"

#include <algorithm>
#include <utility>

namespace C2pa {

std::optional<AssetFormat> assetFormatFromText(const char* text) {
    if (!text)
        return std::nullopt;
    const QByteArray format = QByteArray(text).trimmed().toLower();
    if (format == "jpeg" || format == "jpg" || format == "image/jpeg")
        return AssetFormat::Jpeg;
    if (format == "png" || format == "image/png")
        return AssetFormat::Png;
    if (format == "tiff" || format == "tif" || format == "image/tiff")
        return AssetFormat::Tiff;
    return std::nullopt;
}

std::optional<AssetFormat> assetFormatOfBytes(const QByteArray& head) {
    if (head.startsWith(QByteArray::fromHex("ffd8ff")))
        return AssetFormat::Jpeg;
    if (head.startsWith(QByteArray::fromHex("89504e470d0a1a0a")))
        return AssetFormat::Png;
    if (head.startsWith(QByteArray::fromHex("49492a00")) || head.startsWith(QByteArray::fromHex("4d4d002a")) ||
        head.startsWith(QByteArray::fromHex("49492b00")) || head.startsWith(QByteArray::fromHex("4d4d002b")))
        return AssetFormat::Tiff; // BigTIFF too, which the TIFF reader then refuses with its reason
    return std::nullopt;
}

std::optional<AssetFormat> assetFormatOf(const StreamReader& file) {
    return assetFormatOfBytes(file.read(0, std::min<std::int64_t>(8, file.size())));
}

QByteArray mediaType(AssetFormat format) {
    switch (format) {
    case AssetFormat::Jpeg:
        return "image/jpeg";
    case AssetFormat::Png:
        return "image/png";
    case AssetFormat::Tiff:
        return "image/tiff";
    }
    return "application/octet-stream";
}

QByteArray mediaTypeOfExtension(const QByteArray& format) {
    static const std::pair<const char*, const char*> known[] = {
        {"jpg", "image/jpeg"},          {"jpeg", "image/jpeg"},
        {"png", "image/png"},           {"tif", "image/tiff"},
        {"tiff", "image/tiff"},         {"dng", "image/x-adobe-dng"},
        {"heic", "image/heic"},         {"bmp", "image/bmp"},
        {"gif", "image/gif"},           {"nef", "image/x-nikon-nef"},
        {"cr2", "image/x-canon-cr2"},   {"cr3", "image/x-canon-cr3"},
        {"arw", "image/x-sony-arw"},    {"raf", "image/x-fuji-raf"},
        {"crw", "image/x-canon-crw"},   {"rw2", "image/x-panasonic-rw2"},
        {"orf", "image/x-olympus-orf"}, {"pef", "image/x-pentax-pef"},
        {"srw", "image/x-samsung-srw"}};
    const QByteArray lower = format.toLower();
    for (const auto& [extension, type] : known)
        if (lower == extension)
            return type;
    return format;
}

} // namespace C2pa
