// After a start on a damaged list of images (database.json) or damaged settings (config.json), the window tells the
// user once, with the general warning dialog, what became of each file and where the file as it was is kept; a start
// on sound files shows nothing.
#include "KeptFilesNotice.h"
#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "ScreenTestSetup.h"
#include "WaitUntil.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString configFolder() {
    return MiscServices::vistrelLocation(VT_Config);
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void removeKept() {
    const QDir folder(configFolder());
    for (const QString& name : folder.entryList({"*.kept-*"}, QDir::Files))
        QFile::remove(folder.filePath(name));
}

// Starts the catalogue and the settings afresh from the files in the config folder, as a start does.
void restartServices() {
    Global* global = WindowTest::services();
    global->assetDatabaseService->waitForWrites();
    delete global->assetDatabaseService;
    global->assetDatabaseService = new AssetDatabaseService;
    delete global->settingsService;
    global->settingsService = new SettingsService;
}

void runPosted() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

const QString kRepaired = "Some entries in the list of images were damaged. They have been repaired where possible, "
                          "and the file as it was has been kept as:\n";
const QString kCatalogueAside = "The list of images could not be read, so it starts empty. The file as it was has "
                                "been kept as:\n";
const QString kSettingsAside = "The settings could not be read and are back to their defaults. The file as it was has "
                               "been kept as:\n";

} // namespace

TEST(KeptFilesNotice, TheUserIsToldOnceWhatWasKeptAsideAndWhere) {
    WindowTest::services();
    const QString database = configFolder() + "database.json";
    const QString config = configFolder() + "config.json";
    const QByteArray soundConfig = WindowTest::configBytes();
    const struct {
        const char* name;
        QByteArray database; // null: no file
        QByteArray config;   // null: the sound settings
        QStringList expected;
    } cases[] = {
        {"sound files", "{\"assets\": []}", QByteArray(), {}},
        {"a capitalised id",
         "{\"assets\": [{\"id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\", \"path\": \"/photos/a.png\"}]}",
         QByteArray(),
         {kRepaired + database + ".kept-"}},
        {"both unusable",
         "{\"assets\": {\"a\": 1}}",
         "{\"backgroundColor\": ",
         {kCatalogueAside + database + ".kept-", kSettingsAside + config + ".kept-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeKept();
        write(database, c.database);
        write(config, c.config.isNull() ? soundConfig : c.config);
        restartServices();

        DialogResponder responder;
        QWidget window;
        KeptFilesNotice notice(&window);
        // Not at once: the window presents it when it starts the catalogue.
        runPosted();
        EXPECT_TRUE(responder.presented.isEmpty());
        notice.presentOnce();
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(responder.presented.isEmpty());
            continue;
        }
        ASSERT_EQ(responder.presented.size(), 1);
        const DialogResponder::Presented& shown = responder.presented.at(0);
        EXPECT_EQ(shown.className, "InfoDialog");
        EXPECT_EQ(shown.windowTitle, "Warning");
        EXPECT_EQ(shown.heading, "Warning");
        EXPECT_EQ(shown.parent, &window);
        int from = 0;
        for (const QString& part : c.expected) {
            const int at = int(shown.body.indexOf(part, from));
            EXPECT_GE(at, 0) << part.toStdString() << "\nin\n" << shown.body.toStdString();
            from = at + 1;
        }
        // Once: nothing more, however long the window lives.
        notice.presentOnce();
        runPosted();
        EXPECT_EQ(responder.presented.size(), 1);
    }
    write(database, "{\"assets\": []}");
    write(config, soundConfig);
    removeKept();
    restartServices();
}

// The main window itself tells it, once it is up, and before the catalogue starts: when the damaged catalogue also
// lists a photograph no longer there, the catalogue's warning about it opens only once the notice has closed, never
// on top of it.
TEST(KeptFilesNotice, TheMainWindowTellsOnceItIsUpBeforeTheCataloguesOwnWarnings) {
    WindowTest::services();
    const QString database = configFolder() + "database.json";
    const struct {
        const char* name;
        QByteArray damaged;
        QString notice;
        QString thenWarning; // empty: the notice is all
    } cases[] = {
        {"cut short", "{\"version\": 1, \"assets\": [ {\"id\": \"trunc", kCatalogueAside, QString()},
        {"a capitalised id of a missing photograph",
         "{\"assets\": [{\"id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\", \"path\": "
         "\"/photos/no-longer-there.png\"}]}",
         kRepaired, "One or more files can not be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        removeKept();
        write(database, c.damaged);
        restartServices();
        DialogResponder responder;
        // As a real dialog does while the user reads it: the event loop runs, timers and queued calls included.
        responder.setHandler([](KXDialogContentView*, const DialogResponder::Presented&) {
            QElapsedTimer reading;
            reading.start();
            while (reading.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        });
        {
            MainWindow window;
            window.show();
            // The catalogue is read on a thread of its own: the notice comes once it has been.
            const qsizetype expected = c.thenWarning.isEmpty() ? 1 : 2;
            waitUntil([&] { return responder.presented.size() >= expected; }, 5000);
            runPosted();
            ASSERT_EQ(responder.presented.size(), expected);
            EXPECT_TRUE(responder.presented.at(0).body.startsWith(c.notice + database + ".kept-"))
                << responder.presented.at(0).body.toStdString();
            EXPECT_EQ(responder.presented.at(0).parent, &window);
            if (!c.thenWarning.isEmpty()) {
                EXPECT_EQ(responder.presented.at(1).windowTitle, "Warning");
                EXPECT_EQ(responder.presented.at(1).body, c.thenWarning);
            }
            EXPECT_EQ(responder.maximumDepth, 1);
        }
    }
    write(database, "{\"assets\": []}");
    removeKept();
    restartServices();
}
