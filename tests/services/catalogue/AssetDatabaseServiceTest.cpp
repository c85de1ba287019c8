#include "AssetDatabaseService.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "NonRegularFiles.h"
#include "PinnedFile.h"
#include "ReadingBudget.h"
#include "WaitUntil.h"
#include "writing/FileInUse.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString databasePath() {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json");
}

QJsonArray storedAssets() {
    return QJsonDocument::fromJson(ImageFixtures::fileBytes(databasePath())).object().value("assets").toArray();
}

ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The RAW working-file name, computed here from its definition: MD5 of the path's UTF-8 bytes.
QString rawWorkingFile(const QString& rawPath) {
    return MiscServices::vistrelLocation(VT_Images) + "raw_cache/" +
           QCryptographicHash::hash(rawPath.toUtf8(), QCryptographicHash::Md5).toHex() + ".tiff";
}

QStringList idsOf(const QList<AssetData>& assets) {
    QStringList ids;
    for (const AssetData& asset : assets)
        ids.append(asset.id);
    return ids;
}

QStringList pathsOf(const QList<AssetData>& assets) {
    QStringList paths;
    for (const AssetData& asset : assets)
        paths.append(asset.path);
    return paths;
}

// Adds the files and folders, and waits until the addition's files have all arrived (their thumbnails may not).
bool addAndWait(AssetDatabaseService& service, const QList<QUrl>& urls) {
    service.addUrls(urls);
    return waitUntil([&] { return !service.isTakingFiles(); }, 30000);
}

// Every signal of one catalogue, recorded in order.
struct CatalogueSpies {
    explicit CatalogueSpies(AssetDatabaseService& service)
        : added(&service, &AssetDatabaseService::assetAdded)
        , updated(&service, &AssetDatabaseService::assetUpdated)
        , removed(&service, &AssetDatabaseService::assetRemoved)
        , cleared(&service, &AssetDatabaseService::allAssetsCleared)
        , completed(&service, &AssetDatabaseService::batchCompleted)
        , notFound(&service, &AssetDatabaseService::assetsNotFoundOnStartup) {}

    int total() const {
        return int(added.size() + updated.size() + removed.size() + cleared.size() + completed.size() +
                   notFound.size());
    }
    QList<AssetData> addedAssets() const {
        QList<AssetData> assets;
        for (const QList<QVariant>& call : added)
            assets.append(call.at(0).value<AssetData>());
        return assets;
    }
    bool waitForBatch() { return !completed.isEmpty() || completed.wait(30000); }
    QList<AssetData> succeeded(int batch = 0) const { return completed.at(batch).at(1).value<QList<AssetData>>(); }
    QList<AssetData> failed(int batch = 0) const { return completed.at(batch).at(2).value<QList<AssetData>>(); }

    QSignalSpy added, updated, removed, cleared, completed, notFound;
};

class AssetCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The data tree is shared by every test of this process: start from an empty catalogue and cache.
        QDir config(MiscServices::vistrelLocation(VT_Config));
        for (const QString& name :
             config.entryList({"database.json*"}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            NonRegularFiles::remove(config.filePath(name));
        QDir(MiscServices::vistrelLocation(VT_ImageThumbnails)).removeRecursively();
        QDir(MiscServices::vistrelLocation(VT_Images) + "raw_cache").removeRecursively();
    }

    QString makeImage(const QString& relativePath, int width = 64, int height = 48) {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == "tif" || suffix == "tiff")
            EXPECT_TRUE(ImageFixtures::writeTiff(path, ImageFixtures::gradient(width, height), 8, {}));
        else
            EXPECT_TRUE(
                ImageFixtures::gradient(width, height).save(path, QFileInfo(path).suffix().toUpper().toLatin1()))
                << path.toStdString();
        return path;
    }

    QString makeFile(const QString& relativePath, const QByteArray& bytes) {
        const QString path = dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(ImageFixtures::writeBytes(path, bytes));
        return path;
    }

    QTemporaryDir dir;
};

// A dropped folder gives every supported file below it, whatever the depth or the case of the extension; hidden
// and unsupported files are left out. Each becomes an asset with a fresh id, announced before database.json is
// written, and each gets a cached thumbnail that fits 320 x 240.
TEST_F(AssetCatalogue, DroppedFolderAddsSupportedFilesAtAnyDepth) {
    const QStringList expected = {
        makeImage("top.png", 80, 60),       makeImage("a/b/c/deep.JPG", 640, 480), makeImage("a/tall.jpeg", 100, 400),
        makeImage("a/b/scan.TIFF", 40, 30), makeImage("mixed.Bmp", 32, 32),
    };
    makeImage(".hidden.png");
    makeImage("a/.also-hidden.jpg");
    makeFile("notes.txt", "not an image");
    makeFile("a/b/image.png.bak", "not an image");

    AssetDatabaseService service;
    CatalogueSpies spies(service);
    // The folder is walked on the intake's thread: the call returns before any file has arrived.
    service.addUrls({QUrl::fromLocalFile(dir.path())});
    EXPECT_EQ(spies.total(), 0);
    EXPECT_TRUE(service.isTakingFiles());
    ASSERT_TRUE(waitUntil([&] { return !service.isTakingFiles(); }, 30000));

    QStringList added = pathsOf(spies.addedAssets());
    std::sort(added.begin(), added.end());
    QStringList sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(added, sortedExpected);
    for (const QList<QVariant>& call : spies.added)
        EXPECT_TRUE(call.at(1).toBool());

    // Saved once, in the order the assets were announced.
    service.waitForWrites();
    const QJsonArray stored = storedAssets();
    ASSERT_EQ(stored.size(), expected.size());
    for (int i = 0; i < stored.size(); ++i) {
        const AssetData asset = spies.addedAssets().at(i);
        EXPECT_EQ(stored.at(i)["id"].toString(), asset.id);
        EXPECT_EQ(stored.at(i)["path"].toString(), asset.path);
        EXPECT_EQ(stored.at(i)["lastModified"].toString(), asset.lastModified.toString(Qt::ISODate));
        EXPECT_TRUE(asset.lastModified.isValid());
        EXPECT_EQ(asset.missing, 0);
        EXPECT_EQ(asset.id.size(), 36);
        EXPECT_FALSE(asset.id.contains('{'));
        EXPECT_TRUE(AssetDatabaseService::isValidAssetId(asset.id));
    }

    ASSERT_TRUE(spies.waitForBatch());
    EXPECT_EQ(spies.completed.size(), 1);
    EXPECT_EQ(spies.updated.size(), expected.size());
    EXPECT_EQ(spies.failed().size(), 0);
    QStringList succeeded = idsOf(spies.succeeded());
    QStringList addedIds = idsOf(spies.addedAssets());
    std::sort(succeeded.begin(), succeeded.end());
    std::sort(addedIds.begin(), addedIds.end());
    EXPECT_EQ(succeeded, addedIds);

    // Sizes: each source scaled to fit 320 x 240 keeping its shape, and never enlarged: not past the photograph, nor
    // past the source a JPEG or PNG is decoded to (fitting 160 x 120).
    const QHash<QString, QSize> expectedSize = {
        {"top.png", {80, 60}},   {"deep.JPG", {160, 120}}, {"tall.jpeg", {30, 120}},
        {"scan.TIFF", {40, 30}}, {"mixed.Bmp", {32, 32}},
    };
    for (const AssetData& asset : spies.addedAssets()) {
        const QString cache = service.getThumbnailCachePath(asset.id);
        EXPECT_EQ(cache, MiscServices::vistrelLocation(VT_ImageThumbnails) + asset.id + ".JPG");
        QImageReader reader(cache);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), expectedSize.value(QFileInfo(asset.path).fileName())) << asset.path.toStdString();
    }
    for (const QList<QVariant>& call : spies.updated)
        EXPECT_FALSE(call.at(1).value<QPixmap>().isNull());
}

