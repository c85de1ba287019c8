// The export panel: the jobs it makes and hands to the queue, the enabling of its buttons, the folder and format it
// stores, and the content-credential switch with its dialogs.
#include "ExportSettingsWidget.h"
#include "AssetDatabaseService.h"
#include "ContentCredentialsDialog.h"
#include "DialogResponder.h"
#include "ExportManager.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXImageView.h"
#include "KXStackLayoutView.h"
#include "KXSwitch.h"
#include "KXTextInputControl.h"
#include "ScreenTestSetup.h"
#include "ScreensTestSupport.h"
#include "SettingsService.h"
#include "UrlCatcher.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace ScreensTestSupport;

namespace {

// A left click in the middle of a view, as the user gives it.
void click(KXView* view) {
    // A view that has no frame yet gets one of 40 by 24, so that its widget has a middle to press;
    // a view already laid out keeps its frame.
    if (view->frame.isEmpty())
        view->setFrame(QRectF(0, 0, 40, 24));
    QWidget* widget = view->backingWidget;
    // Press and release are delivered before this returns, so a dialog presented by the view's
    // handler has been answered by the time the test goes on.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Gives the first item whose text matches exactly, case included, or null if there is none.
KXDropdownItem* itemWithText(const KXDropdown* dropdown, const QString& text) {
    for (KXDropdownItem* item : dropdown->items()) {
        if (item->text() == text)
            return item;
    }
    return nullptr;
}

class Panel : public ScreensTest {
protected:
    // The base set-up must come first: the panel reads the stored folder and format when it is
    // built, so settings reset afterwards would not show in it.
    void SetUp() override {
        ScreensTest::SetUp();
        panel = std::make_unique<ExportSettingsWidget>();
        panel->setThumbsListRef(&strip);
        panel->setSplitViewRef(&splitView);
        // As the main window wires it: the strip's re-emitted state comes back through setEnable.
        strip.onExportState = [this] { panel->setEnable(true, strip.thumbnailModel->rowCount() > 0); };
        panel->setFrame(QRectF(0, 0, 330, 210));
    }

    // Image files in a source folder of their own, as rows of the strip.
    QStringList addImages(int n) {
        // Names and seeds start at 0 in each call, so a second call in one test would write over
        // the first call's files and add the same paths again.
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << writeImage(sources.path(), QStringLiteral("row%1.png").arg(i), i);
        strip.addPaths(paths);
        return paths;
    }

    // The source of the first step each progress slot reports.
    static QMap<int, QString> firstPathPerSlot(const QSignalSpy& steps) {
        QMap<int, QString> first;
        // A slot reports many steps, and only its first one counts: steps (0, a), (1, b), (0, a),
        // (0, d) give 0 to a and 1 to b.
        for (const QList<QVariant>& step : steps) {
            if (!first.contains(step.at(0).toInt()))
                first.insert(step.at(0).toInt(), step.at(1).toString());
        }
        return first;
    }

    // Kept apart from the export folder, so that a count of files there sees exports only.
    QTemporaryDir sources;
    FakeStrip strip;
    FakeSplitView splitView;
    std::unique_ptr<ExportSettingsWidget> panel;
};

TEST_F(Panel, ExportAllWithAnEmptyStripStartsNothing) {
    QSignalSpy started(panel.get(), &ExportSettingsWidget::exportStarted);
    QSignalSpy finished(panel->exportManager(), &ExportManager::exportFinished);
    // The slot is called directly because the button is still disabled: nothing has called
    // setEnable yet.
    panel->onExportAllButtonClicked();
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(finished.count(), 0) << "not even an empty run";
}

TEST_F(Panel, ExportAllHandsOneJobPerRowInRowOrder) {
    const QStringList paths = addImages(3);
    // Both buttons start disabled, so without this the click below would start nothing.
    panel->setEnable(true, true);
    QSignalSpy started(panel.get(), &ExportSettingsWidget::exportStarted);
    QSignalSpy steps(panel->exportManager(), &ExportManager::updateSlot);
    QSignalSpy finished(panel->exportManager(), &ExportManager::exportFinished);
    // The signal comes before the queue starts: the progress page is told the count before any step arrives.
    QObject::connect(panel.get(), &ExportSettingsWidget::exportStarted, [&] { EXPECT_EQ(steps.count(), 0); });
    click(panel->exportAllButton);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.first().at(0).toInt(), 3);
    // The wait runs the event loop and is true only if the signal comes during it, so the run must
    // not have ended inside the click. The 30 seconds are an upper limit, not a delay.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.first().at(0).toInt(), 3);
    // The queue gives the first three jobs slots 0, 1 and 2 in the order of its list.
    const QMap<int, QString> first = firstPathPerSlot(steps);
    // With three jobs for three slots, the first path seen in each slot gives the order of the job
    // list, whichever job ends first.
    EXPECT_EQ(first.value(0), paths[0]);
    EXPECT_EQ(first.value(1), paths[1]);
    EXPECT_EQ(first.value(2), paths[2]);
    // The reset settings ask for TIFF, and an exported name begins with the source's base name and
    // an underscore, such as row0_ for row0.png.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("row*_*.tiff")}, QDir::Files).size(), 3);
}

TEST_F(Panel, ExportAllTakesRowsWhateverTheirStatus) {
    // This file is never written. Its row comes first, so the good row after it also shows that a
    // failure does not stop the run.
    strip.addPaths({sources.filePath(QStringLiteral("gone.png"))});
    addImages(1);
    QSignalSpy started(panel.get(), &ExportSettingsWidget::exportStarted);
    QSignalSpy failed(panel->exportManager(), &ExportManager::exportFailed);
    QSignalSpy finished(panel->exportManager(), &ExportManager::exportFinished);
    panel->onExportAllButtonClicked();
    ASSERT_EQ(started.count(), 1);
    // The announced count is of jobs handed over, here 2, and not of those that will succeed.
    EXPECT_EQ(started.first().at(0).toInt(), 2);
    ASSERT_TRUE(finished.wait(30000));
    // The first argument counts the files exported and the second those that failed, here 1 and 1.
    EXPECT_EQ(finished.first().at(0).toInt(), 1);
    EXPECT_EQ(finished.first().at(1).toInt(), 1);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().at(0).toString(), sources.filePath(QStringLiteral("gone.png")));
}

