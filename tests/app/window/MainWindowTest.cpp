#include "MainWindow.h"
#include "../../services/LogCapture.h"
#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "CIEGraphWidget.h"
#include "DialogResponder.h"
#include "ExportManager.h"
#include "ExportProgressWidget.h"
#include "ExportSettingsWidget.h"
#include "FileFailureDialog.h"
#include "KXButton.h"
#include "KXPageView.h"
#include "KXProgressBar.h"
#include "KXSeparatorLine.h"
#include "LogoArea.h"
#include "RichTextDialog.h"
#include "ScreenTestSetup.h"
#include "SettingsArea.h"
#include "ThumbnailsWidget.h"
#include "UrlCatcher.h"
#include "WindowTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void expectFrame(const KXView* view, const QRectF& expected, const char* what) {
    EXPECT_EQ(view->frame, expected) << what;
}

// The window at a central widget of the given size.
void resizeCentralTo(MainWindow& window, const QSize& central) {
    window.show();
    window.resize(central + QSize(0, window.menuBar()->sizeHint().height()));
    QCoreApplication::processEvents();
    const QSize now = window.centralWidget()->size();
    // Whatever the menu bar finally takes, the central widget ends at the size asked for.
    window.resize(window.size() + (central - now));
    QCoreApplication::processEvents();
    ASSERT_EQ(window.centralWidget()->size(), central);
}

// The warnings about failed exports, without those other parts write meanwhile (the display tracker's).
QStringList exportFailureWarnings(const LogCapture& log) {
    return log.messages(QtWarningMsg).filter(QStringLiteral("[Export Failure]"));
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { WindowTest::services(); }
};

} // namespace

TEST_F(MainWindowTest, AreasAndSeparatorsAtTheMinimumSize) {
    MainWindow window;
    EXPECT_EQ(window.minimumSize(), QSize(1280, 768));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vistrel Duru"));
    resizeCentralTo(window, QSize(1280, 768));
    expectFrame(window.rootView, QRectF(0, 0, 1280, 768), "root");
    expectFrame(window.logoArea, QRectF(920, 0, 350, 32), "logo");
    expectFrame(window.cieGraphArea, QRectF(920, 32, 350, 380), "CIE graph");
    expectFrame(window.settingsArea, QRectF(920, 430, 350, 328), "settings column");
    expectFrame(window.splitViewArea, QRectF(10, 10, 892, 550), "split view");
    expectFrame(window.thumbnailsArea, QRectF(10, 578, 892, 180), "thumbnail strip");
    expectFrame(window.columnSeparator, QRectF(911, 10, 2, 748), "vertical separator");
    expectFrame(window.stripSeparator, QRectF(10, 569, 892, 2), "strip separator");
    expectFrame(window.cieSeparator, QRectF(920, 421, 350, 2), "graph separator");
    // Each area hands its whole rectangle to what it holds.
    EXPECT_EQ(window.cieGraphWidget->frame, QRectF(0, 0, 350, 380));
    EXPECT_EQ(window.cieGraphArea->content, window.cieGraphWidget);
}

TEST_F(MainWindowTest, GrowingWidensTheLeftColumnAndKeepsTheRightColumnFixed) {
    MainWindow window;
    resizeCentralTo(window, QSize(1600, 1000));
    expectFrame(window.logoArea, QRectF(1240, 0, 350, 32), "logo");
    expectFrame(window.cieGraphArea, QRectF(1240, 32, 350, 380), "CIE graph");
    expectFrame(window.settingsArea, QRectF(1240, 430, 350, 560), "settings column");
    expectFrame(window.splitViewArea, QRectF(10, 10, 1212, 782), "split view");
    expectFrame(window.thumbnailsArea, QRectF(10, 810, 1212, 180), "thumbnail strip");
    expectFrame(window.columnSeparator, QRectF(1231, 10, 2, 980), "vertical separator");
}

TEST_F(MainWindowTest, AHiddenLogoLetsTheGraphStartAtTheContentMargin) {
    MainWindow window;
    resizeCentralTo(window, QSize(1280, 768));
    window.logoArea->backingWidget->hide();
    window.layoutSubviews();
    expectFrame(window.cieGraphArea, QRectF(920, 10, 350, 380), "CIE graph");
    expectFrame(window.settingsArea, QRectF(920, 408, 350, 350), "settings column");
    expectFrame(window.logoArea, QRectF(920, 0, 350, 32), "a hidden logo keeps its frame");
}

