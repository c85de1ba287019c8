#pragma once

#include <QImage>
#include <QString>

// The picture of a TIFF's first directory read with libtiff straight into the one image it becomes: no raster
// beside it, no second copy. Plain RGB strips (TiffFileRows) come as Format_RGB32; every other layout, depth,
// photometric and compression that libtiff's RGBA interface accepts is reduced to 8 bits a channel, as
// Format_RGBX8888, or Format_RGBA8888_Premultiplied when the file has alpha (that interface always gives
// associated alpha). The picture is turned as its orientation tag says, as Qt's readers turn it, and carries the
// colour space of an embedded profile that describes its RGB values. The strips and tiles are checked against the
// file first (TiffLayout), and the interface's buffer of one strip or tile is held to kMaxReadUnit, so that a file
// claiming more than it holds costs little more than what it really holds.
class TiffImageReader {
public:
    TiffImageReader() = delete;

    // What libtiff's RGBA interface may hold of one strip or tile decoded at once: a quarter of a whole image of the
    // largest size.
    static constexpr qint64 kMaxReadUnit = qint64(256) << 20;

    // Null when the file cannot be opened or read, and when it is refused; a refusal is logged as "Cannot show
    // <path> - <reason>", the reason also given in *why when asked.
    static QImage read(const QString& path, QString* why = nullptr);
};