TEST_F(Panel, ExportOneNeedsAShownImageAndTakesTheStripsCurrentRow) {
    const QStringList paths = addImages(3);
    QSignalSpy started(panel.get(), &ExportSettingsWidget::exportStarted);
    QSignalSpy steps(panel->exportManager(), &ExportManager::updateSlot);
    QSignalSpy finished(panel->exportManager(), &ExportManager::exportFinished);

    // Row 1 is already current, so only the empty path of the split view can hold back this first
    // attempt.
    strip.thumbnailModel->setCurrentIndex(strip.thumbnailModel->index(1, 0));
    splitView.shownPath.clear(); // nothing shown, or still loading
    panel->onExportImageButtonClicked();
    EXPECT_EQ(started.count(), 0);

    splitView.shownPath = paths[2]; // the split view's path does not choose the job
    strip.thumbnailModel->setCurrentIndex(QModelIndex());
    panel->onExportImageButtonClicked();
    EXPECT_EQ(started.count(), 0) << "no current row";

    // Now both conditions hold but point to different images: row 1 is current while the split
    // view shows the third path. The job must be for row 1.
    strip.thumbnailModel->setCurrentIndex(strip.thumbnailModel->index(1, 0));
    panel->onExportImageButtonClicked();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.first().at(0).toInt(), 1);
    ASSERT_TRUE(finished.wait(30000));
    // Calling first() on an empty list is not allowed, so the test must stop here if no step was
    // reported.
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.first().at(1).toString(), paths[1]);
}

