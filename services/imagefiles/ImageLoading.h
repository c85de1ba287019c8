#pragma once

#include "ProfileData.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TiffFileRows;

// Reading an image file together with the profile its pixels are in. What it needs of the profile catalogue
// and the settings comes in as a Catalogue, so that the rules can be exercised without the services.
class ImageLoading {
public:
    ImageLoading() = delete;

    struct Catalogue {
        std::function<ProfileData()> defaultRawProfile; // the settings' RAW space
        std::function<ProfileData(const QByteArray& icc, const QString& name)>
            fromEmbedded;                                       // cache an embedded profile
        std::function<ProfileData(const QString& name)> byName; // a catalogue lookup
        QString noProfileText;                                  // "No Profile", translated
        QString rawCacheFolder;                                 // ends in "/"
    };

    // The readable extensions, lower case without the dot: camera RAW (11, DNG among them) and the rest (8).
    static const QList<QString>& rawExtensions();
    static const QList<QString>& otherExtensions();

    // Whether the file goes to LibRaw: its lower-cased suffix is a camera RAW extension. The one rule of every road
    // (the thumbnail, the load, the export): a file of another kind is never developed.
    static bool isRaw(const QString& path);

    // The RAW working file of a RAW file: the MD5 of the path's UTF-8 bytes, in the RAW cache folder.
    static QString rawWorkingFilePath(const QString& rawCacheFolder, const QString& rawPath);

    // The gray working space 16-bit gray files are converted into when they are read: gray with the L* curve, whose
    // 8-bit steps are even to the eye, from the installation's shared colour data (Debian's icc-profiles-free puts
    // it in /usr/share/color/icc); empty when it is not installed, and such files then keep their own profile.
    static QString grayWorkingSpacePath();

    // Reads the file. RAW files are developed into the settings' RAW space through a working TIFF. CMYK TIFF and
    // JPEG files come as their inks at 8 bits (CmykInks) under their profile, the system's standard CMYK profile
    // when they have none; 16-bit gray files under a gray profile are converted into the gray working space, which
    // the profile then names. Other files are read by format (JPEG and PNG, told by their
    // signatures, by readers of our own; every header held to the image limits before its pixels are decoded) and
    // take their embedded profile, Display P3 for an untagged HEIC file, a named standard space Qt recognises, or
    // none. A null image on failure, also for pixels of another colour space (L*a*b* TIFF) and a profile that
    // does not fit the pixels; the profile is then left as passed, except for RAW files, which report the
    // settings' RAW profile. Why it failed is noted where a reader can tell (ImageReadFailure).
    //
    // With a scale below 1 the picture comes at that share of its size (ImageFit::byFactor): a gray or RGB JPEG is
    // decoded at that size by libjpeg's own scaling where one of its sizes covers it, so that the whole picture is
    // never made; every other picture is read whole and scaled smoothly.
    static QImage load(const QString& path, bool& isRaw, ProfileData& profile, const Catalogue& catalogue,
                       double scale = 1.0);

    // An RGB TIFF of the plain layout (TiffFileRows) to be read a band at a time, with the record load() would give
    // it; null for every other file (profile untouched), which load() reads whole.
    static std::unique_ptr<TiffFileRows> openRows(const QString& path, ProfileData& profile,
                                                  const Catalogue& catalogue);

    // The source of a thumbnail of a file that is neither RAW nor HEIC (the "other" list, and any file of no listed
    // kind, read by what it holds as load() reads it): JPEG, PNG and Qt formats decoded at
    // a size that fits 160 x 120 (JPEG from the smallest of libjpeg's scales that covers it, PNG averaged as its rows
    // come, the others read whole and scaled), TIFF averaged as its rows are read into the thumbnail's own box of 320 x
    // 240 (CMYK too, each band converted as it comes; small pictures, and kinds libtiff's RGBA interface does not
    // read, whole), CMYK JPEG at the smallest decoded size that covers
    // that fit. CMYK and 16-bit gray photographs come out rendered to sRGB through their profile, as the original half
    // shows them on an sRGB display, and so do 8-bit gray ones unless *profile is asked for. Other images come as they
    // are stored, and *profile (when asked) then receives the RGB or gray profile their pixels are in, for
    // ThumbnailColour to render the fitted thumbnail (empty for none). Null when the file cannot be read or is refused
    // as load() refuses it.
    static QImage thumbnailSource(const QString& path, QByteArray* profile = nullptr);

    // Roughly what making the thumbnail source of the file holds at its peak, in bytes, told from its header alone:
    // the share of the catalogue's decoding budget its thumbnail task takes (nothing for a size beyond the limits,
    // which is refused at once).
    static qint64 thumbnailMemory(const QString& path);

    // The size the file's header declares, read without decoding and without letting a reader act on what the header
    // says (see QtFormatReader); invalid when it cannot be told (RAW files among them).
    static QSize declaredSize(const QString& path);
};
