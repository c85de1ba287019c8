#include "SettingsDialog.h"
#include "DialogResponder.h"
#include "InfoLabel.h"
#include "KXButton.h"
#include "KXColorPickerDialog.h"
#include "KXColorPickerTrigger.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXStackLayoutView.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "WaitUntil.h"
#include "WindowTestSupport.h"
#include "writing/FileInUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using WindowTest::configBytes;
using WindowTest::settings;

// Presses and releases the left button at the centre of a view, as the user would.
void clickView(KXView* view) {
    const QPointF centre = QRectF(view->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, centre, view->backingWidget->mapToGlobal(centre), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view->backingWidget, &event);
    }
}

void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// Answers the colour picker the swatch opens by choosing the colour and accepting it.
std::function<void(KXDialogContentView*)> pickInThePicker(const QColor& colour) {
    return [colour](KXDialogContentView* view) {
        auto* picker = qobject_cast<KXColorPickerDialog*>(view);
        ASSERT_NE(picker, nullptr);
        picker->onSwatchClicked(colour);
        picker->accept();
    };
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { restoreDefaults(); }
    void TearDown() override { restoreDefaults(); }

    static void restoreDefaults() {
        QFile::remove(settings()->getConfigFilePath());
        settings()->load();
        settings()->save();
    }

    // Presents a settings dialog; `act` runs while it is open, with the responder for its nested dialogs, which
    // are answered by `nested` (or accepted).
    bool present(const std::function<void(SettingsDialog*)>& act,
                 const std::function<void(KXDialogContentView*)>& nested = {}) {
        responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
            if (auto* dialog = qobject_cast<SettingsDialog*>(view)) {
                dialog->setFrame(QRectF(QPointF(0, 0), dialog->getEffectiveOptimalSize()));
                act(dialog);
            } else if (nested) {
                nested(view);
            } else {
                view->accept();
            }
        });
        SettingsDialog dialog;
        dialog.setExportRunning(exportRunning);
        return dialog.present(nullptr, QStringLiteral("Settings"));
    }

    DialogResponder responder;
    bool exportRunning = false;
};

} // namespace

TEST_F(SettingsDialogTest, OpensWithProPhotoAndFiftyPerCentAndItsButtonsInOrder) {
    SettingsDialog dialog;
    ASSERT_NE(dialog.rawWorkingSpaceDropdown->selectedItem(), nullptr);
    EXPECT_EQ(dialog.rawWorkingSpaceDropdown->selectedItem()->text(), QStringLiteral("ProPhoto RGB"));
    ASSERT_NE(dialog.previewResolutionDropdown->selectedItem(), nullptr);
    EXPECT_EQ(dialog.previewResolutionDropdown->selectedItem()->text(), QStringLiteral("50% (Default)"));
    QStringList resolutions;
    for (const KXDropdownItem* item : dialog.previewResolutionDropdown->items())
        resolutions.append(item->text());
    EXPECT_EQ(resolutions, QStringList({"100%", "75%", "50% (Default)", "25%"}));
    QStringList spaces;
    for (const KXDropdownItem* item : dialog.rawWorkingSpaceDropdown->items())
        spaces.append(item->text());
    EXPECT_EQ(spaces,
              QStringList({"sRGB", "Display P3", "Adobe RGB (1998)", "ProPhoto RGB", "Wide Gamut RGB", "Rec. 2020"}));
    EXPECT_EQ(dialog.titleLabel->text(), QStringLiteral("Settings"));
    // Clean up at the left end, then Cancel and Save.
    QStringList buttons;
    for (KXView* view : dialog.buttonRow->subviews)
        if (auto* button = qobject_cast<KXButton*>(view))
            buttons.append(button->text());
    EXPECT_EQ(buttons, QStringList({"Clean up", "Cancel", "Save"}));
    EXPECT_EQ(dialog.backgroundColorTrigger->getEffectiveOptimalSize(), QSizeF(34, 34));
}

TEST_F(SettingsDialogTest, CancelAndTheCloseButtonUndoAPickedBackgroundAndLeaveTheFileAsItWas) {
    const QByteArray before = configBytes();
    ASSERT_FALSE(before.isEmpty());
    const QColor stored = settings()->backgroundColor;
    const QColor picked(0x12, 0x34, 0x56);
    for (const bool pressCancel : {true, false}) {
        QColor whileOpen;
        const bool accepted = present(
            [&](SettingsDialog* dialog) {
                dialog->backgroundColorTrigger->onPatchClicked();
                whileOpen = settings()->backgroundColor;
                EXPECT_EQ(configBytes(), before) << "the swatch changes the setting, not the file";
                if (pressCancel) {
                    EXPECT_TRUE(DialogResponder::clickButton(dialog, QStringLiteral("Cancel")));
                }
            },
            pickInThePicker(picked));
        EXPECT_FALSE(accepted);
        EXPECT_EQ(whileOpen, picked) << "the background is changed in place while the dialog is open";
        EXPECT_EQ(settings()->backgroundColor, stored) << (pressCancel ? "Cancel" : "close button");
        EXPECT_EQ(configBytes(), before) << "config.json byte-identical";
    }
}