TEST_F(MainWindowTest, TheLogoSitsAtTheRightOfItsBand) {
    MainWindow window;
    auto* label = qobject_cast<QLabel*>(window.logoArea->logoView()->hostedWidget.data());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    const QPixmap logo = label->pixmap();
    ASSERT_FALSE(logo.isNull()) << "the logo resource is compiled in";
    EXPECT_LE(logo.width(), 158);
    EXPECT_LE(logo.height(), 16);
    EXPECT_TRUE(logo.width() == 158 || logo.height() == 16) << "scaled into 158 x 16, keeping its proportions";
}

TEST_F(MainWindowTest, MenusInTheirOrderWithTheirTexts) {
    MainWindow window;
    const QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&Help"));
    const auto texts = [](QMenu* menu) {
        QStringList result;
        for (const QAction* action : menu->actions())
            result.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return result;
    };
    EXPECT_EQ(texts(menus[0]->menu()), QStringList({"Open...", "Settings", "---", "Exit"}));
    EXPECT_EQ(texts(menus[1]->menu()),
              QStringList({"How does it work?", "Contact support", "---", "About Vistrel Duru"}));
    QAction* settings = menus[0]->menu()->actions().at(1);
    EXPECT_EQ(settings->menuRole(), QAction::NoRole);
    EXPECT_FALSE(settings->icon().isNull());
    for (QAction* menu : menus) {
        EXPECT_EQ(menu->menu()->minimumWidth(), 170);
        EXPECT_TRUE(menu->menu()->styleSheet().startsWith(QStringLiteral("QMenu { background-color: white;")));
        EXPECT_EQ(menu->menu()->parent(), &window);
    }
}

TEST_F(MainWindowTest, HelpPagesAboutAndExit) {
    MainWindow window;
    window.show();
    QMenu* help = window.menuBar()->actions().at(1)->menu();
    UrlCatcher urls;
    help->actions().at(0)->trigger();
    help->actions().at(1)->trigger();
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[0], QUrl(QLatin1String(ScreenTestSetup::overviewUrl)));
    EXPECT_EQ(urls.opened[1], QUrl(QLatin1String(ScreenTestSetup::supportTicketUrl)));

    DialogResponder responder;
    responder.queue(DialogResponder::Answer::Accept);
    help->actions().at(3)->trigger();
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("InfoDialog"));
    EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("About Vistrel Duru"));
    EXPECT_EQ(responder.presented[0].heading, QStringLiteral("About Vistrel Duru"));
    EXPECT_EQ(responder.presented[0].body, QStringLiteral("Version 1.0.0"));
    EXPECT_EQ(responder.presented[0].parent, &window);

    window.menuBar()->actions().at(0)->menu()->actions().at(3)->trigger();
    EXPECT_FALSE(window.isVisible()) << "Exit closes the window";
}

TEST_F(MainWindowTest, SettingsOpensTheSettingsDialogOverTheWindow) {
    MainWindow window;
    DialogResponder responder;
    responder.queue(DialogResponder::Answer::Reject);
    window.menuBar()->actions().at(0)->menu()->actions().at(1)->trigger();
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("SettingsDialog"));
    EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("Settings"));
    EXPECT_EQ(responder.presented[0].parent, &window);
}

