// TIFF through libtiff: opening, layout checks, the readers, the header, the RGB writers.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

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

    // A TIFF as the loader reads it: Qt's reader first, as it always has (16-bit samples kept, the colour space of an
    // embedded profile), for a picture within Qt's default allocation limit whose strips and tiles decode within
    // TiffLayout::maxReadUnit; read() for everything else and for what Qt cannot read. A file whose strips or tiles it
    // does not hold is refused before either reader makes room for the picture.
    static QImage load(const QString& path);
    // Null when the file cannot be opened or read, and when it is refused; a refusal is logged as "Cannot show
    // <path> - <reason>", the reason also given in *why when asked.
    static QImage read(const QString& path, QString* why = nullptr);

    // The picture fitted into the box (ImageFit::within, as it is shown, turned by its orientation), its rows averaged
    // into the fit as they are read (BoxAverage), so that the whole picture is never held: what reading holds at once
    // is one row of samples, or one band of the RGBA interface, and the fit. Gray and RGB strips of 8 or 16 bits come
    // a row at a time with their own samples, as Format_Grayscale8 or Format_Grayscale16, Format_RGBX8888 or
    // Format_RGBX64; every other layout read() reads through libtiff's RGBA interface comes at 8 bits a channel as
    // read() gives it. The same checks and refusals as read(). Nothing (no image) for a picture no larger than the fit
    // either way, and for one whose pixels the RGBA interface does not take: the caller reads such a file whole.
    static std::optional<QImage> readFitting(const QString& path, const QSize& box);
    // What readFitting holds at once besides the fit, from the file's directory: 0 when it reads the file whole.
    static qint64 fittingBytes(const QString& path, const QSize& box);
};
