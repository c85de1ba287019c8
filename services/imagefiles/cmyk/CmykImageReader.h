// CMYK photographs (TIFF and JPEG): their samples, the picture they become, and the CMYK writer.
#pragma once

#include "reading/ImageFileColour.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class tCM_ColorProfileIF;

// A CMYK photograph (TIFF or JPEG) read as its CMYK samples and converted once, relative colorimetric, through
// its embedded CMYK profile into an RGB profile, so that the services go on with 32-bit RGB images (CmykPicture): a
// TIFF a band at a time as its samples are read, so that it is held once, as its picture. A file without a profile
// is converted through the system's standard CMYK profile, never by formula.
class CmykImageReader {
public:
    CmykImageReader() = delete;

    // The standard CMYK profile for files without one: the SWOP press profile of the PostScript interpreter's
    // profile set (Debian package libgs-common).
    static QString systemProfilePath();

    // The file described by colour (its CMYK pixels and embedded profile), converted into `into`, with the file's
    // orientation applied; RGB32. A JPEG may be decoded smaller to cover box (see CmykJpegReader). Null when the
    // pixels are not CMYK, the embedded profile is not a CMYK profile that can be read, the standard profile is
    // needed and missing, or the samples cannot be read.
    static QImage read(const QString& path, const ImageFileColour& colour, const tCM_ColorProfileIF& into,
                       const QSize& box = QSize());
    // A TIFF fitted into the box (ImageFit::within, as it is shown), each band converted as it is read and its rows
    // averaged into the fit (BoxAverage), so that neither the samples nor the picture are ever held whole; RGB32 with
    // the file's orientation applied. Nothing (no image) for a JPEG and for a picture no larger than the fit either
    // way, which the caller reads whole; null as read() fails.
    static std::optional<QImage> readFitting(const QString& path, const ImageFileColour& colour,
                                             const tCM_ColorProfileIF& into, const QSize& box);
    // What readFitting holds at once besides the fit: a band of samples and the band converted, and libtiff's buffer
    // of one strip row or tile; 0 for a file it does not read.
    static qint64 fittingBytes(const QString& path);
};
