#include "AssetDatabaseService.h"
#include "CatalogueCapacity.h"
#include "CatalogueWriter.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "ReadingBudget.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The sanitizer's allocator holds freed memory in quarantine, so that neither the data segment nor the resident size
// tells what a reader holds at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsKept = true;
#else
constexpr bool kFreedMemoryIsKept = false;
#endif

QString databasePath() {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json");
}

// One field of every asset, in catalogue order.
QStringList listOf(const QList<AssetData>& assets, QString AssetData::*field) {
    QStringList values;
    for (const AssetData& asset : assets)
        values.append(asset.*field);
    return values;
}

QStringList pathsOf(const QList<AssetData>& assets) {
    return listOf(assets, &AssetData::path);
}

QStringList idsOf(const QList<AssetData>& assets) {
    return listOf(assets, &AssetData::id);
}

// A photograph's path of exactly `bytes` bytes, as a card's folders name them.
QString photographPath(int index, int bytes) {
    const QString file = QStringLiteral("/DSC_%1.NEF").arg(index, 7, 10, QLatin1Char('0'));
    const QString start = QStringLiteral("/home/photographer/Pictures/%1/shoot ").arg(2000 + index % 25);
    return start + QString(bytes - start.size() - file.size(), QLatin1Char('x')) + file;
}

QList<AssetData> catalogueOf(int count, int pathBytes) {
    QList<AssetData> assets;
    assets.reserve(count);
    const QDateTime taken(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = photographPath(i, pathBytes);
        asset.lastModified = taken.addSecs(i);
        asset.fileSize = 24'000'000 + i;
        assets.append(asset);
    }
    return assets;
}

// database.json as the Part lays it down: one document, written whole by Qt.
QByteArray qtWhole(const QList<AssetData>& assets) {
    QJsonArray entries;
    for (const AssetData& asset : assets)
        entries.append(QJsonObject{{"id", asset.id},
                                   {"path", asset.path},
                                   {"lastModified", asset.lastModified.toString(Qt::ISODate)},
                                   {"fileSize", double(asset.fileSize)}});
    return QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson(QJsonDocument::Indented);
}

class CatalogueBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir config(MiscServices::vistrelLocation(VT_Config));
        for (const QString& name : config.entryList({"database.json*"}, QDir::Files))
            config.remove(name);
        QDir(MiscServices::vistrelLocation(VT_ImageThumbnails)).removeRecursively();
    }
    void TearDown() override { SetUp(); }

    QString makeImage(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(ImageFixtures::gradient(32, 24).save(path, "PNG"));
        return path;
    }

    // Adds the files and waits for their batch, if any; the files refused, with their reasons.
    QPair<QStringList, QStringList> add(AssetDatabaseService& service, const QStringList& paths) {
        QSignalSpy notAdded(&service, &AssetDatabaseService::filesNotAdded);
        QSignalSpy completed(&service, &AssetDatabaseService::batchCompleted);
        const qsizetype before = service.getAssets().size();
        service.addFilePaths(paths);
        if (service.getAssets().size() > before) {
            EXPECT_TRUE(completed.wait(30000));
        }
        service.waitForWrites();
        if (notAdded.isEmpty())
            return {};
        return {notAdded.last().at(0).toStringList(), notAdded.last().at(1).toStringList()};
    }

    QTemporaryDir dir;
};

// A catalogue of 120,000 photographs (past the 32 MiB that bounded the read before) is read back whole, saved by the
// program in the form Qt writes the whole document, and read back whole once more.
TEST_F(CatalogueBounds, ACatalogueOf120000SurvivesARestartWhole) {
    const QList<AssetData> catalogue = catalogueOf(120000, 104);
    const QByteArray original = qtWhole(catalogue);
    ASSERT_GT(original.size(), 32 * 1024 * 1024);
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), original));

    auto first = std::make_unique<AssetDatabaseService>();
    EXPECT_EQ(first->keptFileNotice().outcome, KeptAside::Notice::Outcome::None);
    ASSERT_EQ(first->getAssets().size(), catalogue.size());
    EXPECT_EQ(idsOf(first->getAssets()), idsOf(catalogue));
    EXPECT_EQ(pathsOf(first->getAssets()), pathsOf(catalogue));
    EXPECT_EQ(first->getAssets().last().lastModified, catalogue.last().lastModified);
    EXPECT_EQ(first->getAssets().last().fileSize, catalogue.last().fileSize);

    // A change saves the whole catalogue, in Qt's own form of it.
    const QString added = makeImage("one more.png");
    add(*first, {added});
    ASSERT_EQ(first->getAssets().size(), catalogue.size() + 1);
    EXPECT_TRUE(ImageFixtures::fileBytes(databasePath()) == qtWhole(first->getAssets()));
    const QStringList ids = idsOf(first->getAssets());
    first.reset();

    AssetDatabaseService next;
    EXPECT_EQ(next.keptFileNotice().outcome, KeptAside::Notice::Outcome::None);
    EXPECT_EQ(idsOf(next.getAssets()), ids);
    EXPECT_EQ(next.getAssets().last().path, added);
}

