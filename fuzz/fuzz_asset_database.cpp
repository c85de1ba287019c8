// database.json bytes through the catalogue's loader, then a save and a second load. Nothing the file held is lost
// unseen: every entry that names a file is loaded (with a repaired id where it needs one), and whenever the loader
// repairs, leaves out or cannot use anything (a size no file has included), the file as it was is kept aside byte for
// byte. Every id names a file inside the thumbnail folder, each once, and the catalogue the save writes loads again as
// it is.
#include "AssetDatabaseService.h"
#include "FuzzSupport.h"
#include "MiscServices.h"
#include "VT_Location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdlib>

namespace {
AssetDatabaseService* sCatalogue = nullptr;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList idsOf(const QList<AssetData>& assets) {
    QStringList ids;
    for (const AssetData& asset : assets)
        ids.append(asset.id);
    return ids;
}
} // namespace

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
    QSet<QString> ids;
    for (const AssetData& asset : sCatalogue->getAssets()) {
        const QFileInfo thumbnail(sCatalogue->getThumbnailCachePath(asset.id));
        if (thumbnail.absoluteDir().absolutePath() != thumbnails || thumbnail.fileName().contains(QLatin1Char('/')) ||
            !AssetDatabaseService::isValidAssetId(asset.id) || ids.contains(asset.id) || asset.path.isEmpty())
            std::abort();
        ids.insert(asset.id);
    }

    // What the file held that names a file, entry by entry.
    const QJsonDocument document = QJsonDocument::fromJson(input);
    const QJsonValue list = document.object().value(QStringLiteral("assets"));
    const bool usable = document.isObject() && (list.isUndefined() || list.isArray());
    qsizetype namingEntries = 0;
    bool allSound = usable;
    QSet<QString> storedIds;
    for (const QJsonValue& entry : list.toArray()) {
        const QString entryPath = entry.toObject().value(QStringLiteral("path")).toString();
        const QString id = entry.toObject().value(QStringLiteral("id")).toString();
        if (entryPath.isEmpty()) {
            allSound = false;
            continue;
        }
        ++namingEntries;
        if (!AssetDatabaseService::isValidAssetId(id) || storedIds.contains(id))
            allSound = false;
        // A size is a whole number of bytes, up to the largest a JSON number carries exactly; any other is left out,
        // which the file as it was must be kept for.
        const QJsonValue size = entry.toObject().value(QStringLiteral("fileSize"));
        const qint64 bytes = size.isDouble() ? size.toInteger(-1) : -1;
        if (!size.isUndefined() && (bytes < 0 || bytes > (qint64(1) << 53)))
            allSound = false;
        storedIds.insert(id);
    }

    const KeptAside::Notice notice = sCatalogue->keptFileNotice();
    if (usable && sCatalogue->getAssets().size() != namingEntries)
        std::abort();
    if (allSound != (notice.outcome == KeptAside::Notice::Outcome::None))
        std::abort();
    if (notice.outcome != KeptAside::Notice::Outcome::None && contents(notice.keptPath) != input)
        std::abort();

    // What is saved loads again as it is, and unseen.
    const QStringList before = idsOf(sCatalogue->getAssets());
    sCatalogue->saveDatabase();
    sCatalogue->loadDatabase();
    if (sCatalogue->keptFileNotice().outcome != KeptAside::Notice::Outcome::None ||
        idsOf(sCatalogue->getAssets()) != before)
        std::abort();
    return 0;
}
