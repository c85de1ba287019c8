#pragma once

#include "reading/ImageFileColour.h"
#include "reading/ImageResolution.h"

#include <QString>

// What an image file says of itself before its pixels are read, from its own header: how it is coded (JPEG, PNG and
// TIFF are told by their signatures, whatever the suffix; libjpeg also takes what stands before a JPEG's first
// marker, and so does this), the kind of its pixels and the ICC profile it embeds, and the resolution it states. Each
// format's header is read by that format's own reader.
class ImageFileHeader {
public:
    ImageFileHeader() = delete;

    // Unknown format and pixels for a file that cannot be read or is coded otherwise.
    static ImageFileColour colour(const QString& path);
    // None for a file that cannot be read, states none, or is of another format.
    static ImageResolution resolution(const QString& path);
};
