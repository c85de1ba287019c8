#pragma once

#include <QImage>
#include <QString>

// The picture of a TIFF's first directory read with libtiff straight into the one image it becomes: no raster
// beside it, no second copy. Plain RGB strips (TiffFileRows) come as Format_RGB32; every other layout, depth,
// photometric and compression that libtiff's RGBA interface accepts is reduced to 8 bits a channel, as
// Format_RGBX8888, or Format_RGBA8888_Premultiplied when the file has alpha (that interface always gives
// associated alpha). The picture is turned as its orientation tag says, as Qt's readers turn it, and carries the
// colour space of an embedded profile that describes its RGB values. The strips and tiles are checked against the
// file first (TiffLayout), what one band of strips or tiles holds at once (the RGBA interface's buffer of a strip or
// tile and the band's pixels) is held to TiffLayout::maxReadUnit, and room for the
// whole picture is made only once its first band has been read, so that a file claiming more than it holds costs
// little more than what it really holds.
class TiffImageReader {
public:
    TiffImageReader() = delete;

    // Null when the file cannot be opened or read, and when it is refused; a refusal is logged as "Cannot show
    // <path> - <reason>", the reason also given in *why when asked.
    static QImage read(const QString& path, QString* why = nullptr);
};
