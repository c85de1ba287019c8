// Image files: the fronts (this service, loading, saving, headers) over a folder per format.
#pragma once

#include "ProfileData.h"
#include "reading/ImageResolution.h"

#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ImageRowWriter;
class TiffFileRows;
class tCM_ColorImageIF;

// The image-file service held by Global: reads image files with the profile their pixels are in, makes
// thumbnail sources, knows the supported extensions and writes images in a named format. No state of its
// own; every member may be called from any thread.
class ImageServicesWrapper {
public:
    ImageServicesWrapper() = default;

    // Reads the file with the profile its pixels are in: RAW files (isRaw set) are developed into the
    // settings' default RAW working space; other files carry their embedded profile, Display P3 for an
    // untagged HEIC file, or the none profile described "No Profile". A null image on failure; why, when the readers
    // tell (ImageReadFailure), in *failure. With a scale below 1, the picture comes at that share of its size, decoded
    // smaller where the reader can (ImageLoading::load).
    QImage loadImage(const QString& path, bool& isRaw, ProfileData& profile, QString* failure = nullptr,
                     double scale = 1.0) const;

    // A file loadImage would read into exactly these pixels and profile, opened to be read a band of rows at a time
    // (an RGB TIFF of the plain layout); null for every other file, which loadImage reads whole.
    std::unique_ptr<TiffFileRows> openRows(const QString& path, ProfileData& profile) const;

    // Writes the image in the named format ("TIFF", "DNG", "HEIC" in any case, otherwise a Qt format) with
    // the profile embedded; false, with a warning, when anything fails. The file appears only once whole. Memory
    // running short while writing throws std::bad_alloc (nothing appears), as it does for the savers below. A
    // resolution given is what the file states (none known: it states none); without one, a JPEG or PNG states what
    // Qt's writer says of the image, a TIFF none.
    bool saveImage(const QImage& image, const QString& path, const QString& format, const ProfileData& profile,
                   const std::optional<ImageResolution>& resolution = std::nullopt) const;
    bool saveImageAsTIFF(const QImage& image, const QString& path, const ProfileData& profile) const;
    bool saveImageAsDNG(const QImage& image, const QString& path, const ProfileData& profile) const;
    bool saveImageAsHEIC(const QImage& image, const QString& path, const ProfileData& profile) const;
    // Writes the ink values of an export to a CMYK profile as a CMYK "TIFF" or "JPEG" (any case) with that profile
    // embedded; false, with a warning, for any other format (PNG has no CMYK form) or when anything fails.
    bool saveCmykImage(const tCM_ColorImageIF& image, const QString& path, const QString& format,
                       const ProfileData& profile, const ImageResolution& resolution = {}) const;

    // Why a file of the format cannot carry the profile (larger than a JPEG file holds), in words for the user; empty
    // when it can. The writers refuse such a profile too; this says why before any work is done.
    QString profileRefusal(const QString& format, const ProfileData& profile) const;

    // The writer of the file saveImage (RGB pixels) or saveCmykImage (CMYK pixels) writes, a band of rows at a time;
    // null, with a warning, when it cannot be made. Its rows throw std::bad_alloc when memory runs short.
    std::unique_ptr<ImageRowWriter>
    openRowWriter(const QString& path, const QString& format, const ProfileData& profile, bool cmyk, int width,
                  int height, const std::optional<ImageResolution>& resolution = std::nullopt) const;

    // The lower-cased suffix is a camera RAW extension (DNG included: DNG files are always developed).
    bool isRawType(const QString& path) const;
    // The RAW extensions when raw is set, followed by the other readable extensions when other is set.
    QList<QString> getSupportedExtensions(bool raw, bool other) const;

    // A small source image for a thumbnail: Qt formats are decoded at a size that fits 160 x 120, RAW files
    // half size in memory, TIFF averaged into the thumbnail's box as it is read, HEIC at full size. Only RAW files go
    // to LibRaw, as on the load's road: a file of another kind is read by what it holds. A null image when the file
    // cannot be read; why, when the readers tell, in *failure. *profile, when asked, receives the RGB or gray profile
    // the pixels are in, as loadImage would take it (an untagged HEIC file's is Display P3), for ThumbnailColour to
    // render the thumbnail in sRGB; empty when they are in sRGB already or in no profile.
    QImage loadThumbnail(const QString& path, QByteArray* profile = nullptr, QString* failure = nullptr) const;
    // Roughly what loadThumbnail holds at its peak for the file, in bytes, from its header alone.
    qint64 thumbnailMemory(const QString& path) const;
    // The size the file's header declares, without decoding; invalid when it cannot be told.
    QSize declaredSize(const QString& path) const;
    // A half-size development of a RAW file in memory, RGB888; null when LibRaw cannot develop the file.
    QImage loadRawThumbnail(const QString& path) const;
};
