#pragma once

#include <QByteArray>

#include <optional>

namespace C2pa {

class StreamReader;

// The file formats that carry an embedded manifest store here.
enum class AssetFormat { Jpeg, Png, Tiff };

// "jpeg", "jpg", "png", "tiff", "tif" or their media types, in any case; nothing for other texts.
std::optional<AssetFormat> assetFormatFromText(const char* text);
// The format the first bytes of a file announce (a DNG is a TIFF file); nothing for any other file.
std::optional<AssetFormat> assetFormatOfBytes(const QByteArray& head);
// The same for the first bytes of a stream, however short it is.
std::optional<AssetFormat> assetFormatOf(const StreamReader& file);
QByteArray mediaType(AssetFormat format);
// The media type of an ingredient's format text (an extension such as "cr2"); the text itself when unknown.
QByteArray mediaTypeOfExtension(const QByteArray& format);

} // namespace C2pa
