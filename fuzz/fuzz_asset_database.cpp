// database.json bytes through the catalogue's loader, then a save. A file the loader cannot use must
// survive beside the new one, and every id it accepts must name a file inside the thumbnail folder.
#include "AssetDatabaseService.h"
#include "FuzzSupport.h"
#include "MiscServices.h"
#include "VT_Location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdlib>

namespace {
AssetDatabaseService* sCatalogue = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::prepare(FuzzSupport::App::Gui);
    sCatalogue = new AssetDatabaseService();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = FuzzSupport::bytes(data, size);
    const QString path = sCatalogue->getDatabaseFilePath();
    QDir folder = QFileInfo(path).dir();
    for (const QString& name : folder.entryList({QStringLiteral("database.json*")}, QDir::Files))
        folder.remove(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
            return 0;
    }
    sCatalogue->loadDatabase();
    const QString thumbnails = QDir(MiscServices::vistrelLocation(VT_ImageThumbnails)).canonicalPath();
    for (const AssetData& asset : sCatalogue->getAssets()) {
        const QFileInfo thumbnail(sCatalogue->getThumbnailCachePath(asset.id));
        if (thumbnail.absoluteDir().absolutePath() != thumbnails || thumbnail.fileName().contains(QLatin1Char('/')))
            std::abort();
    }
    const bool usable = QJsonDocument::fromJson(input).isObject();
    sCatalogue->saveDatabase();
    if (!usable) {
        bool kept = false;
        for (const QString& name : folder.entryList({QStringLiteral("database.json*")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            kept = kept || (file.open(QIODevice::ReadOnly) && file.readAll() == input);
        }
        if (!kept)
            std::abort();
    }
    return 0;
}