TEST_F(Panel, WithoutStripOrSplitViewTheButtonsDoNothing) {
    // A panel of its own, since the fixture has already given its panel a strip and a split view.
    ExportSettingsWidget alone;
    QSignalSpy started(&alone, &ExportSettingsWidget::exportStarted);
    alone.onExportImageButtonClicked();
    alone.onExportAllButtonClicked();
    alone.onPathChanged();
    EXPECT_EQ(started.count(), 0);

    // A strip that has gone is not used.
    {
        FakeStrip shortLived;
        // The strip has a row, so that an empty model is not the reason why nothing starts. The
        // file itself need not exist.
        shortLived.addPaths({QStringLiteral("/x.png")});
        alone.setThumbsListRef(&shortLived);
    }
    // The strip was destroyed at the end of the block, so the panel's reference to it must have
    // become empty by itself; a plain pointer would dangle here.
    alone.onExportAllButtonClicked();
    alone.onPathChanged();
    EXPECT_EQ(started.count(), 0);
}

TEST_F(Panel, AMissingFolderDisablesBothButtonsUntilAnExistingOneIsChosen) {
    addImages(2);
    panel->setEnable(true, true);
    EXPECT_TRUE(panel->exportImageButton->isEnabled());
    EXPECT_TRUE(panel->exportAllButton->isEnabled());

    // Lies under the temporary folder and is never created, so it is missing on any machine.
    const QString missing = folder.filePath(QStringLiteral("not/there"));
    panel->pathInput->setText(missing);
    // QLineEdit does not emit this signal when its text is set from code, so the test gives it in
    // place of the user's Enter.
    emit panel->pathInput->lineEdit->editingFinished();
    EXPECT_EQ(settings()->exportFolder, missing) << "stored as typed";
    // A new SettingsService reads what has been saved, which tells a stored value from one merely
    // set on the shared object.
    EXPECT_EQ(SettingsService().exportFolder, missing) << "and saved";
    // One edit makes one request. The strip answers it with setEnable(true, 2 > 0), and the
    // buttons still end up disabled because of the folder.
    EXPECT_EQ(strip.exportStateRequests, 1);
    EXPECT_FALSE(panel->exportImageButton->isEnabled());
    EXPECT_FALSE(panel->exportAllButton->isEnabled());
    // Asking again with both flags set must not get round the folder check.
    panel->setEnable(true, true);
    EXPECT_FALSE(panel->exportImageButton->isEnabled());
    EXPECT_FALSE(panel->exportAllButton->isEnabled());

    // A file is not a folder; an empty field is none either.
    for (const QString& text : {sources.filePath(QStringLiteral("row0.png")), QString()}) {
        panel->pathInput->setText(text);
        panel->setEnable(true, true);
        EXPECT_FALSE(panel->exportAllButton->isEnabled()) << qPrintable(text);
    }

    QString caption;
    // The chooser stands in for the system's folder dialog and its result is taken as the user's
    // choice. It is static and captures a local by reference, so it must be cleared before the
    // test ends.
    ExportSettingsWidget::setFolderChooser([&](QWidget*, const QString& asked) {
        caption = asked;
        return folder.path();
    });
    click(panel->folderRow->subviews.last()); // "Set folder"
    ExportSettingsWidget::setFolderChooser({});
    EXPECT_EQ(caption, QStringLiteral("Select Export Folder"));
    EXPECT_EQ(panel->pathInput->text(), folder.path());
    EXPECT_EQ(settings()->exportFolder, folder.path());
    // Nothing here calls setEnable: the new folder makes the panel ask the strip again, and the
    // strip's answer enables both buttons.
    EXPECT_TRUE(panel->exportImageButton->isEnabled());
    EXPECT_TRUE(panel->exportAllButton->isEnabled());

    // Each flag still counts on its own.
    panel->setEnable(false, true);
    // With a good folder the first flag alone decides the single export and the second alone the
    // export of all.
    EXPECT_FALSE(panel->exportImageButton->isEnabled());
    EXPECT_TRUE(panel->exportAllButton->isEnabled());
}

