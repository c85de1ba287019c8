#pragma once

#include "reading/ImageFileColour.h"
#include "reading/ImageResolution.h"

#include <QFile>
#include <QString>

// What a JPEG says of itself before its pixels are read: the kind of its pixels and its ICC profile, from libjpeg's
// reading of its header (JpegDecoder, held to its limits), and the resolution its markers before the first scan
// state.
class JpegFileHeader {
public:
    JpegFileHeader() = delete;

    // Fills in the pixels, depth and profile; leaves them as they are when the header cannot be read.
    static void readColour(const QString& path, ImageFileColour& colour);
    // Its JFIF density, else the resolution of its EXIF data; either turned as Qt's reader turns the picture by the
    // EXIF orientation. The file is open, its signature read.
    static ImageResolution resolution(QFile& file);
};
