// After a start on a damaged list of images (database.json) or damaged settings (config.json), the window tells the
// user once, with the general warning dialog, what became of each file and where the file as it was is kept; a start
// on sound files shows nothing.
#include "KeptFilesNotice.h"
#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "ScreenTestSetup.h"
#include "WindowTestSupport.h"

#include <QCoreApplication>
#include <QDir>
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
        new KeptFilesNotice(&window);
        // Not at once: the dialog waits for the event loop, as it does for the window's first show.
        EXPECT_TRUE(responder.presented.isEmpty());
        runPosted();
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
        runPosted();
        EXPECT_EQ(responder.presented.size(), 1);
    }
    write(database, "{\"assets\": []}");
    write(config, soundConfig);
    removeKept();
    restartServices();
}

// The main window itself tells it, once it is up.
TEST(KeptFilesNotice, TheMainWindowTellsAfterAStartOnADamagedCatalogue) {
    WindowTest::services();
    const QString database = configFolder() + "database.json";
    removeKept();
    write(database, "{\"version\": 1, \"assets\": [ {\"id\": \"trunc");
    restartServices();
    DialogResponder responder;
    {
        MainWindow window;
        window.show();
        runPosted();
        ASSERT_GE(responder.presented.size(), 1);
        EXPECT_TRUE(responder.presented.at(0).body.startsWith(kCatalogueAside + database + ".kept-"))
            << responder.presented.at(0).body.toStdString();
        EXPECT_EQ(responder.presented.at(0).parent, &window);
    }
    removeKept();
    restartServices();
}
