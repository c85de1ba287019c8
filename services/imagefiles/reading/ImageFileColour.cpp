#include "ImageFileColour.h"

#include "IccFile.h"

ImageFileColour::Fit ImageFileColour::fit(const QByteArray& icc, Pixels pixels) {
    const QByteArray space = IccFile::dataColorSpace(icc);
    if (space.isEmpty())
        return Fit::NoProfile;
    bool fits = false;
    if (space == "GRAY")
        fits = pixels == Pixels::Gray;
    else if (space == "RGB ")
        fits = pixels == Pixels::Rgb || pixels == Pixels::Gray;
    else if (space == "CMYK")
        fits = pixels == Pixels::Cmyk;
    return fits ? Fit::Fits : Fit::DoesNotFit;
}
