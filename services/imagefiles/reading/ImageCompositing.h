#pragma once

#include <QImage>

// A proof stands for a picture on paper: pixels that let the background through are laid over white, once, as the
// image is read, in the colour space its pixels are in (the paper white of the source), so that the strip, both
// halves, the sampler and every file exported show the same opaque picture. The image keeps its size, colour space
// and depth: 32-bit images become RGB32 or RGBX8888, 64-bit ones RGBX64, in place; a palette only has its colours
// laid over white. Any other format with alpha is first converted to 32 or 64 bits.
class ImageCompositing {
public:
    ImageCompositing() = delete;

    // Nothing happens to an image without alpha (no copy is made); an image whose pixels cannot be had (memory ran
    // short) becomes null.
    static void overWhite(QImage& image);
};