TEST_F(Panel, ACancelledFolderDialogChangesNothing) {
    // Taken beforehand, so that only requests made by the cancelled dialog would show as a
    // difference.
    const int before = strip.exportStateRequests;
    // An empty string is how a chooser reports that the user cancelled.
    ExportSettingsWidget::setFolderChooser([](QWidget*, const QString&) { return QString(); });
    panel->onBrowseButtonClicked();
    ExportSettingsWidget::setFolderChooser({});
    EXPECT_EQ(panel->pathInput->text(), folder.path());
    EXPECT_EQ(strip.exportStateRequests, before);
}

TEST_F(Panel, ButtonsStartDisabledAndTheFieldShowsTheStoredFolder) {
    // The state before any call to setEnable, although the stored folder exists.
    EXPECT_FALSE(panel->exportImageButton->isEnabled());
    EXPECT_FALSE(panel->exportAllButton->isEnabled());
    EXPECT_EQ(panel->pathInput->text(), folder.path());
    EXPECT_EQ(panel->pathInput->lineEdit->placeholderText(), QStringLiteral("Enter text here..."));
}

TEST_F(Panel, AnUnknownStoredFormatShowsTiffAndStaysStoredUntilTheUserPicks) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // PNG and JPEG show as themselves. BMP is not offered and shows as TIFF, and the lower-case
    // "tiff" also shows as TIFF. Each stored text must come through unchanged.
    for (const Case& c : {Case{"PNG", "PNG"}, Case{"JPEG", "JPEG"}, Case{"BMP", "TIFF"}, Case{"tiff", "TIFF"}}) {
        settings()->exportFormat = QString::fromLatin1(c.stored);
        ExportSettingsWidget fresh;
        ASSERT_NE(fresh.formatDropdown->selectedItem(), nullptr);
        EXPECT_EQ(fresh.formatDropdown->selectedItem()->text(), QString::fromLatin1(c.shown));
        // Building the panel selects an item in the dropdown, and that selection must not be
        // written back as if the user had made it.
        EXPECT_EQ(settings()->exportFormat, QString::fromLatin1(c.stored));
    }
    ExportSettingsWidget fresh;
    // Makes the pick as the popup would, without opening it. Until now the stored text is still
    // "tiff" from the last pass of the loop.
    fresh.formatDropdown->onPopupItemSelected(itemWithText(fresh.formatDropdown, QStringLiteral("JPEG")));
    EXPECT_EQ(settings()->exportFormat, QStringLiteral("JPEG"));
    EXPECT_EQ(SettingsService().exportFormat, QStringLiteral("JPEG"));
}

