#pragma once

#include <QByteArray>
#include <QString>

// What an image file says of its colours before its pixels are read (ImageFileHeader reads it): how it is coded
// (JPEG, PNG and TIFF are told by their signatures, whatever the suffix), the kind of its pixels and the ICC profile
// it embeds. Qt's readers keep only the profiles they can turn into a QColorSpace, and turn CMYK into RGB by formula;
// this tells the loader what it is actually holding.
struct ImageFileColour {
    enum class Format { Unknown, Jpeg, Png, Tiff };
    enum class Pixels { Unknown, Gray, Rgb, Cmyk, Other };
    // How a profile goes with the pixels of a file.
    enum class Fit { NoProfile, Fits, DoesNotFit };

    Format format = Format::Unknown;
    Pixels pixels = Pixels::Unknown;
    int bitsPerSample = 0; // 0 when not known
    QByteArray icc;

    // NoProfile for bytes that are no ICC profile. A gray profile fits gray pixels, a CMYK profile CMYK pixels,
    // an RGB profile RGB pixels and gray ones (which reach the colour services with red, green and blue equal);
    // a profile of any other colour space (L*a*b*, XYZ, n colours) fits no pixels of an image file.
    static Fit fit(const QByteArray& icc, Pixels pixels);
};
