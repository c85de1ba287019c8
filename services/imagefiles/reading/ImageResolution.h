#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct tiff;

// The size an image file says its pixels are to print at: pixels per inch or per centimetre, across and down, or
// nothing (a file that states none, or only the shape of its pixels). A file states it in its own field (a TIFF's
// resolution tags, a PNG's pHYs chunk, whose pixels per metre are kept as per centimetre, a JPEG's JFIF density) or
// in its EXIF data (a JPEG's APP1, a PNG's eXIf), which counts where the file's own field states none. The values are
// those of the picture as the loader turns it upright: an orientation that turns it a quarter swaps across and down.
// An export writes what its source states, and states nothing when the source states nothing. The files' own fields are
// read by each format's header reader (ImageFileHeader).
struct ImageResolution {
    enum class Unit { None, Inch, Centimetre };

    Unit unit = Unit::None;
    double x = 0.0;
    double y = 0.0;

    // A unit and two values above zero.
    bool isKnown() const;
    bool operator==(const ImageResolution& other) const = default;

    // The TIFF and EXIF resolution units (1 is none).
    static constexpr int tiffUnitInch = 2;
    static constexpr int tiffUnitCentimetre = 3;

    // A resolution stated in those units; none for any other unit, or for values that are not above zero.
    static ImageResolution inTiffUnit(int tiffUnit, double x, double y);
    // As the picture is turned upright by that EXIF orientation: a quarter turn (5 to 8) swaps across and down.
    ImageResolution upright(int orientation) const;
    // What the first directory of EXIF data (a TIFF structure, from its byte-order mark on) states, as stored, and its
    // orientation (1 where it states none).
    static ImageResolution ofExifAsStored(const QByteArray& tiffData, int* orientation);
    // What the TIFF structure of EXIF data (from its byte-order mark on) states, as its orientation leaves the
    // picture.
    static ImageResolution ofExif(const QByteArray& tiffData);

    // The data of a PNG pHYs chunk (pixels per metre); empty when none is known.
    QByteArray pngPhysData() const;
    // A JFIF APP0 marker's data with its density unit and values replaced by this resolution, in dots per inch or
    // per centimetre, whichever holds it more nearly in whole numbers; with none known, the aspect-only density 1:1.
    // Other data is returned as it is.
    QByteArray intoJfif(const QByteArray& app0) const;
    // Sets the resolution tags of a TIFF being written; nothing when none is known. False when libtiff refuses them.
    bool setTiffTags(tiff* tif) const;
};