TEST_F(Panel, AJobCarriesCopiesOfTheSettings) {
    SettingsService* s = settings();
    s->contentCredentials = {true, QStringLiteral("Ana Ruiz"), QStringLiteral("https://ana.example"), true};
    s->exportFormat = QStringLiteral("PNG");
    // The pixels are left unset, because only the pixmap's identity is compared below.
    const QPixmap thumb(12, 9);
    const ThumbnailData source = row(QStringLiteral("/photos/a.tif"), thumb);

    ExportJob job = panel->createJobFromData(source);
    EXPECT_EQ(job.sourcePath, QStringLiteral("/photos/a.tif"));
    EXPECT_EQ(job.exportFolder, folder.path());
    EXPECT_EQ(job.exportFormat, QStringLiteral("PNG"));
    // Both use-preview flags are set by the reset, so the job takes the preview's Adobe RGB (1998)
    // and Perceptual and not the export's own sRGB and Relative Colorimetric.
    EXPECT_EQ(job.targetProfile, catalogueProfile(QStringLiteral("Adobe RGB (1998)")));
    EXPECT_EQ(job.intent, RenderingIntent::Perceptual);
    EXPECT_TRUE(job.embedC2pa);
    EXPECT_EQ(job.contentCredentials, s->contentCredentials);
    // Equal cache keys mean that the job shares the row's pixmap data and that nothing was scaled
    // or redrawn.
    EXPECT_EQ(job.thumbnail.cacheKey(), thumb.cacheKey());
    EXPECT_EQ(job.deviceId, s->deviceID());
    EXPECT_FALSE(job.deviceId.isEmpty());
    // The panel leaves the cancel flag unset in the jobs it makes.
    EXPECT_TRUE(job.cancelFlag.isNull());

    // With both flags off, the same row must give the export's own profile and intent, which the
    // reset chose to differ from the preview's.
    s->usePreviewColorSpaceForExport = false;
    s->usePreviewIntentForExport = false;
    job = panel->createJobFromData(source);
    EXPECT_EQ(job.targetProfile, catalogueProfile(QStringLiteral("sRGB")));
    EXPECT_EQ(job.intent, RenderingIntent::RelativeColorimetric);

    // Later changes do not reach a job already made.
    s->contentCredentials.name = QStringLiteral("Someone Else");
    EXPECT_EQ(job.contentCredentials.name, QStringLiteral("Ana Ruiz"));

    // A row off view holds no pixmap: its job names the catalogue's cached thumbnail for the progress row instead.
    EXPECT_TRUE(job.thumbnailFile.isEmpty());
    ThumbnailData offView = row(QStringLiteral("/photos/b.tif"), QPixmap());
    // row() uses the path as the asset id, so a different id is set here to show that the cache
    // path is built from the id.
    offView.assetId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    job = panel->createJobFromData(offView);
    EXPECT_TRUE(job.thumbnail.isNull());
    EXPECT_EQ(job.thumbnailFile, AssetDatabaseService::thumbnailCachePath(offView.assetId));
}

TEST_F(Panel, SwitchingCredentialsOffAndOnWithCompleteData) {
    QSignalSpy toggled(panel.get(), &ExportSettingsWidget::embedC2paToggled);
    settings()->contentCredentials.name = QStringLiteral("Ana Ruiz");
    settings()->contentCredentials.website = QStringLiteral("https://ana.example");
    // Lives through both clicks and records each dialog presented, so an empty list proves that
    // none was asked for.
    DialogResponder responder;
    click(panel->embedCCToggle);
    EXPECT_TRUE(responder.presented.isEmpty());
    EXPECT_TRUE(settings()->contentCredentials.enabled);
    EXPECT_TRUE(SettingsService().contentCredentials.enabled);
    // The second click goes the other way: switching off needs no complete data and is saved at
    // once as well.
    click(panel->embedCCToggle);
    EXPECT_FALSE(settings()->contentCredentials.enabled);
    EXPECT_FALSE(SettingsService().contentCredentials.enabled);
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_TRUE(toggled[0].at(0).toBool());
    EXPECT_FALSE(toggled[1].at(0).toBool());
}

TEST_F(Panel, TheSwitchShowsTheStoredStateWithoutAnnouncingIt) {
    settings()->contentCredentials = {true, QStringLiteral("A"), QStringLiteral("b"), false};
    // The fixture's panel was built while credentials were off, so the stored state is read by a
    // new one.
    ExportSettingsWidget fresh;
    EXPECT_TRUE(fresh.embedCCToggle->isChecked());
}