TEST_F(SettingsDialogTest, SaveStoresBothChoicesAndAPickedBackground) {
    const ProfileData srgb = WindowTest::services()->profileService->getProfileByName(QStringLiteral("sRGB"));
    ASSERT_EQ(srgb.description, QStringLiteral("sRGB"));
    const QColor picked(0x20, 0x40, 0x60);
    const bool accepted = present(
        [&](SettingsDialog* dialog) {
            dialog->rawWorkingSpaceDropdown->setSelectedData(QVariant::fromValue(srgb));
            dialog->previewResolutionDropdown->setSelectedData(QVariant::fromValue(PreviewResolution::Quarter));
            dialog->backgroundColorTrigger->onPatchClicked();
            EXPECT_TRUE(DialogResponder::clickButton(dialog, QStringLiteral("Save")));
        },
        pickInThePicker(picked));
    EXPECT_TRUE(accepted);
    settings()->load(); // what the file holds
    EXPECT_EQ(settings()->defaultRawColorSpace(), srgb);
    EXPECT_EQ(settings()->previewImageResolution(), PreviewResolution::Quarter);
    EXPECT_EQ(settings()->backgroundColor, picked);
}

TEST_F(SettingsDialogTest, SaveWithoutChangesWritesTheSameSettings) {
    const QByteArray before = configBytes();
    EXPECT_TRUE(present([](SettingsDialog* dialog) { DialogResponder::clickButton(dialog, QStringLiteral("Save")); }));
    EXPECT_EQ(configBytes(), before);
}

TEST_F(SettingsDialogTest, EachInformationButtonExplainsItsSetting) {
    QList<DialogResponder::Presented> help;
    present(
        [&](SettingsDialog* dialog) {
            QList<InfoLabel*> labels;
            for (KXView* view : dialog->contentStack->subviews) {
                if (auto* label = qobject_cast<InfoLabel*>(view))
                    labels.append(label);
                for (KXView* inner : view->subviews)
                    if (auto* label = qobject_cast<InfoLabel*>(inner))
                        labels.append(label);
            }
            ASSERT_EQ(labels.size(), 3);
            for (InfoLabel* label : labels)
                clickView(label->infoButton);
            DialogResponder::clickButton(dialog, QStringLiteral("Cancel"));
        },
        [&](KXDialogContentView* view) { view->accept(); });
    ASSERT_EQ(responder.presented.size(), 4);
    const struct {
        const char* body;
    } expected[] = {
        {"Camera Raw Default Working Space"},
        {"Select the background color of the viewing window."},
        {"Reduces the resolution of the images in the preview window for easier processing on slower systems. "
         "This does not change the resolution of the processed image during export."},
    };
    for (int i = 0; i < 3; ++i) {
        const DialogResponder::Presented& shown = responder.presented[i + 1];
        EXPECT_EQ(shown.className, QStringLiteral("InfoDialog"));
        EXPECT_EQ(shown.windowTitle, QStringLiteral("Details"));
        EXPECT_EQ(shown.heading, QStringLiteral("Details"));
        EXPECT_EQ(shown.body, QLatin1String(expected[i].body));
    }
}

