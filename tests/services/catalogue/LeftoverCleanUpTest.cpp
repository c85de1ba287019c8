#include "AssetDatabaseService.h"
#include "CatalogueCapacity.h"
#include "ImageFixtures.h"
#include "LeftoverCleaner.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "writing/FileInUse.h"
#include "writing/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString configFolder() {
    return MiscServices::vistrelLocation(VT_Config);
}

QString thumbnailFolder() {
    return MiscServices::vistrelLocation(VT_ImageThumbnails);
}

QString databasePath() {
    return QDir(configFolder()).filePath("database.json");
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString hex32() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

// A file as an earlier run left it: written an hour ago.
QString leftBehind(const QString& path, const QByteArray& bytes = "left behind") {
    EXPECT_TRUE(ImageFixtures::writeBytes(path, bytes)) << path.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    return path;
}

void writeCatalogue(const QStringList& ids) {
    QJsonArray entries;
    for (const QString& id : ids)
        entries.append(QJsonObject{{"id", id}, {"path", "/photos/" + id + ".png"}});
    ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(),
                                          QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson()));
}

QStringList namesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

class LeftoverCleanUp : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(thumbnailFolder()).removeRecursively();
        QDir config(configFolder());
        for (const QString& name : config.entryList({"database.json*", ".database.json*", ".config.json*", "*.part*"},
                                                    QDir::Files | QDir::Hidden))
            config.remove(name);
    }
    void TearDown() override { SetUp(); }
};

// A staged file's temporary name is known again for its own target's, to the digit, and nothing else is: the
// clean-up takes only what the program's writers of the kept files name so, never a name a user could have given.
TEST_F(LeftoverCleanUp, StagedNamesAreTheStagedFilesOwnToTheDigit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList targets = {QStringLiteral("database.json"), QStringLiteral("config.json"),
                                 QStringLiteral("no suffix"),     QStringLiteral("a.b.c.tiff"),
                                 QString(250, 'n') + ".jpg",      QString::fromUtf8("Ünïcode фото.png")};
    for (const QString& target : targets) {
        const StagedFile staged(dir.filePath(target));
        const QString name = QFileInfo(staged.temporaryPath()).fileName();
        for (const QString& other : targets)
            EXPECT_EQ(StagedFile::isStagedNameOf(name, other), other == target)
                << name.toStdString() << " of " << other.toStdString();
    }
    const QString hex = hex32();
    for (const QString& name : {
             QStringLiteral("database.json"),
             QStringLiteral(".database.json"),
             QStringLiteral(".database.json.part.json"),
             ".database.json." + hex.left(31) + ".part.json",
             ".database.json." + hex + "0.part.json",
             ".database.json." + hex.toUpper() + ".part.json",
             ".database.json." + QString(32, 'g') + ".part.json",
             "database.json." + hex + ".part.json",
             "..database.json." + hex + ".part.json",
             ".database.json." + hex + ".part",
             ".database.json." + hex + ".part.js",
             ".database.json." + hex + ".part.json.bak",
             ".database.json." + hex + ".part.json ",
             ".database.json.x." + hex + ".part.json",
             ".config.json." + hex + ".part.txt",
             // What a user may keep in the folder.
             ".notes.txt." + hex + ".part",
             ".notes.txt." + hex + ".part.txt",
             ".Database.json." + hex + ".part.json",
             ".database.JSON." + hex + ".part.JSON",
             ".config.json.bak." + hex + ".part.bak",
             QStringLiteral("database.json.kept-2026-01-31T08-05-09Z"),
         })
        for (const QString& target : {QStringLiteral("database.json"), QStringLiteral("config.json")})
            EXPECT_FALSE(StagedFile::isStagedNameOf(name, target)) << name.toStdString();
    EXPECT_EQ(LeftoverCleaner::keptFiles(), QStringList({"database.json", "config.json"}));
}

