#pragma once

#include "reading/ImageFileColour.h"
#include "reading/ImageResolution.h"

#include <QFile>

// What a PNG says of itself before its pixels are read, from its chunks walked by their lengths (nothing read past
// the file's end, the image data skipped): the kind of its pixels and its ICC profile, and its resolution.
class PngFileHeader {
public:
    PngFileHeader() = delete;

    // Fills in the pixels, depth and profile from the chunks before the first image data. The file is open.
    static void readColour(QFile& file, ImageFileColour& colour);
    // Its pHYs chunk, else the resolution of its eXIf chunk, which may stand before or after the image data. Qt's
    // reader leaves a PNG's EXIF orientation alone, and so does this. The file is open.
    static ImageResolution resolution(QFile& file);
};