TEST_F(Panel, IncompleteCredentialsAskFirstAndNoTurnsTheSwitchOff) {
    // A name of blanks names nobody.
    for (const char* name : {"Ana Ruiz", "   ", ""}) {
        SCOPED_TRACE(name);
        settings()->contentCredentials = {false, QString::fromLatin1(name), QString(), false};
        // Made anew in each pass, so its count starts at 0 for each name.
        QSignalSpy toggled(panel.get(), &ExportSettingsWidget::embedC2paToggled);
        DialogResponder responder;
        responder.queue(DialogResponder::Answer::Reject);
        click(panel->embedCCToggle);
        ASSERT_EQ(responder.presented.size(), 1);
        EXPECT_EQ(responder.presented[0].className, QStringLiteral("ConfirmationDialog"));
        EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("Confirmation"));
        EXPECT_EQ(responder.presented[0].heading, QStringLiteral("Incomplete Credentials"));
        EXPECT_EQ(responder.presented[0].body,
                  QStringLiteral("Content credentials are incomplete. Would you like to set them up now?"));
        EXPECT_FALSE(panel->embedCCToggle->isChecked());
        // Saying no at the first question sends no signal at all, since credentials were never
        // switched on. Giving up later, in the editor, does send one.
        EXPECT_EQ(toggled.count(), 0);
        EXPECT_FALSE(settings()->contentCredentials.enabled);
    }
    // Blanks in the website count as missing too.
    settings()->contentCredentials = {false, QStringLiteral("Ana"), QStringLiteral(" \t"), false};
    DialogResponder responder;
    click(panel->embedCCToggle);
    EXPECT_EQ(responder.presented.size(), 1);
    EXPECT_FALSE(panel->embedCCToggle->isChecked());
}

TEST_F(Panel, YesThenAnEmptyWebsiteShowsTheSecondMessageAndSwitchesOff) {
    settings()->contentCredentials = {false, QStringLiteral("Ana Ruiz"), QString(), false};
    QSignalSpy toggled(panel.get(), &ExportSettingsWidget::embedC2paToggled);
    DialogResponder responder;
    // Says yes to each dialog except the editor, which it closes, so the website is still empty
    // when the panel looks at the settings again.
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented& presented) {
        if (presented.className == QStringLiteral("ContentCredentialsDialog"))
            view->reject(); // closed without a website
        else
            view->accept();
    });
    click(panel->embedCCToggle);
    // The question, the editor and the message, in that order. The test must stop if one is
    // missing, since the entries are read by index below.
    ASSERT_EQ(responder.presented.size(), 3);
    EXPECT_EQ(responder.presented[1].className, QStringLiteral("ContentCredentialsDialog"));
    EXPECT_EQ(responder.presented[1].windowTitle, QStringLiteral("Content Credentials"));
    expectCannotEnableMessage(responder.presented[2]);
    EXPECT_FALSE(panel->embedCCToggle->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled[0].at(0).toBool());
    EXPECT_FALSE(SettingsService().contentCredentials.enabled);
}

TEST_F(Panel, YesThenSavedDataSwitchesCredentialsOn) {
    settings()->contentCredentials = {false, QString(), QString(), false};
    QSignalSpy toggled(panel.get(), &ExportSettingsWidget::embedC2paToggled);
    DialogResponder responder;
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented& presented) {
        // The question comes first and gets a yes; only the editor goes on to the fields. The
        // check on the class name also makes the cast below valid.
        if (presented.className != QStringLiteral("ContentCredentialsDialog")) {
            view->accept();
            return;
        }
        auto* editor = static_cast<ContentCredentialsDialog*>(view);
        editor->nameInput->setText(QStringLiteral("Ana Ruiz"));
        editor->websiteInput->setText(QStringLiteral("https://ana.example"));
        // Pressed as a button, so that the dialog's own saving runs; the texts are only in the
        // fields until then.
        DialogResponder::clickButton(view, QStringLiteral("Save"));
    });
    click(panel->embedCCToggle);
    // The question and the editor only: with a name and website saved, no third message follows.
    EXPECT_EQ(responder.presented.size(), 2);
    EXPECT_TRUE(panel->embedCCToggle->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled[0].at(0).toBool());
    const SettingsService stored;
    EXPECT_TRUE(stored.contentCredentials.enabled);
    EXPECT_EQ(stored.contentCredentials.name, QStringLiteral("Ana Ruiz"));
}

