#pragma once

#include "ProfileData.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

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

    // The RAW working file of a RAW file: the MD5 of the path's UTF-8 bytes, in the RAW cache folder.
    static QString rawWorkingFilePath(const QString& rawCacheFolder, const QString& rawPath);

    // Reads the file. RAW files are developed into the settings' RAW space through a working TIFF; other files
    // are read by format and take their embedded profile, Display P3 for an untagged HEIC file, a named
    // standard space Qt recognises, or none. A null image on failure; the profile is then left as passed,
    // except for RAW files, which report the settings' RAW profile.
    static QImage load(const QString& path, bool& isRaw, ProfileData& profile, const Catalogue& catalogue);
};
