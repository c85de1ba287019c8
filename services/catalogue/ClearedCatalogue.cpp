#include "ClearedCatalogue.h"

#include "CatalogueFiles.h"
#include "ImageLoading.h"
#include "ProcessMemory.h"
#include "writing/FileInUse.h"

#include <QStringList>

#include <utility>

void ClearedCatalogue::dispose() {
    QStringList files;
    files.reserve(entries.assets.size());
    for (const AssetData& asset : std::as_const(entries.assets)) {
        files.append(CatalogueFiles::thumbnailFileIn(thumbnailFolder, asset.id));
        if (ImageLoading::isRaw(asset.path))
            FileInUse::removeWhenUnused(ImageLoading::rawWorkingFilePath(rawFolder, asset.path));
    }
    for (const QString& file : std::as_const(files))
        CatalogueFiles::removeFileIfPresent(file);
    entries = {};
    waitingThumbnails = {};
    formerBatchOfAsset = {};
    formerPending = {};
    ProcessMemory::giveBack();
}