// The catalogue's room is counted as files are added: what would take it past the photographs it may hold, or past
// the bytes a start reads, is not added and is reported with the limit, and what it holds is kept and saved. Room
// made by a removal takes the next addition.
TEST_F(CatalogueBounds, AnAdditionPastTheLimitIsRefusedWithItsReasonAndNothingIsLost) {
    const QStringList photos = {makeImage("a.png"), makeImage("b.png"), makeImage("c.png"), makeImage("d.png"),
                                makeImage("e.png")};
    const qint64 twoEntries = CatalogueCapacity::frameBytes() + CatalogueCapacity::largestEntryBytes(photos.at(0)) +
                              CatalogueCapacity::largestEntryBytes(photos.at(1));
    const struct {
        const char* name;
        CatalogueCapacity limits;
        int room;
    } cases[] = {
        {"three photographs", CatalogueCapacity(3), 3},
        {"the bytes of two", CatalogueCapacity(1000, twoEntries), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        AssetDatabaseService service(c.limits);
        EXPECT_EQ(add(service, photos.mid(0, 2)).first, QStringList());
        const auto [refused, reasons] = add(service, photos.mid(2));
        EXPECT_EQ(pathsOf(service.getAssets()), photos.mid(0, c.room));
        EXPECT_EQ(refused, photos.mid(c.room));
        ASSERT_EQ(reasons.size(), refused.size());
        for (const QString& reason : reasons)
            EXPECT_EQ(reason, QStringLiteral("The list of images is full: it holds at most %1 images, fewer when their "
                                             "file paths are long.")
                                  .arg(QLocale().toString(qlonglong(c.limits.assetLimit()))));
        // Saved as it is, and read back whole.
        EXPECT_EQ(pathsOf(AssetDatabaseService().getAssets()), photos.mid(0, c.room));

        service.removeAsset(service.getAssets().at(0).id);
        EXPECT_EQ(add(service, {photos.at(c.room)}).first, QStringList());
        EXPECT_EQ(pathsOf(service.getAssets()), photos.mid(1, c.room));
        EXPECT_EQ(pathsOf(AssetDatabaseService().getAssets()), photos.mid(1, c.room));
    }
}

// A database.json of tens of millions of values that are no entries costs its bytes and a bounded piece more, not
// a JSON document of them all; the entries around them are read and the file as it was is kept.
TEST_F(CatalogueBounds, AFileOfCountlessTinyValuesCostsLittleMoreThanItsBytes) {
    const QList<AssetData> real = catalogueOf(5, 60);
    const auto entry = [](const AssetData& asset) {
        return QJsonDocument(QJsonArray{QJsonObject{{"id", asset.id}, {"path", asset.path}}})
            .toJson(QJsonDocument::Compact)
            .chopped(1)
            .mid(1);
    };
    constexpr int tiny = 20'000'000;
    QByteArray bytes = "{\"version\": 1, \"assets\": [" + entry(real.at(0)) + "," + entry(real.at(1)) + ",";
    bytes.reserve(bytes.size() + 2 * tiny + 1024);
    for (int i = 0; i < tiny; ++i)
        bytes.append("1,", 2);
    bytes += entry(real.at(2)) + "," + entry(real.at(3)) + "," + entry(real.at(4)) + "]}";
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), bytes));
    const qint64 size = bytes.size();
    bytes = QByteArray();

    LogCapture log;
    std::unique_ptr<AssetDatabaseService> service;
    qint64 growth = 0;
    {
        // The file is read whole and copied aside whole, but no value costs memory of its own.
        const ReadingBudget budget(kFreedMemoryIsKept ? qint64(1) << 30 : 3 * size);
        service = std::make_unique<AssetDatabaseService>();
        growth = budget.residentGrowth();
    }
    if (!kFreedMemoryIsKept) {
        EXPECT_LT(growth, 3 * size);
    }
    EXPECT_EQ(idsOf(service->getAssets()), idsOf(real));
    EXPECT_EQ(service->keptFileNotice().outcome, KeptAside::Notice::Outcome::Repaired);
    EXPECT_TRUE(log.all().contains(QStringLiteral("0 repaired, %1 left out").arg(tiny))) << log.all().toStdString();
    EXPECT_EQ(QFileInfo(service->keptFileNotice().keptPath).size(), size);
}

// The goal's scale, run by hand (some seconds and 2 GB): a catalogue of a million photographs whose paths are 255 bytes
// long survives a restart whole, and one more photograph is refused with the limit.
TEST_F(CatalogueBounds, DISABLED_AMillionPhotographsSurviveARestartAndOneMoreIsRefused) {
    {
        const QList<AssetData> catalogue = catalogueOf(CatalogueCapacity::maxAssets - 1, 255);
        QString error;
        ASSERT_TRUE(CatalogueWriter::writeDatabase(databasePath(), catalogue, &error)) << error.toStdString();
    }
    auto first = std::make_unique<AssetDatabaseService>();
    ASSERT_EQ(first->getAssets().size(), CatalogueCapacity::maxAssets - 1);
    const QStringList photos = {makeImage("last that fits.png"), makeImage("one too many.png")};
    const auto [refused, reasons] = add(*first, photos);
    EXPECT_EQ(refused, QStringList{photos.at(1)});
    EXPECT_EQ(reasons, QStringList{CatalogueCapacity().refusal()});
    const QStringList ids = idsOf(first->getAssets());
    first.reset();
    AssetDatabaseService next;
    EXPECT_EQ(next.keptFileNotice().outcome, KeptAside::Notice::Outcome::None);
    EXPECT_EQ(next.getAssets().size(), CatalogueCapacity::maxAssets);
    EXPECT_EQ(idsOf(next.getAssets()), ids);
}

} // namespace