// A picture a pixel wide or high (a scan of a strip, a panorama's seam) is no failure: its thumbnail keeps a line of
// pixels, from the sources decoded to fit 160 x 120 (PNG, JPEG; kept at that size) as from those read whole (TIFF).
TEST_F(AssetCatalogue, LongThinImagesKeepAThumbnail) {
    const struct {
        const char* name;
        QSize size;
        QSize thumbnail;
    } cases[] = {
        {"tall.png", {1, 20000}, {1, 120}}, {"wide.png", {20000, 1}, {160, 1}}, {"tall.jpg", {1, 20000}, {1, 120}},
        {"wide.jpg", {20000, 1}, {160, 1}}, {"tall.tif", {1, 20000}, {1, 240}}, {"wide.tif", {20000, 1}, {320, 1}},
    };
    QStringList paths;
    for (const auto& c : cases)
        paths.append(makeImage(QString::fromLatin1(c.name), c.size.width(), c.size.height()));

    AssetDatabaseService service;
    CatalogueSpies spies(service);
    service.addFilePaths(paths);
    ASSERT_TRUE(spies.waitForBatch());
    EXPECT_EQ(pathsOf(spies.failed()), QStringList());
    EXPECT_EQ(spies.succeeded().size(), paths.size());
    EXPECT_EQ(spies.updated.size(), paths.size());
    for (const AssetData& asset : spies.addedAssets()) {
        const QString name = QFileInfo(asset.path).fileName();
        for (const auto& c : cases) {
            if (name == QLatin1String(c.name)) {
                EXPECT_EQ(QImageReader(service.getThumbnailCachePath(asset.id)).size(), c.thumbnail) << c.name;
            }
        }
    }
    for (const QList<QVariant>& call : spies.updated)
        EXPECT_FALSE(call.at(1).value<QPixmap>().isNull());
}

// A shoot keeps its order: a folder's photographs in natural name order (shot2 before shot10, letter case aside), its
// own files before those of its sub-folders, which follow in the same order, each with its own files first; files
// dropped together keep the order they were given.
TEST_F(AssetCatalogue, AShootKeepsItsOrder) {
    QStringList expected;
    // Made in a shuffled order, so that the order the file system keeps them in says nothing.
    QList<int> shots;
    for (int i = 0; i < 40; ++i)
        shots.append((i * 17) % 40);
    QStringList made;
    for (int i : shots)
        made.append(makeImage(QString("shoot/shot%1.jpg").arg(i), 8, 6));
    for (int i = 0; i < 40; ++i)
        expected.append(dir.filePath(QString("shoot/shot%1.jpg").arg(i)));
    const QStringList later = {"shoot/Z_last.png"};
    makeImage(later.at(0), 8, 6);
    expected.append(dir.filePath(later.at(0)));
    for (const char* name : {"shoot/day10/b.png", "shoot/day2/a10.png", "shoot/day2/A9.png", "shoot/day2/deeper/x.png",
                             "shoot/day2/z.png", "shoot/day10/a.png"})
        makeImage(name, 8, 6);
    for (const char* name : {"shoot/day2/A9.png", "shoot/day2/a10.png", "shoot/day2/z.png", "shoot/day2/deeper/x.png",
                             "shoot/day10/a.png", "shoot/day10/b.png"})
        expected.append(dir.filePath(name));

    AssetDatabaseService service;
    CatalogueSpies spies(service);
    ASSERT_TRUE(addAndWait(service, {QUrl::fromLocalFile(dir.filePath("shoot"))}));
    EXPECT_EQ(pathsOf(spies.addedAssets()).join('\n').toStdString(), expected.join('\n').toStdString());
    ASSERT_TRUE(spies.waitForBatch());

    const QStringList given = {makeImage("given/zeta.png", 8, 6), makeImage("given/alpha.png", 8, 6),
                               makeImage("given/mu10.png", 8, 6), makeImage("given/mu9.png", 8, 6)};
    CatalogueSpies more(service);
    QList<QUrl> urls;
    for (const QString& path : given)
        urls.append(QUrl::fromLocalFile(path));
    ASSERT_TRUE(addAndWait(service, urls));
    EXPECT_EQ(pathsOf(more.addedAssets()), given);
    ASSERT_TRUE(more.waitForBatch());
    service.waitForWrites();
    const QJsonArray stored = storedAssets();
    ASSERT_EQ(stored.size(), expected.size() + given.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(stored.at(i)["path"].toString(), expected.at(i));
}

// A thumbnail follows its file: a photograph replaced under its name gets a new thumbnail, and its record the file's
// size and time, when it is chosen while the program runs and when its row is shown at the next start. A catalogue
// of an earlier version (whole seconds, no size) keeps the thumbnails that still fit and learns the sizes.
TEST_F(AssetCatalogue, AReplacedPhotographGetsANewThumbnail) {
    const QString path = dir.filePath("photo.png");
    // Stored without compression, so that the file's size follows from its width alone: compressed, a red picture
    // and a blue one of one width differ by a few bytes.
    const auto write = [&](QColor colour, int width, int secondsAhead) {
        QImage image(width, 60, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "PNG", 100));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(secondsAhead), QFileDevice::FileModificationTime));
    };
    const auto thumbnailColour = [&](const QString& id) {
        return QImage(AssetDatabaseService::thumbnailCachePath(id)).pixelColor(2, 2);
    };
    const auto isRed = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
    const auto isBlue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
    write(Qt::red, 80, -100);

    QString id;
    {
        AssetDatabaseService service;
        CatalogueSpies spies(service);
        service.addFilePaths({path});
        ASSERT_TRUE(spies.waitForBatch());
        id = spies.addedAssets().at(0).id;
        EXPECT_TRUE(isRed(thumbnailColour(id)));

        // Replaced while the program runs, then chosen: a new thumbnail, and the record follows the file.
        write(Qt::blue, 90, -50);
        service.refreshThumbnail(id);
        ASSERT_TRUE(waitUntil([&] { return spies.updated.size() == 2; }, 20000));
        EXPECT_TRUE(isBlue(spies.updated.at(1).at(1).value<QPixmap>().toImage().pixelColor(2, 2)));
        EXPECT_TRUE(isBlue(thumbnailColour(id)));
        ASSERT_TRUE(waitUntil(
            [&] {
                service.waitForWrites();
                return storedAssets().at(0)["fileSize"].toDouble() == QFileInfo(path).size();
            },
            20000));
        EXPECT_EQ(
            QDateTime::fromString(storedAssets().at(0)["lastModified"].toString(), Qt::ISODate).toSecsSinceEpoch(),
            QFileInfo(path).lastModified().toSecsSinceEpoch());

        // Chosen again, unchanged: the cached thumbnail serves.
        const QDateTime cachedAt = QFileInfo(AssetDatabaseService::thumbnailCachePath(id)).lastModified();
        service.refreshThumbnail(id);
        ASSERT_TRUE(waitUntil([&] { return spies.updated.size() == 3; }, 20000));
        EXPECT_EQ(QFileInfo(AssetDatabaseService::thumbnailCachePath(id)).lastModified(), cachedAt);
    }

    // Replaced while the program was not running (same size, another time): made again when shown at the start.
    // Only the time tells the two files apart.
    const qint64 sizeBefore = QFileInfo(path).size();
    write(Qt::red, 90, 0);
    ASSERT_EQ(QFileInfo(path).size(), sizeBefore);
    {
        AssetDatabaseService service;
        CatalogueSpies spies(service);
        service.initializeAndLoad();
        service.requestThumbnails({id});
        ASSERT_TRUE(waitUntil([&] { return spies.updated.size() == 1; }, 20000));
        EXPECT_TRUE(isRed(spies.updated.at(0).at(1).value<QPixmap>().toImage().pixelColor(2, 2)));
        EXPECT_TRUE(isRed(thumbnailColour(id)));
    }

    // database.json of an earlier version: the time in whole seconds, no size. The thumbnail fits the file and is
    // kept (a blue one stands in the cache to tell), and the record learns the size.
    QImage blue(90, 60, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(AssetDatabaseService::thumbnailCachePath(id), "JPG"));
    const QJsonObject old{
        {"id", id}, {"path", path}, {"lastModified", QFileInfo(path).lastModified().toUTC().toString(Qt::ISODate)}};
    ASSERT_TRUE(ImageFixtures::writeBytes(
        databasePath(), QJsonDocument(QJsonObject{{"version", 1}, {"assets", QJsonArray{old}}}).toJson()));
    {
        AssetDatabaseService service;
        CatalogueSpies spies(service);
        service.initializeAndLoad();
        service.requestThumbnails({id});
        ASSERT_TRUE(waitUntil([&] { return spies.updated.size() == 1; }, 20000));
        EXPECT_TRUE(isBlue(spies.updated.at(0).at(1).value<QPixmap>().toImage().pixelColor(2, 2)));
        ASSERT_TRUE(waitUntil(
            [&] {
                service.waitForWrites();
                return storedAssets().at(0)["fileSize"].toDouble() == QFileInfo(path).size();
            },
            20000));
    }
}