TEST_F(SettingsDialogTest, CleanUpEmptiesTheCacheButKeepsProfilesSettingsAndWhatRunningExportsUse) {
    const QString cache = MiscServices::vistrelLocation(VT_Cache);
    const QString thumbnail = MiscServices::vistrelLocation(VT_ImageThumbnails) + QStringLiteral("a.JPG");
    const QString rawFile = MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/0123abcd.tif");
    const QString exportFile = MiscServices::vistrelLocation(VT_Export) + QStringLiteral("{scratch}.tif");
    const QString profile = MiscServices::vistrelLocation(VT_Profiles) + QStringLiteral("0a1b.icc");
    const QString stray = cache + QStringLiteral("other/deep/.hidden");
    const QString database = MiscServices::vistrelLocation(VT_Config) + QStringLiteral("database.json");
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("photo.tif"));
    writeFile(outsideFile);
    const QString link = cache + QStringLiteral("images/link.tif");

    for (const bool running : {false, true}) {
        for (const QString& path : {thumbnail, rawFile, exportFile, profile, stray, database})
            writeFile(path);
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(outsideFile, link));
        exportRunning = running;
        responder.presented.clear();
        bool stillOpen = false;
        present([&](SettingsDialog* dialog) {
            ASSERT_TRUE(DialogResponder::clickButton(dialog, QStringLiteral("Clean up")));
            ASSERT_TRUE(waitUntil([&] { return responder.presented.size() == 2; }));
            // The notice came and went; the settings dialog is still open and answers its buttons.
            stillOpen = DialogResponder::clickButton(dialog, QStringLiteral("Cancel"));
        });
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(responder.presented.size(), 2);
        EXPECT_EQ(responder.presented[1].className, QStringLiteral("InfoDialog"));
        EXPECT_EQ(responder.presented[1].windowTitle, QStringLiteral("Cache Cleared"));
        EXPECT_EQ(responder.presented[1].heading, QStringLiteral("Cache Cleared"));
        EXPECT_EQ(responder.presented[1].body, QStringLiteral("All cached data has been removed."));

        for (const QString& gone : {thumbnail, rawFile, stray})
            EXPECT_FALSE(QFileInfo::exists(gone)) << qPrintable(gone);
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link goes";
        EXPECT_TRUE(QFileInfo::exists(outsideFile)) << "what a link points to is never touched";
        EXPECT_TRUE(QFileInfo::exists(profile)) << "embedded profiles of images on screen";
        EXPECT_TRUE(QFileInfo::exists(database));
        EXPECT_TRUE(QFileInfo::exists(settings()->getConfigFilePath()));
        EXPECT_EQ(QFileInfo::exists(exportFile), running) << "an export's working files stay while it runs";
        EXPECT_TRUE(QFileInfo(cache).isDir());
    }
    QFile::remove(exportFile);
    QFile::remove(profile);
    QFile::remove(database);
}

TEST_F(SettingsDialogTest, CleanUpLeavesAWorkingFileInUseUntilItsWorkLetsGo) {
    const QString rawFile = MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/inuse.tif");
    const QString idle = MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/idle.tif");
    writeFile(rawFile);
    writeFile(idle);
    {
        const FileInUse developing(rawFile);
        present([&](SettingsDialog* dialog) {
            DialogResponder::clickButton(dialog, QStringLiteral("Clean up"));
            waitUntil([&] { return responder.presented.size() == 2; });
            DialogResponder::clickButton(dialog, QStringLiteral("Cancel"));
        });
        EXPECT_TRUE(QFileInfo::exists(rawFile)) << "a load is developing and reading it";
        EXPECT_FALSE(QFileInfo::exists(idle));
    }
    EXPECT_FALSE(QFileInfo::exists(rawFile)) << "gone once the load let go of it";
}

// Deleting the cache's files takes seconds at a photographer's scale (20,000 thumbnails: 12 s here), and the window
// stood still that long. The deleting is done on a thread of its own: the GUI thread's timers go on running until the
// notice comes, a second click meanwhile does nothing, and a cleaning whose dialog is closed before it is done
// finishes all the same.
TEST_F(SettingsDialogTest, CleanUpLeavesTheGuiThreadFreeWhileItDeletes) {
    const QString folder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    constexpr int kFiles = 3000;
    const auto writeThumbnails = [&] {
        for (int i = 0; i < kFiles; ++i)
            writeFile(folder + QStringLiteral("%1.JPG").arg(i));
    };
    const auto remaining = [&] { return QDir(folder).entryList(QDir::Files).size(); };
    writeThumbnails();
    ASSERT_EQ(remaining(), kFiles);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    int ticksWhenNotified = -1;
    bool secondClick = true;
    present(
        [&](SettingsDialog* dialog) {
            timer.start();
            ASSERT_TRUE(DialogResponder::clickButton(dialog, QStringLiteral("Clean up")));
            secondClick = DialogResponder::clickButton(dialog, QStringLiteral("Clean up"));
            waitUntil([&] { return responder.presented.size() == 2; }, 60000);
            DialogResponder::clickButton(dialog, QStringLiteral("Cancel"));
        },
        [&](KXDialogContentView* view) {
            ticksWhenNotified = ticks;
            view->accept();
        });
    timer.stop();
    ASSERT_EQ(responder.presented.size(), 2);
    EXPECT_EQ(responder.presented[1].windowTitle, QStringLiteral("Cache Cleared"));
    EXPECT_GT(ticksWhenNotified, 0) << "the GUI thread ran its timers while the files were deleted";
    EXPECT_FALSE(secondClick) << "Clean up stands greyed while it runs";
    EXPECT_EQ(remaining(), 0) << "every file went before the notice came";

    // Closed before the cleaning is done: it goes on to the end, and says nothing.
    writeThumbnails();
    responder.presented.clear();
    present([&](SettingsDialog* dialog) {
        ASSERT_TRUE(DialogResponder::clickButton(dialog, QStringLiteral("Clean up")));
        DialogResponder::clickButton(dialog, QStringLiteral("Cancel"));
    });
    EXPECT_TRUE(waitUntil([&] { return remaining() == 0; }, 60000));
    EXPECT_EQ(responder.presented.size(), 1);
}
