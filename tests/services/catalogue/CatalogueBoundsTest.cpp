#include "AssetDatabaseService.h"
#include "CatalogueCapacity.h"
#include "CatalogueReader.h"
#include "CatalogueWriter.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "ReadingBudget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A thumbnail as an earlier run left it, an hour old: the start-up's clean-up may take it.
QString oldThumbnail(const QString& id) {
    QDir().mkpath(MiscServices::vistrelLocation(VT_ImageThumbnails));
    const QString path = MiscServices::vistrelLocation(VT_ImageThumbnails) + id + ".JPG";
    EXPECT_TRUE(ImageFixtures::writeBytes(path, "thumbnail"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    return path;
}

QByteArray entryText(const AssetData& asset, const QByteArray& extra = {}) {
    return "{\"id\": \"" + asset.id.toUtf8() + "\", \"path\": \"" + asset.path.toUtf8() + "\"" + extra + "}";
}

// What Qt refuses is refused whole, wherever the fault lies: in an entry too large to be taken, past the photographs
// the catalogue holds, beside a value of a megabyte. The file goes aside as it is, the catalogue starts empty, and no
// thumbnail goes with the entries. The same file without its fault is a catalogue: what it cannot take is said in
// the notice, and the file as it was is kept.
TEST_F(CatalogueBounds, AFileQtRefusesIsNeverRepairedIntoAPartOfItself) {
    const QList<AssetData> real = catalogueOf(5, 60);
    const QByteArray huge(CatalogueReader::maxPieceBytes, 'h');
    struct Case {
        const char* what;
        qsizetype limit;
        QByteArray sound;  // a catalogue
        QByteArray broken; // the same with a fault Qt refuses
        QString leftOut;   // what the log says of the sound one
    };
    // Some megabytes of entries past the limit of two photographs, before the last one.
    QList<QByteArray> pastTheLimit = {entryText(real[0]), entryText(real[1])};
    for (int i = 0; i < 40000; ++i)
        pastTheLimit.append(entryText(real[2 + i % 2], ", \"notes\": \"" + QByteArray(500, 'n') + "\""));
    const auto list = [&](const QList<QByteArray>& entries) {
        QByteArray text = "{\"version\": 1, \"assets\": [";
        for (qsizetype i = 0; i < entries.size(); ++i)
            text += (i ? ", " : "") + entries.at(i);
        return text + "]}";
    };
    const QList<Case> cases = {
        {"a fault inside an entry too large to be taken", 100,
         list({entryText(real[0]), entryText(real[1], ", \"notes\": \"" + huge + "\", \"x\": true"),
               entryText(real[2])}),
         list(
             {entryText(real[0]), entryText(real[1], ", \"notes\": \"" + huge + "\", \"x\": tru"), entryText(real[2])}),
         "1 larger than"},
        {"bytes that are no UTF-8 in an entry too large to be taken", 100,
         list({entryText(real[0]), entryText(real[1], ", \"notes\": \"" + huge + "\xc3\xa9\""), entryText(real[2])}),
         list({entryText(real[0]), entryText(real[1], ", \"notes\": \"" + huge + "\xc3(\""), entryText(real[2])}),
         "1 larger than"},
        {"a fault far past the photographs the catalogue holds", 2,
         list(QList<QByteArray>(pastTheLimit) << entryText(real[4])),
         list(QList<QByteArray>(pastTheLimit) << entryText(real[4], ", \"fileSize\": 1e400")),
         QStringLiteral("%1 past the 2 photographs").arg(pastTheLimit.size() - 1)},
        {"a fault after the list, far past the limit", 2, list(pastTheLimit),
         list(pastTheLimit).chopped(1) + ", \"x\": [}", QStringLiteral("%1 past the").arg(pastTheLimit.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool broken : {true, false}) {
            SetUp();
            const QByteArray bytes = broken ? c.broken : c.sound;
            ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), bytes));
            QStringList thumbnails;
            for (const AssetData& asset : real)
                thumbnails << oldThumbnail(asset.id);
            LogCapture log;
            AssetDatabaseService service(CatalogueCapacity(c.limit, CatalogueCapacity::maxDatabaseBytes));
            service.waitForWrites();
            const KeptAside::Notice notice = service.keptFileNotice();
            EXPECT_EQ(fileBytes(notice.keptPath), bytes);
            if (broken) {
                EXPECT_TRUE(service.getAssets().isEmpty());
                EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::Replaced);
                EXPECT_FALSE(QFileInfo::exists(databasePath()));
                for (const QString& thumbnail : std::as_const(thumbnails))
                    EXPECT_TRUE(QFileInfo::exists(thumbnail)) << thumbnail.toStdString();
                continue;
            }
            EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::Repaired);
            EXPECT_TRUE(log.all().contains(c.leftOut)) << log.all().toStdString();
            const QStringList taken = idsOf(service.getAssets());
            EXPECT_EQ(idsOf(AssetDatabaseService().getAssets()), taken);
            for (qsizetype i = 0; i < real.size(); ++i)
                EXPECT_EQ(QFileInfo::exists(thumbnails.at(i)), taken.contains(real.at(i).id)) << i;
        }
    }
}

// A size the catalogue cannot keep as the file writes it is never changed unseen: a whole number of bytes is kept (and
// written back as that number); any other is left out of the entry, the user is told the catalogue was repaired, and
// the file as it was is kept.
TEST_F(CatalogueBounds, ASizeNoFileHasIsLeftOutOnlyWithANoticeAndTheFileKept) {
    struct Case {
        QByteArray written;
        qint64 kept; // -1: left out
    };
    const QList<Case> cases = {
        {"0", 0},
        {"24000000", 24000000},
        {"9007199254740992", 9007199254740992},
        {"-0", 0},
        {"1e3", 1000},
        {"12.0", 12},
        {"1.5", -1},
        {"0.999", -1},
        {".5", -1},
        {"9007199254740993", -1},
        {"-5", -1},
        {"1e300", -1},
        {"18446744073709551616", -1},
        {"\"12\"", -1},
        {"null", -1},
        {"true", -1},
        {"[12]", -1},
    };
    const AssetData asset = catalogueOf(1, 60).at(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        SetUp();
        const QByteArray bytes = "{\"assets\": [" + entryText(asset, ", \"fileSize\": " + c.written) + "]}";
        ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), bytes));
        {
            AssetDatabaseService service;
            service.waitForWrites();
            ASSERT_EQ(service.getAssets().size(), 1);
            EXPECT_EQ(service.getAssets().at(0).fileSize, c.kept);
            const KeptAside::Notice notice = service.keptFileNotice();
            if (c.kept >= 0) {
                EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::None);
                EXPECT_EQ(fileBytes(databasePath()), bytes); // not written over
                service.saveDatabase();
            } else {
                EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::Repaired);
                EXPECT_EQ(fileBytes(notice.keptPath), bytes);
            }
        }
        const QJsonObject saved =
            QJsonDocument::fromJson(fileBytes(databasePath())).object().value("assets").toArray().at(0).toObject();
        if (c.kept >= 0)
            EXPECT_EQ(saved.value("fileSize").toInteger(-1), c.kept);
        else
            EXPECT_FALSE(saved.contains("fileSize"));
        AssetDatabaseService next;
        EXPECT_EQ(next.keptFileNotice().outcome, KeptAside::Notice::Outcome::None);
        EXPECT_EQ(next.getAssets().at(0).fileSize, c.kept);
    }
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