// A tree of `count` photographs in folders of 250, hard links of one small picture; their paths in the order a
// walk gives them (each folder's files in natural order, then its sub-folders).
QStringList makeTree(const QString& root, int count, const QString& original) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString folder = QString("%1/roll%2").arg(root).arg(i / 250 + 1);
        if (i % 250 == 0)
            QDir().mkpath(folder);
        paths.append(QString("%1/frame%2.png").arg(folder).arg(i % 250 + 1));
        if (::link(QFile::encodeName(original).constData(), QFile::encodeName(paths.last()).constData()) != 0)
            return {};
    }
    return paths;
}

// A dropped tree is walked, looked at and made into records away from the window: the call returns before any file
// has arrived, and the files come in the walk's order, as one batch.
// A second drop of the same folder made while the first is still arriving adds only what is new to it, after it:
// what is arriving counts as catalogued.
// The pieces are taken one a turn of the event loop even when the walk has outpaced the window: the window answers
// between them.
TEST_F(AssetCatalogue, ADroppedTreeArrivesInPiecesAfterTheCall) {
    const QStringList tree = makeTree(dir.filePath("card"), 2100, makeImage("original.png", 8, 6));
    ASSERT_EQ(tree.size(), 2100);
    AssetDatabaseService service;
    CatalogueSpies spies(service);
    int turn = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
    turns.start(0);
    QHash<int, int> addedInTurn;
    QObject::connect(&service, &AssetDatabaseService::assetAdded, [&] { ++addedInTurn[turn]; });
    service.addUrls({QUrl::fromLocalFile(dir.filePath("card"))});
    EXPECT_EQ(spies.total(), 0) << "nothing is announced before the call returns";
    EXPECT_TRUE(service.isTakingFiles());
    const QString later = makeImage("later.png", 8, 6);
    service.addUrls({QUrl::fromLocalFile(dir.filePath("card")), QUrl::fromLocalFile(later)});
    // The window busy meanwhile: both walks are done, and their pieces wait, before the event loop runs again.
    QThread::msleep(1500);
    ASSERT_TRUE(waitUntil([&] { return !service.isTakingFiles() && spies.completed.size() == 2; }, 60000));

    for (auto it = addedInTurn.cbegin(); it != addedInTurn.cend(); ++it)
        EXPECT_LE(it.value(), FileIntake::pieceSize) << "in turn " << it.key();
    EXPECT_EQ(pathsOf(spies.addedAssets()), QStringList(tree) << later);
    EXPECT_EQ(spies.succeeded(0).size() + spies.succeeded(1).size(), tree.size() + 1);
    service.waitForWrites();
    const QJsonArray stored = storedAssets();
    ASSERT_EQ(stored.size(), tree.size() + 1);
    EXPECT_EQ(stored.at(0)["path"].toString(), tree.first());
    EXPECT_EQ(stored.at(stored.size() - 1)["path"].toString(), later);
}

// An addition still arriving ends when the catalogue is cleared (its files that have not come yet never do, and its
// batch still ends) and when the catalogue goes (the program ends): nothing of it is saved then.
TEST_F(AssetCatalogue, ClearingOrEndingWhileATreeArrivesEndsTheAddition) {
    const QStringList tree = makeTree(dir.filePath("card"), 4500, makeImage("original.png", 8, 6));
    ASSERT_EQ(tree.size(), 4500);
    {
        AssetDatabaseService service;
        CatalogueSpies spies(service);
        // Cleared as soon as the first photograph shows, while the rest is on its way.
        QMetaObject::Connection clearing = QObject::connect(&service, &AssetDatabaseService::assetAdded, [&] {
            QObject::disconnect(clearing), service.removeAllAssets();
        });
        service.addUrls({QUrl::fromLocalFile(dir.filePath("card"))});
        ASSERT_TRUE(waitUntil([&] { return !service.isTakingFiles() && !spies.completed.isEmpty(); }, 60000));
        EXPECT_EQ(spies.cleared.size(), 1);
        EXPECT_LT(spies.added.size(), tree.size());
        EXPECT_TRUE(service.getAssets().isEmpty());
        QCoreApplication::processEvents();
        EXPECT_EQ(spies.completed.size(), 1);
        service.waitForWrites();
        EXPECT_TRUE(storedAssets().isEmpty());

        // A later drop of the same tree adds all of it: nothing of the ended addition stands in its way.
        spies.completed.clear();
        const qsizetype before = spies.added.size();
        service.addUrls({QUrl::fromLocalFile(dir.filePath("card/roll1"))});
        ASSERT_TRUE(waitUntil([&] { return !service.isTakingFiles(); }, 60000));
        EXPECT_EQ(spies.added.size() - before, 250);
        service.removeAllAssets();
        service.waitForWrites();
    }
    {
        // The program ends while the walk runs: the catalogue goes at once, and nothing was saved.
        auto service = std::make_unique<AssetDatabaseService>();
        service->waitForLoad();
        QSignalSpy added(service.get(), &AssetDatabaseService::assetAdded);
        service->addUrls({QUrl::fromLocalFile(dir.filePath("card"))});
        QElapsedTimer ending;
        ending.start();
        service.reset();
        EXPECT_LT(ending.elapsed(), 5000);
        EXPECT_TRUE(added.isEmpty());
        EXPECT_TRUE(storedAssets().isEmpty());
    }
}

// database.json is read on the catalogue's own thread: the constructor returns before the catalogue is there, which
// the event loop then brings, announced once; whoever needs it sooner waits for it.
TEST_F(AssetCatalogue, TheCatalogueIsReadAwayFromTheWindow) {
    QJsonArray entries;
    QStringList paths;
    for (int i = 0; i < 3000; ++i) {
        paths.append(QString("/photos/IMG_%1.jpg").arg(i));
        entries.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {"path", paths.last()},
                                   {"lastModified", "2026-01-31T08:05:09Z"}});
    }
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(),
                                          QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson()));
    {
        AssetDatabaseService service;
        QSignalSpy loaded(&service, &AssetDatabaseService::catalogueLoaded);
        EXPECT_FALSE(service.isLoaded());
        ASSERT_TRUE(waitUntil([&] { return service.isLoaded(); }, 20000));
        EXPECT_EQ(loaded.size(), 1);
        EXPECT_EQ(pathsOf(service.getAssets()), paths);
        QCoreApplication::processEvents();
        EXPECT_EQ(loaded.size(), 1);
    }
    {
        AssetDatabaseService service;
        QSignalSpy loaded(&service, &AssetDatabaseService::catalogueLoaded);
        EXPECT_EQ(pathsOf(service.getAssets()), paths) << "waited for";
        EXPECT_TRUE(service.isLoaded());
        EXPECT_EQ(loaded.size(), 1);
        CatalogueSpies spies(service);
        service.initializeAndLoad();
        ASSERT_TRUE(waitUntil([&] { return !spies.completed.isEmpty(); }, 20000));
        EXPECT_EQ(pathsOf(spies.addedAssets()), paths);
        QCoreApplication::processEvents();
        EXPECT_EQ(loaded.size(), 1);
    }
}