TEST_F(MainWindowTest, FailuresArrivingWhileOneIsShownAreShownAfterItNotInsideIt) {
    MainWindow window;
    window.show();
    DialogResponder responder;
    // The real dialog keeps the event loop running while it is open: so does the responder.
    responder.setProcessEventsWhileOpen(true);
    QStringList listed;
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        if (auto* files = qobject_cast<FileFailureDialog*>(view))
            listed.append(files->fileList->toPlainText());
        view->accept();
    });
    LogCapture log;
    // Results of one run, queued as they come from the export pool: the later ones arrive while the first report
    // is on screen. Three fail alike, one is a rate-limit refusal.
    for (const char* file : {"/photos/a.tif", "/photos/b.tif", "/photos/c.tif", "/photos/d.tif"})
        QMetaObject::invokeMethod(
            &window,
            [&window, file] {
                const bool limited = QLatin1String(file).endsWith(QLatin1String("c.tif"));
                window.onExportJobFailed(QLatin1String(file), QStringLiteral("disk full"),
                                         limited ? ExportResult::RateLimitExceeded : ExportResult::NoError);
            },
            Qt::QueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_EQ(responder.presented.size(), 2) << "one report for each cause in a run, not one for each job";
    EXPECT_EQ(responder.maximumDepth, 1) << "never one dialog inside another";
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("FileFailureDialog"));
    EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("Error"));
    EXPECT_EQ(responder.presented[0].heading, QStringLiteral("Error"));
    EXPECT_EQ(responder.presented[0].body, QStringLiteral("Failed to save image file. disk full\n\nFile:"))
        << "the general text, then why";
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed[0], QStringLiteral("a.tif")) << "and which file";
    EXPECT_EQ(responder.presented[1].className, QStringLiteral("RichTextDialog"));
    const QStringList warnings = exportFailureWarnings(log);
    ASSERT_EQ(warnings.size(), 3) << "every failure is logged";
    EXPECT_EQ(warnings[0], QStringLiteral("[Export Failure] File: \"/photos/a.tif\" | Details: \"disk full\""));

    // The next run reports its failures again.
    emit window.exportSettingsWidget->exportStarted(1);
    window.onExportJobFailed(QStringLiteral("/photos/e.tif"), QStringLiteral("disk full"), ExportResult::NoError);
    emit window.exportSettingsWidget->exportManager()->exportFinished(0, 1);
    EXPECT_EQ(responder.presented.size(), 3);
}

// A signed run that cannot sign is one dialog that says why, in the user's language; nothing was converted.
TEST_F(MainWindowTest, ASignedRunThatCannotSignIsOneDialogThatSaysWhy) {
    MainWindow window;
    DialogResponder responder;
    responder.setHandler([](KXDialogContentView* view, const DialogResponder::Presented&) { view->accept(); });
    const QString why = AppConfig::shared()->strings.exportProcess.signingUnavailable.noService;
    ExportManager* queue = window.exportSettingsWidget->exportManager();
    emit window.exportSettingsWidget->exportStarted(250);
    emit queue->signingUnavailable(why, 250);
    emit queue->signingUnavailable(why, 250);
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("InfoDialog"));
    EXPECT_EQ(responder.presented[0].heading, QStringLiteral("Error"));
    EXPECT_EQ(responder.presented[0].body, why);
    EXPECT_TRUE(why.startsWith(QStringLiteral("Content credentials cannot be signed: no signing service")));
}

TEST_F(MainWindowTest, ARateLimitRefusalOffersTheSupportLinkAndLogsNothing) {
    MainWindow window;
    DialogResponder responder;
    QString html;
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        if (auto* dialog = qobject_cast<RichTextDialog*>(view))
            html = dialog->textLabel->text();
        view->accept();
    });
    LogCapture log;
    window.onExportJobFailed(QStringLiteral("/photos/a.jpg"), QStringLiteral("429"), ExportResult::RateLimitExceeded);
    ASSERT_EQ(responder.presented.size(), 1);
    EXPECT_EQ(responder.presented[0].className, QStringLiteral("RichTextDialog"));
    EXPECT_EQ(responder.presented[0].windowTitle, QStringLiteral("Error"));
    EXPECT_EQ(responder.presented[0].heading, QStringLiteral("Error"));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<p>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<a href=\"korvix_requestsupport\" style=\"text-decoration:underline; color:#0066CC;\">")))
        << qPrintable(html);
    EXPECT_TRUE(exportFailureWarnings(log).isEmpty());
}

TEST_F(MainWindowTest, TheCatalogueStartsOnceOnTheFirstShowAfterEverythingIsConnected) {
    int batches = 0;
    QObject guard;
    QObject::connect(WindowTest::services()->assetDatabaseService, &AssetDatabaseService::batchCompleted, &guard,
                     [&batches] { ++batches; });
    MainWindow window;
    QCoreApplication::processEvents();
    EXPECT_EQ(batches, 0) << "nothing before the window is shown";
    window.show();
    EXPECT_EQ(batches, 0) << "not from inside the show: the start is posted";
    QCoreApplication::processEvents();
    EXPECT_EQ(batches, 1);
    EXPECT_TRUE(window.initialLoadStarted);
    window.hide();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(batches, 1) << "a second show starts nothing";
}