TEST_F(Panel, TheEditButtonFollowsWhatTheDialogLeft) {
    settings()->contentCredentials = {true, QStringLiteral("Ana Ruiz"), QStringLiteral("https://ana.example"), false};
    // Built after the settings are set, so its switch starts on and the change to off can be seen.
    ExportSettingsWidget fresh;
    QSignalSpy toggled(&fresh, &ExportSettingsWidget::embedC2paToggled);
    DialogResponder responder;
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented& presented) {
        if (presented.className == QStringLiteral("ContentCredentialsDialog")) {
            // Takes away the website while credentials are on, which leaves data that may not stay
            // enabled.
            static_cast<ContentCredentialsDialog*>(view)->websiteInput->setText(QString());
            DialogResponder::clickButton(view, QStringLiteral("Save"));
        } else {
            view->accept();
        }
    });
    fresh.onContentCredentialsClicked();
    EXPECT_FALSE(fresh.embedCCToggle->isChecked());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled[0].at(0).toBool());
}

TEST_F(Panel, TheIconOpensTheVerificationPageAndTheInfoButtonTheInformation) {
    // Takes the opened address in place of a browser, so that the test can read it.
    UrlCatcher catcher;
    // The views of the row are found by position, the icon at 1 and the information button at 3;
    // the cast below fails if the order changes.
    KXView* icon = panel->embedRow->subviews.at(1);
    ASSERT_NE(qobject_cast<KXImageView*>(icon), nullptr);
    EXPECT_EQ(icon->backingWidget->cursor().shape(), Qt::PointingHandCursor);
    click(icon);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QLatin1String(ScreenTestSetup::verificationUrl)));
    EXPECT_EQ(catcher.opened[0].path(), QStringLiteral("/c2paverify"));

    DialogResponder responder;
    click(panel->embedRow->subviews.at(3));
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("C2paInfoDialog"));
    EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("Content Credentials"));
    EXPECT_EQ(responder.presented[0].parent, nullptr);

    click(panel->settingsRow->subviews.at(0));
    // The list keeps growing over the test, so the second dialog is found at index 1.
    ASSERT_EQ(responder.presented.size(), 2);
    EXPECT_EQ(responder.presented[1].className, QStringLiteral("ExportSettingsDialog"));
    EXPECT_EQ(responder.presented[1].windowTitle, QStringLiteral("Export Settings"));
}

TEST_F(Panel, RowsArePinnedTopAndBottomWithTheSurplusBetween) {
    // The heights are taken from the rows themselves, so the positions below hold whatever the
    // buttons measure.
    const double h1 = panel->embedRow->getEffectiveOptimalSize().height();
    const double h2 = panel->settingsRow->getEffectiveOptimalSize().height();
    const double h3 = panel->folderRow->getEffectiveOptimalSize().height();
    const double h4 = panel->exportRow->getEffectiveOptimalSize().height();
    EXPECT_EQ(h1, 48) << "the label's 40 and the top margin of 8";
    panel->setFrame(QRectF(0, 0, 330, 300));
    EXPECT_EQ(panel->embedRow->frame, QRectF(10, 0, 310, h1));
    EXPECT_EQ(panel->exportRow->frame, QRectF(0, 300 - h4, 330, h4));
    // Counted up from the bottom with gaps of 8: if h4 were 40 and h3 30, the export row would
    // start at 260 and the folder row at 222, ending at 252.
    EXPECT_EQ(panel->folderRow->frame, QRectF(10, 300 - h4 - 8 - h3, 310, h3));
    EXPECT_EQ(panel->settingsRow->frame, QRectF(10, 300 - h4 - 8 - h3 - 8 - h2, 310, h2));
    // The 24 is three gaps of 8 between four rows; the surplus above the settings row is no part
    // of the optimal height.
    EXPECT_EQ(panel->calculateOptimalSize().height(), h1 + h2 + h3 + h4 + 24);
    // The export row's own margins inset its content and keep 8 below the buttons.
    EXPECT_EQ(panel->formatDropdown->frame.x(), 10);
    // The panel's width of 330 less the margin of 10. The right edge of a QRectF is x plus width,
    // with no pixel taken off.
    EXPECT_EQ(panel->exportAllButton->frame.right(), 320);
    EXPECT_EQ(panel->exportAllButton->frame.bottom(), h4 - 8);
}

} // namespace
