// A start with six crafted HEIC files in the catalogue, each declaring a small picture where libheif 1.15 would
// decode a 16000 x 16000 one for it: the catalogue asks for their thumbnails on its pool, side by side, and each fails
// at once, saying why, while the honest file beside them gets its thumbnail; nothing of the large pictures is ever
// allocated, far within the thumbnails' budget.
#include "AssetData.h"
#include "AssetDatabaseService.h"
#include "CraftedHeif.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "ReadingBudget.h"
#include "WaitUntil.h"
#include "reading/ImageLimits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

using CraftedHeif::Derivation;
using CraftedHeif::Nesting;

TEST(HeicStartUp, SixCraftedFilesInTheCatalogueFailAtOnceWithinTheThumbnailBudget) {
    if (!Global::shared()->settingsService || !Global::shared()->imageServicesWrapper)
        Global::shared()->initialize();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CraftedHeif::Tile small = CraftedHeif::encode(ImageFixtures::photo(64, 64));
    const CraftedHeif::Tile large = CraftedHeif::withCodedSize(small, 16000, 16000);
    const QList<QByteArray> crafted = {
        CraftedHeif::derivedOf(Derivation::Grid, large, 64),
        CraftedHeif::derivedOf(Derivation::Overlay, large, 64),
        CraftedHeif::derivedOf(Derivation::Identity, large, 64),
        CraftedHeif::withHiddenGrid(Nesting::GridInGrid, small, 16000),
        CraftedHeif::withHiddenGrid(Nesting::AlphaImage, small, 16000),
        CraftedHeif::av1File(
            CraftedHeif::withAv1Sizes(CraftedHeif::encodeAv1(ImageFixtures::photo(64, 64)), {}, {16384, 16384}),
            {64, 64}),
    };
    // The catalogue as database.json holds it at start-up: the six, then an honest file.
    QJsonArray assets;
    QStringList ids;
    QStringList paths;
    for (qsizetype i = 0; i <= crafted.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("photo%1.heic").arg(i));
        ASSERT_TRUE(
            ImageFixtures::writeBytes(path, i < crafted.size() ? crafted.at(i) : CraftedHeif::manyItems(small, 1)));
        ids.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        paths.append(path);
        assets.append(QJsonObject{{"id", ids.last()}, {"path", path}});
    }
    const QString database = QDir(MiscServices::vistrelLocation(VT_Config)).filePath(QStringLiteral("database.json"));
    ASSERT_TRUE(
        ImageFixtures::writeBytes(database, QJsonDocument(QJsonObject{{"version", 1}, {"assets", assets}}).toJson()));

    LogCapture log;
    const ReadingBudget budget(qint64(1) << 30);
    QStringList failed;
    QStringList made;
    {
        AssetDatabaseService service;
        QObject::connect(&service, &AssetDatabaseService::thumbnailFailed,
                         [&](const QString& id) { failed.append(id); });
        QObject::connect(&service, &AssetDatabaseService::assetUpdated,
                         [&](const QString& id, const QPixmap&) { made.append(id); });
        ASSERT_TRUE(waitUntil([&] { return service.isLoaded(); }, 20000));
        service.initializeAndLoad();
        service.requestThumbnails(ids);
        ASSERT_TRUE(waitUntil([&] { return failed.size() + made.size() == ids.size(); }, 60000));
        service.waitForWrites();
    }
    EXPECT_EQ(made, QStringList{ids.last()});
    EXPECT_EQ(failed.size(), crafted.size());
    for (qsizetype i = 0; i < crafted.size(); ++i)
        EXPECT_TRUE(log.all().contains(QStringLiteral("[AssetDB] No thumbnail of %1 - ").arg(paths.at(i))))
            << qPrintable(paths.at(i));
    // None of the large pictures, nor their canvases, was ever allocated.
    EXPECT_LT(budget.residentGrowth(), qint64(64) << 20);
    EXPECT_LT(budget.residentGrowth(), ImageLimits::thumbnailPoolMemory);
    QFile::remove(database);
    for (const QString& id : std::as_const(ids))
        QFile::remove(AssetDatabaseService::thumbnailCachePath(id));
}

} // namespace