// A start removes what killed runs left: the staged files of the kept files that no writer holds (a save cut short),
// and the cached thumbnails of every photograph the catalogue does not hold (a Clear all or an addition cut short),
// staged ones included. What the catalogue holds stays, so does a staged file a live writer holds, a thumbnail made
// since the catalogue was read, and every other file of the configuration folder.
TEST_F(LeftoverCleanUp, AStartRemovesWhatKilledRunsLeftAndKeepsWhatIsInUse) {
    const QStringList catalogued = {newId(), newId()};
    writeCatalogue(catalogued);
    QDir().mkpath(thumbnailFolder());
    QStringList kept, gone;
    for (const QString& id : catalogued)
        kept << leftBehind(thumbnailFolder() + id + ".JPG");
    for (int i = 0; i < 50; ++i)
        gone << leftBehind(thumbnailFolder() + newId() + ".JPG");
    gone << leftBehind(thumbnailFolder() + "." + catalogued.at(0) + ".JPG." + hex32() + ".part.JPG")
         << leftBehind(thumbnailFolder() + catalogued.at(0) + ".JPG.bak")
         << leftBehind(thumbnailFolder() + "stray file");
    // Where letter case does not count, these name a catalogued thumbnail itself.
    kept << leftBehind(thumbnailFolder() + catalogued.at(0).toUpper() + ".JPG")
         << leftBehind(thumbnailFolder() + catalogued.at(1) + ".jpg");
    // Made a moment ago, for a photograph added since the catalogue was read.
    const QString fresh = thumbnailFolder() + newId() + ".JPG";
    ASSERT_TRUE(ImageFixtures::writeBytes(fresh, "just made"));
    kept << fresh;

    gone << leftBehind(configFolder() + ".database.json." + hex32() + ".part.json", QByteArray(1 << 20, '{'))
         << leftBehind(configFolder() + ".config.json." + hex32() + ".part.json");
    kept << leftBehind(configFolder() + "database.json.kept-2026-01-31T08-05-09Z")
         << leftBehind(configFolder() + ".database.json.part.json")
         // Names a user may have given, in the form of a staged file's.
         << leftBehind(configFolder() + ".notes.txt." + hex32() + ".part")
         << leftBehind(configFolder() + ".Database.json." + hex32() + ".part.json")
         << leftBehind(configFolder() + ".photo.jpg." + hex32() + ".part.jpg");
    const QString live = leftBehind(configFolder() + ".database.json." + hex32() + ".part.json");
    auto writer = std::make_unique<FileInUse>(live);
    kept << live;

    LogCapture log;
    const QStringList configBefore = namesIn(configFolder());
    AssetDatabaseService service;
    service.waitForWrites();
    for (const QString& path : std::as_const(kept))
        EXPECT_TRUE(QFileInfo::exists(path)) << "removed: " << path.toStdString();
    for (const QString& path : std::as_const(gone))
        EXPECT_FALSE(QFileInfo::exists(path)) << "left: " << path.toStdString();
    EXPECT_EQ(namesIn(thumbnailFolder()).size(), 5);
    EXPECT_EQ(namesIn(configFolder()).size(), configBefore.size() - 2);
    EXPECT_TRUE(
        log.all().contains("2 staged files of the kept files, 53 thumbnails of photographs no longer catalogued"))
        << log.all().toStdString();
    EXPECT_EQ(service.getAssets().size(), catalogued.size());
    writer.reset();
}

// Thumbnails stay when the catalogue was not read from its file: there is none (it may have been moved away), it
// was kept aside as unreadable, or it could not be moved aside; they may be those of a catalogue the user restores.
// The staged files of the kept files go all the same.
TEST_F(LeftoverCleanUp, ThumbnailsStayWhenTheCatalogueWasNotRead) {
    const struct {
        const char* name;
        QByteArray database; // null: no file
    } cases[] = {
        {"no database.json", QByteArray()},
        {"not JSON", "{\"assets\": [ {\"id\": \"trunc"},
        {"assets no list", "{\"assets\": 7}"},
        {"too large", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.database.isNull()) {
            ASSERT_TRUE(ImageFixtures::writeBytes(databasePath(), c.database));
        }
        if (QByteArray(c.name) == "too large") {
            QFile file(databasePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(CatalogueCapacity::maxDatabaseBytes + 1));
        }
        QDir().mkpath(thumbnailFolder());
        const QString thumbnail = leftBehind(thumbnailFolder() + newId() + ".JPG");
        const QString staged = leftBehind(configFolder() + ".database.json." + hex32() + ".part.json");
        AssetDatabaseService service;
        service.waitForWrites();
        EXPECT_TRUE(QFileInfo::exists(thumbnail));
        EXPECT_FALSE(QFileInfo::exists(staged));
    }
}

// A removal stops between two files once the program ends, or its time is up: nothing more goes.
TEST_F(LeftoverCleanUp, ARemovalStopsBetweenTwoFiles) {
    QDir().mkpath(thumbnailFolder());
    for (int i = 0; i < 20; ++i)
        leftBehind(thumbnailFolder() + newId() + ".JPG");
    leftBehind(configFolder() + ".database.json." + hex32() + ".part.json");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QAtomicInt stop(1);
    const QAtomicInt go(0);
    const LeftoverCleaner::Removed stopped =
        LeftoverCleaner::clean(configFolder(), thumbnailFolder(), QStringList(), now, stop, QDeadlineTimer(60000));
    const LeftoverCleaner::Removed late =
        LeftoverCleaner::clean(configFolder(), thumbnailFolder(), QStringList(), now, go, QDeadlineTimer(0));
    EXPECT_EQ(stopped.stagedFiles + stopped.thumbnails + late.stagedFiles + late.thumbnails, 0);
    EXPECT_EQ(namesIn(thumbnailFolder()).size(), 20);

    const LeftoverCleaner::Removed all =
        LeftoverCleaner::clean(configFolder(), thumbnailFolder(), QStringList(), now, go, QDeadlineTimer(60000));
    EXPECT_EQ(all.stagedFiles, 1);
    EXPECT_EQ(all.thumbnails, 20);
}

} // namespace
