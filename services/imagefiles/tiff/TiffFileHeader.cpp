#include "TiffFileHeader.h"

#include "IccFile.h"
#include "TiffFile.h"

#include <tiffio.h>

using Pixels = ImageFileColour::Pixels;

void TiffFileHeader::readColour(const QString& path, ImageFileColour& colour) {
    TiffFile::Ptr tif = TiffFile::open(path, "r");
    if (!tif)
        return;
    uint16_t photometric = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        return;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    colour.bitsPerSample = bits;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_INKSET, &inkSet);
    const int colourSamples = int(samples) - int(extraCount);
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        colour.pixels = Pixels::Gray;
        break;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_PALETTE:
        colour.pixels = Pixels::Rgb;
        break;
    case PHOTOMETRIC_SEPARATED:
        colour.pixels = inkSet == INKSET_CMYK && colourSamples == 4 ? Pixels::Cmyk : Pixels::Other;
        break;
    default:
        // L*a*b* in its three codings, LogLuv, colour filter arrays, masks: nothing libtiff would render right.
        colour.pixels = Pixels::Other;
        break;
    }
    const QByteArray icc = TiffFile::iccProfile(tif.get());
    if (icc.size() <= IccFile::kMaxSize)
        colour.icc = icc;
}

ImageResolution TiffFileHeader::resolution(const QString& path) {
    const TiffFile::Ptr tif = TiffFile::open(path, "r");
    if (!tif)
        return {};
    float x = 0, y = 0;
    uint16_t unit = ImageResolution::tiffUnitInch, orientation = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x) != 1 || TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y) != 1)
        return {};
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    return ImageResolution::inTiffUnit(unit, x, y).upright(orientation);
}