// Adding what is already catalogued (the same path text) does nothing at all; a different text for the same file
// is a new asset. Unsupported files and non-local URLs are skipped without a word.
TEST_F(AssetCatalogue, DuplicatesAndUnsupportedInputAddNothing) {
    const QString image = makeImage("photo.png");
    const QString text = makeFile("readme.txt", "text");
    AssetDatabaseService service;
    {
        // The first batch's thumbnail and completion must not reach the spies below.
        CatalogueSpies first(service);
        service.addFilePaths({image});
        ASSERT_TRUE(first.waitForBatch());
    }
    service.waitForWrites();
    const ino_t savedFile = inodeOf(databasePath());
    ASSERT_NE(savedFile, ino_t(0));
    const QByteArray savedBytes = ImageFixtures::fileBytes(databasePath());

    CatalogueSpies spies(service);
    ASSERT_TRUE(addAndWait(service, {QUrl::fromLocalFile(image), QUrl::fromLocalFile(text),
                                     QUrl("https://example.invalid/x.png"), QUrl(),
                                     QUrl::fromLocalFile(dir.filePath("gone.png"))}));
    service.addFilePaths({});
    QCoreApplication::processEvents();
    service.waitForWrites();
    EXPECT_EQ(spies.total(), 0);
    EXPECT_EQ(inodeOf(databasePath()), savedFile); // not rewritten
    EXPECT_EQ(ImageFixtures::fileBytes(databasePath()), savedBytes);

    const QString otherText = dir.path() + "/./photo.png";
    service.addFilePaths({otherText});
    ASSERT_EQ(spies.added.size(), 1);
    EXPECT_EQ(spies.addedAssets().at(0).path, otherText);
    service.waitForWrites();
    EXPECT_EQ(storedAssets().size(), 2);
    ASSERT_TRUE(spies.waitForBatch());
}

// Removing an asset deletes its thumbnail (and a RAW file's working file) and saves; adding the file again
// gives a new id and a new thumbnail. An unknown id changes nothing.
TEST_F(AssetCatalogue, RemovingAnAssetAndAddingItAgain) {
    const QString image = makeImage("photo.png");
    const QString raw = makeFile("camera.NEF", "not really a raw file");
    AssetDatabaseService service;
    CatalogueSpies spies(service);
    service.addFilePaths({image, raw});
    ASSERT_TRUE(spies.waitForBatch());
    ASSERT_EQ(spies.succeeded().size(), 1);
    ASSERT_EQ(spies.failed().size(), 1); // LibRaw cannot read the fake RAW file
    EXPECT_EQ(spies.failed().at(0).path, raw);
    const QString imageId = spies.succeeded().at(0).id;
    const QString rawId = spies.failed().at(0).id;
    const QString thumbnail = service.getThumbnailCachePath(imageId);
    ASSERT_TRUE(QFileInfo::exists(thumbnail));
    QDir().mkpath(MiscServices::vistrelLocation(VT_Images) + "raw_cache");
    ASSERT_TRUE(ImageFixtures::writeBytes(rawWorkingFile(raw), "working tiff"));

    service.removeAsset("no-such-id");
    EXPECT_EQ(spies.removed.size(), 0);

    service.removeAsset(rawId);
    EXPECT_FALSE(QFileInfo::exists(rawWorkingFile(raw)));
    service.removeAsset(imageId);
    service.waitForWrites();
    EXPECT_FALSE(QFileInfo::exists(thumbnail));
    ASSERT_EQ(spies.removed.size(), 2);
    EXPECT_EQ(spies.removed.at(1).at(0).toString(), imageId);
    EXPECT_TRUE(storedAssets().isEmpty());
    EXPECT_TRUE(service.getAssets().isEmpty());

    spies.completed.clear();
    service.addFilePaths({image});
    ASSERT_TRUE(spies.waitForBatch());
    const QString newId = spies.addedAssets().last().id;
    EXPECT_NE(newId, imageId);
    EXPECT_TRUE(QFileInfo::exists(service.getThumbnailCachePath(newId)));
}

// Results arrive through the event loop, so an asset removed before its result is handled is in neither list;
// the batch still completes.
TEST_F(AssetCatalogue, AssetRemovedWhileItsTaskRunsIsLeftOutOfTheBatch) {
    const QString first = makeImage("one.png");
    const QString second = makeImage("two.png");
    AssetDatabaseService service;
    CatalogueSpies spies(service);
    service.addFilePaths({first, second});
    const QString removedId = spies.addedAssets().at(0).id;
    service.removeAsset(removedId);
    ASSERT_TRUE(spies.waitForBatch());
    EXPECT_EQ(pathsOf(spies.succeeded()), QStringList{second});
    EXPECT_TRUE(spies.failed().isEmpty());
    // The thumbnail its task went on to write is not left behind in the cache.
    EXPECT_FALSE(QFileInfo::exists(service.getThumbnailCachePath(removedId)));
    EXPECT_TRUE(QFileInfo::exists(service.getThumbnailCachePath(spies.succeeded().at(0).id)));
}

