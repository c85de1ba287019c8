#pragma once

#include <QByteArray>
#include <QImage>

// The colours of a thumbnail as the thumbnail strip shows them. The strip paints a thumbnail's pixels as they are, on
// a display it takes for sRGB, so a thumbnail is made of sRGB pixels: those of a photograph under its own profile are
// rendered from it, relative colorimetric, as the original half shows them on an sRGB display (CMYK and 16-bit gray
// photographs come out of their readers rendered so already). The thumbnail then carries no colour space, and its
// cached file no copy of the photograph's profile, whose size has nothing to do with the thumbnail's.
class ThumbnailColour {
public:
    ThumbnailColour() = delete;

    // The image rendered from the RGB or gray profile `icc` to sRGB (gray pixels are taken as red, green and blue
    // alike), as Format_RGB32 without a colour space. Without a profile, under one of another colour space or one the
    // engine cannot read, its pixels are kept as they are and only the colour space is dropped.
    static QImage inSrgb(const QImage& image, const QByteArray& icc);
};
