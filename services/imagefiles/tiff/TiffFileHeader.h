#pragma once

#include "reading/ImageFileColour.h"
#include "reading/ImageResolution.h"

#include <QString>

// What a TIFF's first directory says before its pixels are read, through libtiff (TiffFile): the kind of its pixels
// and its ICC profile, and its resolution.
class TiffFileHeader {
public:
    TiffFileHeader() = delete;

    // Fills in the pixels, depth and profile; leaves them as they are when libtiff cannot read the directory.
    static void readColour(const QString& path, ImageFileColour& colour);
    // The resolution tags, turned as the orientation tag turns the picture.
    static ImageResolution resolution(const QString& path);
};