// Loading keeps every entry that names a file, and repairs its id where it must: an id names a file in the thumbnail
// cache, so only a UUID in the catalogue's own form is taken, each once. The ids that already are keep their
// entries; a UUID spelt another way becomes its own form when that is free (its entry keeps its identity), and every
// other entry gets a fresh id. Only entries that name no file are left out. The file as it was is kept aside, byte
// for byte, before the repaired catalogue takes its place, and the next start finds the repaired one.
TEST_F(AssetCatalogue, LoadingRepairsDamagedEntriesAndKeepsTheFileAsItWas) {
    const QString a = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const QString b = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    const QString c = "e02fd0e4-00fd-490e-a5f3-1b0bd0b3ad2f";
    const QString d = "16fd2706-8baf-433b-82eb-8c7fada847da";
    const QString e = "6ba7b810-9dad-41d1-80b4-00c04fd430c8";
    const QString f = "9a3f1d2e-4b5c-4d6e-8f70-1a2b3c4d5e6f";
    const QString fresh = "fresh"; // a new id of the catalogue's own form, unlike every other
    struct Entry {
        QJsonValue id, path, lastModified;
        QString expected; // the id in memory; empty: left out
    };
    const Entry entries[] = {
        {a, "/photos/a.png", "2024-03-01T10:20:30Z", a},
        {e.toUpper(), "/photos/capitals-free.png", QJsonValue(), e},
        {"{" + d + "}", "/photos/braces.png", QJsonValue(), d},
        // Its own form belongs to a later entry, which keeps it (and its thumbnail).
        {b.toUpper(), "/photos/capitals-taken.png", QJsonValue(), fresh},
        {"../../../../etc/passwd", "/photos/escape.png", QJsonValue(), fresh},
        {b, "/photos/b.png", QJsonValue(), b},
        {a, "/photos/repeated-id.png", QJsonValue(), fresh},
        {42, "/photos/number-id.png", QJsonValue(), fresh},
        {QJsonValue(), "/photos/no-id.png", QJsonValue(), fresh},
        {"7c9e6679742540de944be07fc1f90ae7", "/photos/no-dashes.png", QJsonValue(), fresh},
        {c, "", QJsonValue(), QString()},
        {c, 7, QJsonValue(), QString()},
        {c, "/photos/same.png", "not a date", c},
        {f, "/photos/same.png", QJsonValue(), f},
    };
    QJsonArray array;
    for (const Entry& entry : entries) {
        QJsonObject object{{"path", entry.path}, {"extra", true}};
        if (!entry.id.isNull())
            object.insert("id", entry.id);
        if (!entry.lastModified.isNull())
            object.insert("lastModified", entry.lastModified);
        array.append(object);
    }
    array.append("not an object");
    const QByteArray original = QJsonDocument(QJsonObject{{"version", 1}, {"assets", array}}).toJson();
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), original));
    // A file already under the capitalised entry's own id is no thumbnail of its photograph.
    QDir().mkpath(MiscServices::vistrelLocation(VT_ImageThumbnails));
    ASSERT_TRUE(ImageFixtures::writeBytes(AssetDatabaseService::thumbnailCachePath(e), "someone else's"));

    LogCapture log;
    AssetDatabaseService service;
    const QList<AssetData>& assets = service.getAssets();
    QStringList expectedPaths;
    for (const Entry& entry : entries)
        if (!entry.expected.isEmpty())
            expectedPaths.append(entry.path.toString());
    ASSERT_EQ(pathsOf(assets), expectedPaths);
    QSet<QString> ids;
    int row = 0;
    for (const Entry& entry : entries) {
        if (entry.expected.isEmpty())
            continue;
        const QString id = assets.at(row++).id;
        EXPECT_TRUE(AssetDatabaseService::isValidAssetId(id)) << id.toStdString();
        if (entry.expected == fresh) {
            EXPECT_FALSE(QStringList({a, b, c, d, e, f}).contains(id)) << entry.path.toString().toStdString();
        } else {
            EXPECT_EQ(id, entry.expected) << entry.path.toString().toStdString();
        }
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), assets.size());
    EXPECT_EQ(assets.at(0).lastModified, QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC));
    EXPECT_FALSE(QFileInfo::exists(AssetDatabaseService::thumbnailCachePath(e)));

    // What the user is told: the file as it was, kept byte for byte.
    const KeptAside::Notice& notice = service.keptFileNotice();
    EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::Repaired);
    EXPECT_TRUE(notice.keptPath.startsWith(databasePath() + ".kept-")) << notice.keptPath.toStdString();
    EXPECT_EQ(ImageFixtures::fileBytes(notice.keptPath), original);
    EXPECT_TRUE(log.all().contains("8 repaired, 3 left out")) << log.all().toStdString();

    // The repaired catalogue is on the disk at once; the next start takes it as it is.
    EXPECT_EQ(storedAssets().size(), assets.size());
    const QStringList before = idsOf(assets);
    AssetDatabaseService next;
    EXPECT_EQ(idsOf(next.getAssets()), before);
    EXPECT_EQ(next.keptFileNotice().outcome, KeptAside::Notice::Outcome::None);
    EXPECT_EQ(QDir(MiscServices::vistrelLocation(VT_Config)).entryList({"database.json.kept-*"}, QDir::Files).size(),
              1);

    // Both entries of the same path load; the path is catalogued, so adding it again does nothing.
    CatalogueSpies spies(next);
    next.addFilePaths({"/photos/same.png"});
    EXPECT_EQ(spies.total(), 0);
    // An unparsable date is written as an empty string; Qt's indented form: four spaces, sorted keys.
    const QByteArray saved = ImageFixtures::fileBytes(databasePath());
    EXPECT_EQ(QJsonDocument::fromJson(saved).object().value("assets").toArray().at(12)["lastModified"].toString(),
              QString(""));
    EXPECT_TRUE(saved.startsWith("{\n    \"assets\": [\n        {\n            \"id\": ")) << saved.left(80).data();
}

// A database.json of which nothing can be used (no JSON, no object, "assets" no list, over its size, a pipe, a
// device, a folder, a link to one of them) is moved aside whole, under its name with the time, and never read
// further nor written over; the catalogue starts empty, the user is told where the file went, and the next change
// writes a new file beside it. A pipe does not hold the start, a device is not read, a huge file costs nothing.
TEST_F(AssetCatalogue, AnUnusableDatabaseIsKeptAsideWithinABoundedTime) {
    struct Damage {
        const char* name;
        std::function<QString()> make; // the pipe a reader could wait on, if any
        QByteArray bytes;              // the bytes kept, when they are a file's
    };
    std::vector<Damage> damages;
    for (const QByteArray& bytes :
         {QByteArray("{\"version\": 1, \"assets\": [ {\"id\": \"trunc"), QByteArray(""), QByteArray("[1, 2, 3]"),
          QByteArray("\xff\xfe garbage"),
          QByteArray("{\"version\": 1, \"assets\": {\"0\": {\"id\": \"0f8fad5b-d9cb-469f-a165-70867728950e\", "
                     "\"path\": \"/photos/a.png\"}}}"),
          QByteArray("{\"assets\": \"/photos/a.png\"}")})
        damages.push_back({bytes.constData(),
                           [bytes] {
                               ImageFixtures::writeBytes(databasePath(), bytes);
                               return QString();
                           },
                           bytes});
    damages.push_back({"20 GB (sparse)",
                       [] {
                           QFile file(databasePath());
                           file.open(QIODevice::WriteOnly);
                           file.write("{\"assets\": [");
                           file.resize(20LL * 1024 * 1024 * 1024);
                           return QString();
                       },
                       QByteArray()});
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds())
        damages.push_back(
            {kind.name, [kind] { return NonRegularFiles::make(kind.kind, databasePath()); }, QByteArray()});

    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        SetUp();
        const QString pipe = damage.make();
        const qint64 size = QFileInfo(databasePath()).size();
        LogCapture log;
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<AssetDatabaseService> service;
        {
            const NonRegularFiles::PipeWatchdog watchdog({pipe}, 3000);
            const ReadingBudget budget(256 * 1024 * 1024);
            service = std::make_unique<AssetDatabaseService>();
            EXPECT_EQ(watchdog.releases(), 0);
        }
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_TRUE(service->getAssets().isEmpty());
        EXPECT_TRUE(log.all().contains("[AssetDB]"));

        const KeptAside::Notice& notice = service->keptFileNotice();
        EXPECT_EQ(notice.outcome, KeptAside::Notice::Outcome::Replaced);
        const QStringList kept = QDir(MiscServices::vistrelLocation(VT_Config))
                                     .entryList({"database.json.kept-*"}, QDir::AllEntries | QDir::System);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(notice.keptPath, MiscServices::vistrelLocation(VT_Config) + kept.at(0));
        EXPECT_FALSE(QFileInfo::exists(databasePath()) || QFileInfo(databasePath()).isSymLink());
        if (!damage.bytes.isNull() || size > 0) {
            EXPECT_EQ(QFileInfo(notice.keptPath).size(), size);
        }
        if (!damage.bytes.isEmpty()) {
            EXPECT_EQ(ImageFixtures::fileBytes(notice.keptPath), damage.bytes);
        }

        service->addFilePaths({makeImage("after.png")});
        service->waitForWrites();
        EXPECT_EQ(storedAssets().size(), 1);
        QSignalSpy completed(service.get(), &AssetDatabaseService::batchCompleted);
        ASSERT_TRUE(completed.wait(30000));
        NonRegularFiles::remove(notice.keptPath);
        NonRegularFiles::remove(databasePath());
    }
}

