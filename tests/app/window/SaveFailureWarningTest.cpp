// The user is told when what the program keeps for them cannot be saved: the first failed save of the list of
// images, and the first of the settings, each show one warning through the general dialog, after the failing call
// has returned; later failures only go to the log. The values stay in memory, and the next change, once the disk
// takes it, saves them all.
#include "SaveFailureWarning.h"
#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "HeldProfiles.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "ScreenTestSetup.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kCatalogueWarning = QStringLiteral("The list of images could not be saved (the disk may be full or "
                                                 "write-protected). Saving will be tried again at the next change.");
const QString kSettingsWarning = QStringLiteral("The settings could not be saved (the disk may be full or "
                                                "write-protected). Saving will be tried again at the next change.");

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void runPosted() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// One kind of kept file: where it is written, and one change of what it keeps, which saves it.
struct Kept {
    const char* name;
    QString path;
    QString warning;
    std::function<void(int)> change;                   // the n-th change
    std::function<bool(const QByteArray&, int)> holds; // whether the file holds the first n changes
};

class SaveFailureWarningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WindowTest::services(); }

    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        Global* global = WindowTest::services();
        delete global->assetDatabaseService;
        QFile::remove(catalogueFile());
        global->assetDatabaseService = new AssetDatabaseService;
        // Read on the catalogue's own thread: done before the test puts anything in the file's place.
        global->assetDatabaseService->waitForLoad();
        window = std::make_unique<QWidget>();
        warning = new SaveFailureWarning(window.get());
    }

    void TearDown() override {
        window.reset();
        for (const Kept& kept : kinds())
            QDir(kept.path).removeRecursively();
        Global::shared()->assetDatabaseService->waitForWrites();
    }

    static QString catalogueFile() { return MiscServices::vistrelLocation(VT_Config) + "database.json"; }

    std::vector<Kept> kinds() {
        AssetDatabaseService* catalogue = Global::shared()->assetDatabaseService;
        SettingsService* settings = WindowTest::settings();
        return {
            {"list of images", catalogueFile(), kCatalogueWarning,
             [this, catalogue](int n) { catalogue->addFilePaths({scratch.filePath(QString("photo%1.png").arg(n))}); },
             [](const QByteArray& bytes, int n) {
                 return QJsonDocument::fromJson(bytes).object().value("assets").toArray().size() == n;
             }},
            {"settings", settings->getConfigFilePath(), kSettingsWarning,
             [settings](int n) {
                 settings->exportFolder = QString("/exports/%1").arg(n);
                 settings->save();
             },
             [](const QByteArray& bytes, int n) {
                 return QJsonDocument::fromJson(bytes).object().value("exportFolder").toString() ==
                        QString("/exports/%1").arg(n);
             }},
        };
    }

    // Saves of the file fail while a folder stands in its place.
    static void blockSaves(const Kept& kept) {
        QFile::remove(kept.path);
        ASSERT_TRUE(QDir().mkpath(kept.path + "/in-the-way"));
    }
    static void allowSaves(const Kept& kept) { ASSERT_TRUE(QDir(kept.path).removeRecursively()); }
    static void finishSaves() {
        Global::shared()->assetDatabaseService->waitForWrites();
        runPosted();
    }

    QTemporaryDir scratch;
    std::unique_ptr<QWidget> window;
    SaveFailureWarning* warning = nullptr;
};

} // namespace

TEST_F(SaveFailureWarningTest, TheFirstFailureOfEachIsShownOnceAndTheNextChangeSavesEverything) {
    DialogResponder responder;
    responder.queue(DialogResponder::Answer::Accept);
    responder.queue(DialogResponder::Answer::Accept);
    int expectedDialogs = 0;
    for (const Kept& kept : kinds()) {
        SCOPED_TRACE(kept.name);
        blockSaves(kept);
        kept.change(1);
        // Not inside the failing call: the dialog waits for the event loop.
        EXPECT_EQ(responder.presented.size(), expectedDialogs);
        finishSaves();
        ++expectedDialogs;
        ASSERT_EQ(responder.presented.size(), expectedDialogs);
        const DialogResponder::Presented& shown = responder.presented.last();
        EXPECT_EQ(shown.className, "InfoDialog");
        EXPECT_EQ(shown.windowTitle, "Warning");
        EXPECT_EQ(shown.heading, "Warning");
        EXPECT_TRUE(shown.body.contains(kept.warning)) << shown.body.toStdString();
        EXPECT_EQ(shown.parent, window.get());

        // Later failures of the same file say nothing more.
        kept.change(2);
        finishSaves();
        EXPECT_EQ(responder.presented.size(), expectedDialogs);

        // With room again, the next change writes all three changes.
        allowSaves(kept);
        kept.change(3);
        finishSaves();
        EXPECT_TRUE(kept.holds(readBytes(kept.path), 3)) << readBytes(kept.path).toStdString();
        EXPECT_EQ(responder.presented.size(), expectedDialogs);
    }
}

// The first run saves the settings before there is a window: a failure then is shown once the window is there.
TEST_F(SaveFailureWarningTest, AFailureBeforeTheWindowIsShownWithIt) {
    window.reset();
    const Kept settings = kinds().at(1);
    blockSaves(settings);
    settings.change(1);
    allowSaves(settings);
    DialogResponder responder;
    QWidget other;
    new SaveFailureWarning(&other);
    runPosted();
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_TRUE(responder.presented.at(0).body.contains(kSettingsWarning));
    EXPECT_EQ(responder.presented.at(0).parent, &other);
}

// The main window tells the user.
TEST_F(SaveFailureWarningTest, TheMainWindowWarns) {
    window.reset();
    MainWindow mainWindow;
    const Kept catalogue = kinds().at(0);
    blockSaves(catalogue);
    DialogResponder responder;
    catalogue.change(1);
    finishSaves();
    // The strip reports the photograph it cannot open on its own; the warning comes once.
    QList<DialogResponder::Presented> warnings;
    for (const DialogResponder::Presented& shown : responder.presented)
        if (shown.body.contains(kCatalogueWarning))
            warnings.append(shown);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.at(0).parent, &mainWindow);
}

// A profile cache that cannot be written is told once, with its folder and why; the colours do not depend on it.
TEST_F(SaveFailureWarningTest, AnUnwritableProfileCacheIsToldOnceWithWhy) {
    window.reset();
    DialogResponder responder;
    QWidget other;
    new SaveFailureWarning(&other);
    runPosted();
    const int before = int(responder.presented.size());
    const QString why =
        QStringLiteral("/data/cache/profiles (the new file could not be written: No space left on device).");
    emit HeldProfiles::instance()->cacheUnwritable(why);
    emit HeldProfiles::instance()->cacheUnwritable(why);
    runPosted();
    ASSERT_EQ(responder.presented.size(), before + 1);
    EXPECT_EQ(responder.presented.last().body, AppConfig::shared()->strings.misc.profileCacheUnwritable.body.arg(why));
}
