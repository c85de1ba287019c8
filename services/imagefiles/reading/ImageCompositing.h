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

    // A press photograph's inks laid over its paper, where white is no ink, in place: `count` pixels of four inks each
    // (cyan, magenta, yellow, black; 0 no ink) and their alpha, one sample a pixel, of the same depth. Inks whose alpha
    // is unassociated are weighted by it, rounded; associated ones already were (premultiplied) and are kept, held to
    // their alpha, which no premultiplied ink exceeds.
    static void inksOverPaper(uchar* inks, const uchar* alpha, qsizetype count, bool associated);
    static void inksOverPaper(quint16* inks, const quint16* alpha, qsizetype count, bool associated);
};