// A file that could not be read, and the file of a second damage, are each kept: a later one never takes an earlier
// one's place. The two warnings of an unreadable file are said.
TEST_F(AssetCatalogue, EveryDamageKeepsItsOwnFile) {
    ASSERT_TRUE(QDir().mkpath(databasePath())); // a folder cannot be read as a file
    LogCapture log;
    AssetDatabaseService first;
    first.waitForLoad();
    const QStringList warnings = log.messages(QtWarningMsg);
    ASSERT_GE(warnings.size(), 2);
    EXPECT_EQ(warnings.at(0), "[AssetDB] FATAL: Failed to open database file for reading.");
    EXPECT_TRUE(warnings.at(1).startsWith("[AssetDB]   Reason: ")) << warnings.at(1).toStdString();

    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), "{\"assets\": 5}"));
    AssetDatabaseService second;
    second.waitForLoad();
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), "not json"));
    AssetDatabaseService third;
    third.waitForLoad();
    const QStringList kept = QDir(MiscServices::vistrelLocation(VT_Config))
                                 .entryList({"database.json.kept-*"}, QDir::AllEntries, QDir::Name);
    ASSERT_EQ(kept.size(), 3) << kept.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(first.keptFileNotice().keptPath).isDir());
    EXPECT_EQ(ImageFixtures::fileBytes(second.keptFileNotice().keptPath), "{\"assets\": 5}");
    EXPECT_EQ(ImageFixtures::fileBytes(third.keptFileNotice().keptPath), "not json");
    QDir(first.keptFileNotice().keptPath).removeRecursively();
}

// A damaged database.json that cannot be moved aside is left in place and never written over, whatever changes;
// the user is told so. One whose entries were repaired is copied aside first: its save then fails like any other
// (and is reported as such), and the file stays as it was.
TEST_F(AssetCatalogue, ADamagedDatabaseThatCannotBeMovedIsNeverWrittenOver) {
    const struct {
        QByteArray damaged;
        KeptAside::Notice::Outcome outcome;
        bool saveFails;
    } cases[] = {
        {"{\"assets\": [ {\"id\": \"trunc", KeptAside::Notice::Outcome::LeftInPlace, false},
        {"{\"assets\": [{\"id\": 42, \"path\": \"/photos/a.png\"}]}", KeptAside::Notice::Outcome::Repaired, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged.constData());
        SetUp();
        const PinnedFile pinned(databasePath(), c.damaged);
        if (!pinned.unavailable().isEmpty())
            GTEST_SKIP() << pinned.unavailable().toStdString();
        AssetDatabaseService service;
        EXPECT_EQ(service.keptFileNotice().outcome, c.outcome);
        if (c.outcome == KeptAside::Notice::Outcome::LeftInPlace) {
            EXPECT_EQ(service.keptFileNotice().keptPath.toStdString(), databasePath().toStdString());
        } else {
            EXPECT_EQ(ImageFixtures::fileBytes(service.keptFileNotice().keptPath), c.damaged);
        }
        QSignalSpy failed(&service, &AssetDatabaseService::saveFailed);
        CatalogueSpies spies(service);
        service.addFilePaths({makeImage("photo.png")});
        service.waitForWrites();
        QCoreApplication::processEvents();
        EXPECT_EQ(ImageFixtures::fileBytes(databasePath()), c.damaged);
        EXPECT_EQ(failed.isEmpty(), !c.saveFails);
        ASSERT_TRUE(spies.waitForBatch());
    }
}

// What is not a regular file is never added: not a pipe, a device, a folder named like an image, nor a link to one
// of them, whether dropped alone or found in a dropped folder, and the drop ends at once. The photographs beside
// them are added.
TEST_F(AssetCatalogue, OnlyRegularFilesAreAdded) {
    const QString folder = dir.filePath("dropped");
    const QString photo = makeImage("dropped/photo.png");
    QStringList pipes;
    QList<QUrl> alone;
    int n = 0;
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds()) {
        const QString inFolder = folder + QString("/sub/odd%1.jpg").arg(n);
        const QString dropped = dir.filePath(QString("alone%1.tif").arg(n++));
        QDir().mkpath(folder + "/sub");
        pipes << NonRegularFiles::make(kind.kind, inFolder) << NonRegularFiles::make(kind.kind, dropped);
        alone.append(QUrl::fromLocalFile(dropped));
    }
    pipes.removeAll(QString());
    AssetDatabaseService service;
    CatalogueSpies spies(service);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    {
        const NonRegularFiles::PipeWatchdog watchdog(pipes, 3000);
        service.addUrls(alone + QList<QUrl>{QUrl::fromLocalFile(folder)});
        ASSERT_TRUE(spies.waitForBatch());
        EXPECT_EQ(watchdog.releases(), 0);
    }
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(pathsOf(spies.addedAssets()), QStringList{photo});
    EXPECT_EQ(pathsOf(spies.succeeded()), QStringList{photo});
    EXPECT_TRUE(log.all().contains("[AssetDB] Not added:")) << log.all().toStdString();
    service.waitForWrites();
    EXPECT_EQ(storedAssets().size(), 1);
}

// A catalogued photograph that has become a pipe, a device or a folder since it was added (and a thumbnail in the
// cache that is no regular file) fails its thumbnail at once, within a bounded time, when it is asked for; a
// thumbnail that is no file is made again.
TEST_F(AssetCatalogue, ACataloguedNameThatIsNoLongerAFileFailsAtOnce) {
    QJsonArray entries;
    QStringList pipes;
    QStringList expectedFailed;
    int n = 0;
    for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds()) {
        const QString path = dir.filePath(QString("became%1.png").arg(n++));
        pipes << NonRegularFiles::make(kind.kind, path);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entries.append(QJsonObject{{"id", id}, {"path", path}});
        expectedFailed << path;
    }
    const QString photo = makeImage("photo.png");
    const QString photoId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entries.append(QJsonObject{{"id", photoId}, {"path", photo}});
    pipes << NonRegularFiles::make(NonRegularFiles::Kind::Pipe, AssetDatabaseService::thumbnailCachePath(photoId));
    pipes.removeAll(QString());
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), QJsonDocument(QJsonObject{{"assets", entries}}).toJson()));

    AssetDatabaseService service;
    CatalogueSpies spies(service);
    QSignalSpy failedSpy(&service, &AssetDatabaseService::thumbnailFailed);
    QElapsedTimer timer;
    timer.start();
    {
        const NonRegularFiles::PipeWatchdog watchdog(pipes, 3000);
        service.initializeAndLoad();
        service.requestThumbnails(QStringList(idsOf(service.getAssets())));
        ASSERT_TRUE(waitUntil([&] { return failedSpy.size() + spies.updated.size() == entries.size(); }, 20000));
        EXPECT_EQ(watchdog.releases(), 0);
    }
    EXPECT_LT(timer.elapsed(), 2500);
    QStringList failed;
    for (const QList<QVariant>& call : failedSpy)
        for (const AssetData& asset : service.getAssets())
            if (asset.id == call.at(0).toString())
                failed.append(asset.path);
    failed.sort();
    expectedFailed.sort();
    EXPECT_EQ(failed.join('\n').toStdString(), expectedFailed.join('\n').toStdString());
    ASSERT_EQ(spies.updated.size(), 1);
    EXPECT_EQ(spies.updated.at(0).at(0).toString(), photoId);
    EXPECT_TRUE(QFileInfo(AssetDatabaseService::thumbnailCachePath(photoId)).isFile());
}

// A save that cannot happen warns and leaves the catalogue in memory as it is.
TEST_F(AssetCatalogue, UnwritableDatabaseWarnsAndKeepsMemory) {
    AssetDatabaseService service;
    service.waitForLoad();                      // the catalogue is read on the intake's thread: it finds no file there
    ASSERT_TRUE(QDir().mkpath(databasePath())); // a folder where the file should go
    LogCapture log;
    CatalogueSpies spies(service);
    service.addFilePaths({makeImage("photo.png")});
    EXPECT_EQ(service.getAssets().size(), 1);
    EXPECT_EQ(spies.added.size(), 1);
    service.waitForWrites();
    QCoreApplication::processEvents(); // the writer's report
    EXPECT_TRUE(log.all().contains("[AssetDB] Failed to")) << log.all().toStdString();
    ASSERT_TRUE(spies.waitForBatch());
    QDir(databasePath()).removeRecursively();
}