TEST_F(MainWindowTest, AnExportRunShowsTheProgressPageUntilThePageIsDone) {
    MainWindow window;
    KXPageView* pages = window.settingsArea->pageView;
    ExportProgressWidget* progress = window.settingsArea->exportProgressWidget;
    ASSERT_EQ(pages->pages().size(), 2);
    EXPECT_EQ(pages->pages().at(0), window.exportSettingsWidget);
    EXPECT_EQ(pages->pages().at(1), progress);
    EXPECT_EQ(pages->currentIndex(), 0);

    // The column shows the progress page, which learns the number of files.
    emit window.exportSettingsWidget->exportStarted(2);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(progress->shownRowCount(), 2);

    // The queue's signals reach the page.
    ExportManager* queue = window.exportSettingsWidget->exportManager();
    emit queue->progressUpdated(1, 2);
    EXPECT_EQ(progress->progressBar->value(), 1);
    emit queue->exportFinished(2, 0);
    EXPECT_FALSE(progress->cancelButton->isEnabled());
    EXPECT_EQ(pages->currentIndex(), 1) << "the page stays while it shows the summary";
    emit progress->finished();
    EXPECT_EQ(pages->currentIndex(), 0) << "back to the export panel";
}

TEST_F(MainWindowTest, TheStripsExportStateEnablesTheExportButtons) {
    QTemporaryDir folder;
    WindowTest::settings()->exportFolder = folder.path();
    MainWindow window;
    const struct { bool single, all; } cases[] = {{true, true}, {false, true}, {false, false}, {true, false}};
    for (const auto& c : cases) {
        emit window.thumbnailsWidget->updateExportState(c.single, c.all);
        EXPECT_EQ(window.exportSettingsWidget->exportImageButton->isEnabled(), c.single);
        EXPECT_EQ(window.exportSettingsWidget->exportAllButton->isEnabled(), c.all);
    }
}

// During a run the failures are gathered: when it ends, one report for each cause names every file that failed so.
TEST_F(MainWindowTest, ARunsFailuresAreReportedWhenItEndsWithEveryFileAndWhy) {
    MainWindow window;
    DialogResponder responder;
    QStringList listed;
    responder.setHandler([&](KXDialogContentView* view, const DialogResponder::Presented&) {
        if (auto* files = qobject_cast<FileFailureDialog*>(view))
            listed.append(files->fileList->toPlainText());
        view->accept();
    });
    const QString full = QStringLiteral("Failed to save image file. The export folder /media/card did not take the "
                                        "file: No space left on device.");
    const QString unreadable = QStringLiteral("Could not load image data. Not a JPEG file: starts with 0x6e 0x6f.");
    ExportManager* queue = window.exportSettingsWidget->exportManager();
    emit window.exportSettingsWidget->exportStarted(6);
    for (const char* file : {"/photos/a.tif", "/photos/b.tif", "/photos/c.tif", "/photos/d.tif", "/photos/e.tif"})
        window.onExportJobFailed(QLatin1String(file), full, ExportResult::NoError);
    window.onExportJobFailed(QStringLiteral("/photos/words.jpg"), unreadable, ExportResult::NoError);
    EXPECT_TRUE(responder.presented.isEmpty()) << "nothing stands in the way while the run goes on";
    emit queue->exportFinished(0, 6);
    ASSERT_EQ(responder.presented.size(), 2);
    const auto& fileLines = AppConfig::shared()->strings.exportProcess.failedFiles;
    EXPECT_EQ(responder.presented[0].body, full + QStringLiteral("\n\n") + fileLines.many.arg(5));
    EXPECT_EQ(listed[0], QStringLiteral("a.tif\nb.tif\nc.tif\nd.tif\ne.tif"));
    EXPECT_EQ(responder.presented[1].body,
              QStringLiteral("Failed to save image file. ") + unreadable + QStringLiteral("\n\n") + fileLines.one);
    EXPECT_EQ(listed[1], QStringLiteral("words.jpg"));
}
