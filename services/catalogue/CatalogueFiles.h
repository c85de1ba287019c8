#pragma once

#include "MiscServices.h"

#include <QFile>
#include <QFileInfo>
#include <QLatin1Char>
#include <QLatin1String>
#include <QString>

// The files the catalogue keeps besides database.json, by name: an asset's cached thumbnail and the folder of the
// RAW working files. Usable from any thread.
namespace CatalogueFiles {

// The image format (and file extension) of the thumbnail cache.
inline constexpr const char* thumbnailFormat = "JPG";

inline QString rawWorkingFolder() {
    return MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/");
}

// The thumbnail file of an asset id in the thumbnail folder given (which ends in "/").
inline QString thumbnailFileIn(const QString& folder, const QString& assetId) {
    return folder + assetId + QLatin1Char('.') + QLatin1String(thumbnailFormat);
}

// The cached thumbnail of an asset id.
inline QString thumbnailCachePath(const QString& assetId) {
    return thumbnailFileIn(MiscServices::vistrelLocation(VT_ImageThumbnails), assetId);
}

inline void removeFileIfPresent(const QString& path) {
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace CatalogueFiles