// Start-up: an empty catalogue reports only an empty batch; otherwise every asset is announced (not by the user),
// missing files are marked and listed, and a missing file's cached thumbnail still counts.
TEST_F(AssetCatalogue, StartUpAnnouncesAssetsAndMissingFiles) {
    {
        AssetDatabaseService empty;
        CatalogueSpies spies(empty);
        empty.initializeAndLoad();
        ASSERT_EQ(spies.total(), 1);
        ASSERT_EQ(spies.completed.size(), 1);
        EXPECT_TRUE(spies.succeeded().isEmpty());
        EXPECT_TRUE(spies.failed().isEmpty());
    }

    const QString kept = makeImage("kept.png");
    const QString deletedWithCache = makeImage("cached.png");
    const QString deletedWithoutCache = makeImage("uncached.png");
    QString uncachedId;
    {
        AssetDatabaseService first;
        CatalogueSpies spies(first);
        first.addFilePaths({kept, deletedWithCache, deletedWithoutCache});
        ASSERT_TRUE(spies.waitForBatch());
        uncachedId = spies.addedAssets().at(2).id;
    }
    QFile::remove(AssetDatabaseService::thumbnailCachePath(uncachedId));
    QFile::remove(deletedWithCache);
    QFile::remove(deletedWithoutCache);

    AssetDatabaseService service;
    CatalogueSpies spies(service);
    service.initializeAndLoad();
    ASSERT_EQ(spies.added.size(), 3);
    EXPECT_EQ(pathsOf(spies.addedAssets()), (QStringList{kept, deletedWithCache, deletedWithoutCache}));
    EXPECT_EQ(spies.addedAssets().at(0).missing, 0);
    EXPECT_EQ(spies.addedAssets().at(1).missing, 1);
    EXPECT_EQ(spies.addedAssets().at(2).missing, 1);
    for (const QList<QVariant>& call : spies.added)
        EXPECT_FALSE(call.at(1).toBool());
    ASSERT_EQ(spies.notFound.size(), 1);
    EXPECT_EQ(pathsOf(spies.notFound.at(0).at(0).value<QList<AssetData>>()),
              (QStringList{deletedWithCache, deletedWithoutCache}));
    // Nothing is decoded at start: the start-up batch holds no thumbnail and ends once every asset is announced.
    ASSERT_EQ(spies.completed.size(), 1);
    EXPECT_TRUE(spies.succeeded().isEmpty());
    EXPECT_TRUE(spies.failed().isEmpty());
    EXPECT_EQ(spies.updated.size(), 0);

    // The thumbnails come when they are asked for: a missing file's cached one too.
    QSignalSpy failedSpy(&service, &AssetDatabaseService::thumbnailFailed);
    service.requestThumbnails(QStringList(idsOf(service.getAssets())));
    ASSERT_TRUE(waitUntil([&] { return spies.updated.size() + failedSpy.size() == 3; }, 20000));
    QStringList updated;
    for (const QList<QVariant>& call : spies.updated)
        updated.append(call.at(0).toString());
    updated.sort();
    QStringList expected{spies.addedAssets().at(0).id, spies.addedAssets().at(1).id};
    expected.sort();
    EXPECT_EQ(updated, expected);
    ASSERT_EQ(failedSpy.size(), 1);
    EXPECT_EQ(failedSpy.at(0).at(0).toString(), uncachedId);
}

// A large catalogue is announced over several turns of the event loop. Files added meanwhile come after it, in the
// strip as in the catalogue; a Clear all meanwhile leaves no missing files to report, and a held addition it took
// still ends its batch.
TEST_F(AssetCatalogue, WhatHappensWhileTheStartUpIsAnnouncedKeepsTheCataloguesOrder) {
    // Files that are not there are catalogued too (and found missing at start-up): a large catalogue costs nothing.
    QStringList stored;
    for (int i = 0; i < 600; ++i)
        stored.append(dir.filePath(QString("gone/%1.png").arg(i)));
    {
        AssetDatabaseService first;
        CatalogueSpies spies(first);
        first.addFilePaths(stored);
        ASSERT_TRUE(spies.waitForBatch());
        first.waitForWrites();
    }
    const QString dropped = makeImage("dropped.png");
    for (const bool clearAll : {false, true}) {
        SCOPED_TRACE(clearAll ? "cleared" : "added");
        AssetDatabaseService service;
        CatalogueSpies spies(service);
        // The first announcement takes longer than a turn's share, so that the rest waits for the next turns.
        bool slowed = false;
        QObject::connect(&service, &AssetDatabaseService::assetAdded, [&slowed] {
            if (!std::exchange(slowed, true))
                QThread::msleep(40);
        });
        service.initializeAndLoad();
        ASSERT_LT(spies.added.size(), stored.size()) << "announced in one turn: nothing to test";
        ASSERT_GT(spies.added.size(), 0);
        service.addFilePaths({dropped});
        if (clearAll)
            service.removeAllAssets();
        // The start-up's batch and the addition's.
        ASSERT_TRUE(waitUntil([&] { return spies.completed.size() == 2; }, 30000));
        if (clearAll) {
            EXPECT_LT(spies.added.size(), stored.size()) << "nothing is announced after the clearing";
            EXPECT_TRUE(spies.notFound.isEmpty());
            EXPECT_TRUE(service.getAssets().isEmpty());
        } else {
            EXPECT_EQ(pathsOf(spies.addedAssets()), QStringList(stored) << dropped);
            ASSERT_EQ(spies.notFound.size(), 1);
            EXPECT_EQ(pathsOf(spies.notFound.at(0).at(0).value<QList<AssetData>>()), stored);
            EXPECT_EQ(pathsOf(spies.succeeded(1)), QStringList{dropped});
        }
        EXPECT_FALSE(service.addingFiles());
        service.waitForWrites();
        if (clearAll)
            break;
        // The next start finds the catalogue as the strip showed it.
        EXPECT_EQ(pathsOf(AssetDatabaseService().getAssets()), QStringList(stored) << dropped);
        service.removeAsset(service.getAssets().last().id);
        service.waitForWrites();
    }
}

// Clearing the catalogue removes its thumbnails and its RAW working files and nothing else of the cache: the
// profile cache, export temporaries and the working files of loads outside the catalogue stay.
TEST_F(AssetCatalogue, RemovingAllAssetsDeletesOnlyTheCataloguesFiles) {
    const QString profileFile = MiscServices::vistrelLocation(VT_Profiles) + "0123abcd.icc";
    const QString exportFile = MiscServices::vistrelLocation(VT_Export) + "running-export.tiff";
    const QString strangerRaw = rawWorkingFile("/elsewhere/not-catalogued.nef");
    QDir().mkpath(MiscServices::vistrelLocation(VT_Images) + "raw_cache");
    for (const QString& path : {profileFile, exportFile, strangerRaw})
        ASSERT_TRUE(ImageFixtures::writeBytes(path, "in use"));

    AssetDatabaseService service;
    CatalogueSpies spies(service);
    service.removeAllAssets(); // empty catalogue: nothing at all
    EXPECT_EQ(spies.total(), 0);
    EXPECT_FALSE(QFileInfo::exists(databasePath()));

    const QString image = makeImage("photo.png");
    const QString raw = makeFile("camera.dng", "fake");
    service.addFilePaths({image, raw});
    ASSERT_TRUE(spies.waitForBatch());
    ASSERT_TRUE(ImageFixtures::writeBytes(rawWorkingFile(raw), "working tiff"));
    const QString thumbnail = service.getThumbnailCachePath(spies.succeeded().at(0).id);
    ASSERT_TRUE(QFileInfo::exists(thumbnail));

    service.removeAllAssets();
    service.waitForWrites();
    EXPECT_EQ(spies.cleared.size(), 1);
    EXPECT_EQ(spies.removed.size(), 0);
    EXPECT_FALSE(QFileInfo::exists(thumbnail));
    EXPECT_FALSE(QFileInfo::exists(rawWorkingFile(raw)));
    for (const QString& path : {profileFile, exportFile, strangerRaw})
        EXPECT_EQ(ImageFixtures::fileBytes(path), QByteArray("in use")) << path.toStdString();
    EXPECT_TRUE(service.getAssets().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(databasePath()));
    EXPECT_TRUE(storedAssets().isEmpty());
    for (const QString& path : {profileFile, exportFile, strangerRaw})
        QFile::remove(path);
}

