#pragma once

#include <QImage>

class tCM_ColorProfileIF;

// The gray pixels of an image converted out of their gray profile, relative colorimetric: 16-bit gray files into
// the gray working space when they are loaded (8 bits under the file's own curve would lose the shadows of a
// steep one, a linear gray above all), and gray photographs into sRGB for their thumbnails.
class GrayImageConversion {
public:
    GrayImageConversion() = delete;

    // A Grayscale16 image is read at 16 bits; any other is read as gray through its RGB32 form (red, green and blue
    // equal). The result is Grayscale8 for a gray `into`, RGB32 for an RGB one; null when `from` is not gray or the
    // conversion fails.
    static QImage convert(const QImage& image, const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& into);
};
