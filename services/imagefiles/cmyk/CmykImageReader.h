// CMYK photographs (TIFF and JPEG): their samples, the picture they become, and the CMYK writer.
#pragma once

#include "reading/ImageFileColour.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class CmykPicture;
class tCM_ColorProfileIF;

// A CMYK photograph (TIFF or JPEG) read as its CMYK samples: kept as its inks (CmykInks), for the colour road to
// convert from its own profile, or converted once, relative colorimetric, through that profile into an RGB profile
// (CmykPicture), as its thumbnail is. A TIFF is read a band at a time, each band placed or converted as its samples
// are read, so that it is held once, as its picture. A file without a profile is read through the system's
// standard CMYK profile, never by formula.
class CmykImageReader {
public:
    CmykImageReader() = delete;

    // The standard CMYK profile for files without one: the SWOP press profile of the PostScript interpreter's
    // profile set (Debian package libgs-common).
    static QString systemProfilePath();

    // The ICC profile the samples of a file embedding `embedded` are in: that one, or the standard profile for a
    // file without one (or whose embedded bytes are no profile); empty when it is not a CMYK profile that can be
    // read, or the standard one is needed and missing.
    static QByteArray profileBytes(const QString& path, const QByteArray& embedded);

    // The inks of the file described by colour, 16-bit samples reduced to 8 bits, with the file's orientation
    // applied (CmykInks); the profile they are in is profileBytes'. The samples are already in the inks' order: they
    // are moved, never converted. With a scale below 1 they come at that share of their size (ImageFit::byFactor): a
    // TIFF's bands averaged into that size on every core as they are read (BoxAverage), so that the picture is never
    // held at full size, a JPEG decoded at that size by libjpeg's own scaling where one of its sizes divides it
    // (CmykJpegReader::readInks). Null when the pixels are not CMYK or the samples cannot be read.
    static QImage readInks(const QString& path, const ImageFileColour& colour, double scale = 1.0);

    // The file described by colour (its CMYK pixels and embedded profile), converted into `into`, with the file's
    // orientation applied; RGB32. A JPEG may be decoded smaller to cover box (see CmykJpegReader). Null when the
    // pixels are not CMYK, the embedded profile is not a CMYK profile that can be read, the standard profile is
    // needed and missing, or the samples cannot be read.
    static QImage read(const QString& path, const ImageFileColour& colour, const tCM_ColorProfileIF& into,
                       const QSize& box = QSize());
    // A TIFF fitted into the box (ImageFit::within, as it is shown), each band converted as it is read and its rows
    // averaged into the fit on every core (BoxAverage), so that neither the samples nor the picture are ever held
    // whole; beyond 64 megapixels the inks are averaged into the fit at their own depth instead, as an RGB TIFF's
    // samples are, and the fit alone is converted, so that a picture of hundreds of megapixels costs its reading
    // rather than a conversion of every pixel. RGB32 with the file's orientation applied. Nothing (no image) for a
    // JPEG and for a picture no larger than the fit either way, which the caller reads whole; null as read() fails.
    static std::optional<QImage> readFitting(const QString& path, const ImageFileColour& colour,
                                             const tCM_ColorProfileIF& into, const QSize& box);
    // What readFitting holds at once besides the fit: a band of samples and the band converted, and libtiff's buffer
    // of one strip row or tile; 0 for a file it does not read.
    static qint64 fittingBytes(const QString& path);

private:
    // The samples of a TIFF a band at a time, of a JPEG at once, into the picture; its picture, or null.
    static QImage readInto(const QString& path, const ImageFileColour& colour, const QSize& box, CmykPicture& picture);
};