// A load or an export may be developing a catalogued RAW file into its working TIFF and reading it back while the
// user clears the strip or removes the image: the file goes only once that work lets go of it.
TEST_F(AssetCatalogue, WorkingFilesInUseAreRemovedWhenTheWorkEnds) {
    const QString rawA = makeFile("a.nef", "not really a raw file");
    const QString rawB = makeFile("b.dng", "not really a raw file");
    const QString rawC = makeFile("c.cr2", "not really a raw file");
    AssetDatabaseService service;
    CatalogueSpies spies(service);
    service.addFilePaths({rawA, rawB, rawC});
    ASSERT_TRUE(spies.waitForBatch());
    QDir().mkpath(MiscServices::vistrelLocation(VT_Images) + "raw_cache");
    for (const QString& raw : {rawA, rawB, rawC})
        ASSERT_TRUE(ImageFixtures::writeBytes(rawWorkingFile(raw), "working tiff"));

    auto loadOfA = std::make_unique<FileInUse>(rawWorkingFile(rawA));
    auto exportOfB = std::make_unique<FileInUse>(rawWorkingFile(rawB));
    service.removeAsset(spies.addedAssets().at(0).id);
    EXPECT_TRUE(QFileInfo::exists(rawWorkingFile(rawA)));
    service.removeAllAssets();
    EXPECT_EQ(spies.cleared.size(), 1);
    service.waitForWrites(); // the clearing's files are removed on the writer's thread
    EXPECT_TRUE(QFileInfo::exists(rawWorkingFile(rawB)));
    EXPECT_FALSE(QFileInfo::exists(rawWorkingFile(rawC))); // nothing used it

    loadOfA.reset();
    EXPECT_FALSE(QFileInfo::exists(rawWorkingFile(rawA)));
    exportOfB.reset();
    EXPECT_FALSE(QFileInfo::exists(rawWorkingFile(rawB)));
}

// Run only as the child of KilledDuringSaveLeavesAWholeDatabase: saves the catalogue of the given data folder
// over and over until it is killed.
TEST(AssetCatalogueChild, DISABLED_SaveForever) {
    const QByteArray dataHome = qgetenv("VD_CATALOGUE_SAVE_LOOP");
    if (dataHome.isEmpty())
        GTEST_SKIP();
    qputenv("XDG_DATA_HOME", dataHome);
    AssetDatabaseService service;
    std::fprintf(stdout, "loaded %d\n", int(service.getAssets().size()));
    std::fflush(stdout);
    for (;;)
        service.saveDatabase();
}

// A process killed while it saves the catalogue leaves a whole database.json behind: the previous one or the
// new one, never part of either.
TEST_F(AssetCatalogue, KilledDuringSaveLeavesAWholeDatabase) {
    QJsonArray array;
    for (int i = 0; i < 20000; ++i)
        array.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {"path", QString("/photos/%1/image-%2.png").arg(i % 97).arg(i)},
                                 {"lastModified", "2024-03-01T10:20:30Z"}});
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(),
                                          QJsonDocument(QJsonObject{{"version", 1}, {"assets", array}}).toJson()));

    QDir config(MiscServices::vistrelLocation(VT_Config));
    const QStringList staged = {".database.json.*.part.json"};
    int stagedLeft = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VD_CATALOGUE_SAVE_LOOP", qEnvironmentVariable("XDG_DATA_HOME"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=AssetCatalogueChild.DISABLED_SaveForever"});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Once it has loaded the catalogue, let it save for a while, then kill it wherever it is.
        while (!child.readAllStandardOutput().contains("loaded 20000"))
            ASSERT_TRUE(child.waitForReadyRead(30000));
        QThread::msleep(60 + 13 * attempt);
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        const QJsonDocument document = QJsonDocument::fromJson(ImageFixtures::fileBytes(databasePath()));
        ASSERT_TRUE(document.isObject()) << "attempt " << attempt;
        ASSERT_EQ(document.object().value("assets").toArray().size(), 20000) << "attempt " << attempt;
        stagedLeft += int(config.entryList(staged, QDir::Files | QDir::Hidden).size());
    }
    // What the killed saves left, each a staged file of the whole catalogue's size, goes at the next start (each
    // child's start removed what the kill before it left).
    std::fprintf(stdout, "staged files left by the kills: %d\n", stagedLeft);
    AssetDatabaseService next;
    next.waitForWrites();
    EXPECT_EQ(next.getAssets().size(), 20000);
    EXPECT_EQ(config.entryList(staged, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace

namespace {

// The registry creates the catalogue from database.json and drains its pool with the others.
TEST_F(AssetCatalogue, RegistryHoldsTheCatalogue) {
    const QString image = makeImage("photo.png");
    {
        AssetDatabaseService first;
        first.addFilePaths({image});
        QSignalSpy completed(&first, &AssetDatabaseService::batchCompleted);
        ASSERT_TRUE(completed.wait(30000));
    }
    Global::shared()->initialize();
    AssetDatabaseService* service = Global::shared()->assetDatabaseService;
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(pathsOf(service->getAssets()), QStringList{image});

    QSignalSpy updated(service, &AssetDatabaseService::assetUpdated);
    service->initializeAndLoad();
    service->requestThumbnails({service->getAssets().at(0).id});
    Global::shared()->drainWorkerPools(); // the task has finished; its result waits in the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(updated.size(), 1);
    service->removeAllAssets();
}

} // namespace

// The first photographs of database.json come ahead of the whole read, and their thumbnails can be had meanwhile. When
// the whole file is then refused (here for what follows its end), the catalogue starts empty, and the thumbnails made
// for those photographs stay: they may be those of the catalogue the user restores from the file kept aside.
TEST_F(AssetCatalogue, TheHeadComesAheadOfTheWholeReadAndItsThumbnailsStayWhenTheFileIsRefused) {
    const QString photo = makeImage("head/first.png");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QJsonArray entries{QJsonObject{{"id", id}, {"path", photo}, {"lastModified", ""}}};
    const QByteArray bytes = QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson();
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), bytes + "trailing"));
    {
        AssetDatabaseService service;
        QStringList order;
        QList<AssetData> head;
        QObject::connect(&service, &AssetDatabaseService::catalogueHeadRead, [&](const QList<AssetData>& first) {
            order << "head";
            head = first;
            service.requestThumbnails(idsOf(first));
        });
        QObject::connect(&service, &AssetDatabaseService::catalogueLoaded, [&] { order << "loaded"; });
        QSignalSpy updated(&service, &AssetDatabaseService::assetUpdated);
        ASSERT_TRUE(waitUntil([&] { return service.isLoaded() && !updated.isEmpty(); }, 30000));
        EXPECT_EQ(order, (QStringList{"head", "loaded"}));
        EXPECT_EQ(idsOf(head), QStringList{id});
        EXPECT_EQ(pathsOf(head), QStringList{photo});
        EXPECT_EQ(updated.first().at(0).toString(), id);
        EXPECT_TRUE(service.getAssets().isEmpty());
        EXPECT_EQ(service.keptFileNotice().outcome, KeptAside::Notice::Outcome::Replaced);
        service.waitForWrites();
        EXPECT_TRUE(QFile::exists(AssetDatabaseService::thumbnailCachePath(id)));
    }

    // Read whole before the head could be taken: only the catalogue comes.
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), bytes));
    AssetDatabaseService service;
    QSignalSpy heads(&service, &AssetDatabaseService::catalogueHeadRead);
    service.waitForLoad();
    QCoreApplication::processEvents();
    EXPECT_TRUE(heads.isEmpty());
    EXPECT_EQ(idsOf(service.getAssets()), QStringList{id});
}
