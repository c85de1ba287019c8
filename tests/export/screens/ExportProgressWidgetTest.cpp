// The export progress page: which rows it shows and where, the texts of a run, Cancel, and the close 2 s after the
// end, driven by the export queue's signals (or by the real queue, connected as the main window connects it).
#include "ExportProgressWidget.h"
#include "ExportManager.h"
#include "ExportProgressItemWidget.h"
#include "ExportSettingsWidget.h"
#include "KXActivityIndicator.h"
#include "KXButton.h"
#include "KXImageView.h"
#include "KXLabel.h"
#include "KXProgressBar.h"
#include "ScreensTestSupport.h"
#include "SettingsService.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

using namespace ScreensTestSupport;

namespace {

// A new QPixmap holds undefined pixels until fill(), so the helper fills it at once; one pixel is
// then enough to tell two of these pixmaps apart.
QPixmap pixmap(int w, int h, QColor colour) {
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

// Fires a running single-shot timer now, as its expiry would.
void fire(QTimer& timer) {
    // ASSERT_TRUE returns from this helper only, not from the calling test. The timer is stopped
    // before the call so that its real expiry can't deliver a second timeout later. The signal is
    // invoked by name because QTimer::timeout is a private signal that other code can't emit.
    ASSERT_TRUE(timer.isActive());
    timer.stop();
    QMetaObject::invokeMethod(&timer, "timeout");
}

// googletest builds a new fixture for each test, so every test gets its own page with no run
// behind it. Tests call the page's slots directly, in the order the queue would emit them.
class ProgressPage : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        // The expected page frames below are worked out from this size; changing it means working
        // them all out again.
        page.setFrame(QRectF(0, 0, 330, 400));
    }

    // Gives the indices of the shown rows in ascending order. shownRowCount() says how many rows
    // are shown, this says which ones, and that matters once a row in front has been hidden.
    QList<int> shownRows() const {
        QList<int> shown;
        for (int i = 0; i < page.rows.size(); ++i) {
            if (page.rows[i]->isShown())
                shown.append(i);
        }
        return shown;
    }

    ExportProgressWidget page;
};

// Each case starts a run with a number of files and compares the shown rows with the expected
// frames. The bar and the button don't depend on the number of rows, so they are checked once at
// the end.
TEST_F(ProgressPage, RowsShareTheWidthLessTwentyWithTenPixelGaps) {
    struct Case {
        int files;
        QList<QRectF> frames;
    };
    // 330 wide, 400 high: rows start at y 30 and are 400 - 102 = 298 high.
    const Case cases[] = {
        {1, {{10, 30, 310, 298}}},
        {2, {{10, 30, 150, 298}, {170, 30, 150, 298}}},
        {3, {{10, 30, 96.6667, 298}, {116.6667, 30, 96.6667, 298}, {223.3333, 30, 96.6667, 298}}},
        {7, {{10, 30, 96.6667, 298}, {116.6667, 30, 96.6667, 298}, {223.3333, 30, 96.6667, 298}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // Hides the rows of the previous case, so that a count left over from it can't pass for
        // the new one. On the first pass it runs on a page that has had no run.
        page.cleanupAndFinish();
        page.onExportStarted(c.files);
        // Both counts must be right before the loop uses one index for the rows and for the
        // expected frames.
        ASSERT_EQ(page.shownRowCount(), c.frames.size());
        ASSERT_EQ(shownRows().size(), c.frames.size());
        for (int i = 0; i < c.frames.size(); ++i) {
            const QRectF frame = page.rows[i]->frame;
            // Thirds of the width have no exact binary value and the table rounds them to four
            // decimals, hence the tolerance.
            EXPECT_NEAR(frame.x(), c.frames[i].x(), 1e-3);
            EXPECT_NEAR(frame.y(), c.frames[i].y(), 1e-3);
            EXPECT_NEAR(frame.width(), c.frames[i].width(), 1e-3);
            EXPECT_NEAR(frame.height(), c.frames[i].height(), 1e-3);
        }
    }
    // The heights add up to 400: title 30, rows 298 down to y 328, bar 24 down to 352, a gap of 8,
    // button 32 down to 392, and 8 left over. All but the rows makes the 102 taken off above. The
    // button is centred: (330 - 100) / 2 = 115.
    EXPECT_EQ(page.titleLabel->frame, QRectF(0, 0, 330, 30));
    EXPECT_EQ(page.progressBar->frame, QRectF(0, 328, 330, 24));
    EXPECT_EQ(page.cancelButton->frame, QRectF(115, 360, 100, 32));
}

// Sets the row's frame directly, so the layout inside a row is tested without a run and without
// the page's own layout.
TEST_F(ProgressPage, RowPlacesAFourByThreeThumbnailWithTheSpinnerAndTwoTextLines) {
    ExportProgressItemWidget* row = page.rows[0];
    struct Case {
        QSizeF size;
        QRectF thumbnail;
    };
    // The 62 taken off the height is 8 above the thumbnail, 4 below it, two text lines of 23 and 4
    // at the bottom. In the first case 138 * 4 / 3 = 184 wide, centred at (310 - 184) / 2 = 63. In
    // the last, 40 - 62 is negative, so the size is held at 0 and x is the middle of the row, 50.
    const Case cases[] = {
        // Height limits: 200 - 62 = 138 high, 184 wide.
        {{310, 200}, {63, 8, 184, 138}},
        // Width limits: 96 wide, 72 high.
        {{96, 298}, {0, 8, 96, 72}},
        // No room for a thumbnail.
        {{100, 40}, {50, 8, 0, 0}},
    };
    for (const Case& c : cases) {
        row->setFrame(QRectF(QPointF(0, 0), c.size));
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(row->thumbnailView->frame, c.thumbnail);
        // The spinner keeps its 80 x 80 size and follows the thumbnail's centre, even for an empty
        // thumbnail: centre (50, 8) puts it at (10, -32).
        EXPECT_EQ(row->activityIndicator->frame, QRectF(c.thumbnail.center() - QPointF(40, 40), QSizeF(80, 80)));
        EXPECT_EQ(row->fileNameLabel->frame, QRectF(0, 8 + c.thumbnail.height() + 4, c.size.width(), 23));
        EXPECT_EQ(row->stepLabel->frame, QRectF(0, 8 + c.thumbnail.height() + 27, c.size.width(), 23));
    }
}

// The file path decides what an update means: the same path changes only the step text, a
// different one replaces the name and thumbnail and restarts the fade.
TEST_F(ProgressPage, StepsOfTheSameFileOnlyChangeTheStepText) {
    page.onExportStarted(2);
    const QPixmap thumb = pixmap(40, 30, Qt::red);
    page.updateSlotProgress(1, QStringLiteral("/photos/a.tif"), QStringLiteral("Preparing..."), thumb);
    ExportProgressItemWidget* row = page.rows[1];
    EXPECT_TRUE(row->isBusy());
    EXPECT_EQ(row->currentFilePath(), QStringLiteral("/photos/a.tif"));
    EXPECT_EQ(row->fileNameLabel->text(), QStringLiteral("a.tif"));
    EXPECT_EQ(row->stepLabel->text(), QStringLiteral("Preparing..."));
    EXPECT_EQ(row->fadeAnimation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(row->fadeAnimation->duration(), 250);
    EXPECT_EQ(row->fadeAnimation->endValue().toDouble(), 1.0);

    // Halfway through the fade, the next step of the same file leaves the fade and the thumbnail alone.
    row->fadeAnimation->setCurrentTime(125);
    // A value strictly between the ends tells an untouched fade from a restarted one (0) and from
    // a finished one (1).
    const double halfway = row->opacityEffect->opacity();
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 1.0);
    row->thumbnailView->setPixmap(pixmap(40, 30, Qt::green)); // marks the pixmap: a restart would replace it
    page.updateSlotProgress(1, QStringLiteral("/photos/a.tif"), QStringLiteral("Saving..."), thumb);
    EXPECT_EQ(row->stepLabel->text(), QStringLiteral("Saving..."));
    // The animation advances only when events are processed, and the test doesn't do that here, so
    // the time can be compared exactly.
    EXPECT_EQ(row->fadeAnimation->currentTime(), 125);
    EXPECT_EQ(row->opacityEffect->opacity(), halfway);
    EXPECT_EQ(row->thumbnailView->pixmap().toImage().pixel(0, 0), QColor(Qt::green).rgb());

    // Another file in the same row starts over from transparent.
    page.updateSlotProgress(1, QStringLiteral("/photos/b.tif"), QStringLiteral("Preparing..."), thumb);
    EXPECT_EQ(row->fileNameLabel->text(), QStringLiteral("b.tif"));
    EXPECT_EQ(row->fadeAnimation->currentTime(), 0);
    EXPECT_EQ(row->opacityEffect->opacity(), 0.0);
    // Moves to the full duration of 250 ms, so the end value is reached without waiting.
    row->fadeAnimation->setCurrentTime(250);
    EXPECT_EQ(row->opacityEffect->opacity(), 1.0);
}

// One row goes through three states: a job with a null pixmap, a job with a thumbnail, and no job.
// The spinner and the thumbnail replace each other, so each update has to switch both.
TEST_F(ProgressPage, AJobWithoutAThumbnailShowsTheSpinner) {
    page.onExportStarted(1);
    page.updateSlotProgress(0, QStringLiteral("/photos/raw.nef"), QStringLiteral("Preparing..."), QPixmap());
    ExportProgressItemWidget* row = page.rows[0];
    EXPECT_TRUE(row->activityIndicator->isAnimating());
    // isHidden() reads the widget's own flag, so the check works without a window on screen;
    // isVisible() would also need every parent to be shown.
    EXPECT_FALSE(row->activityIndicator->backingWidget->isHidden());
    EXPECT_TRUE(row->thumbnailView->backingWidget->isHidden());

    page.updateSlotProgress(0, QStringLiteral("/photos/b.tif"), QStringLiteral("Preparing..."), pixmap(8, 6, Qt::blue));
    EXPECT_FALSE(row->activityIndicator->isAnimating());
    EXPECT_FALSE(row->thumbnailView->backingWidget->isHidden());

    // The second argument is the number of jobs left, running and pending together; 0 means this
    // was the last one.
    page.onSlotFinished(0, 0);
    EXPECT_FALSE(row->isBusy());
    EXPECT_TRUE(row->currentFilePath().isEmpty());
    EXPECT_TRUE(row->thumbnailView->pixmap().isNull());
    EXPECT_TRUE(row->fileNameLabel->text().isEmpty());
    EXPECT_TRUE(row->stepLabel->text().isEmpty());
}

TEST_F(ProgressPage, SlotNumbersOutsideTheThreeRowsAreIgnored) {
    page.onExportStarted(3);
    // The valid slots are 0 to 2. The values are the nearest one on each side and one far beyond,
    // and both slots of the page have to reject them before indexing the rows.
    for (int slot : {-1, 3, 17}) {
        page.updateSlotProgress(slot, QStringLiteral("/photos/a.tif"), QStringLiteral("Saving..."), QPixmap());
        page.onSlotFinished(slot, 0);
    }
    EXPECT_EQ(shownRows(), (QList<int>{0, 1, 2}));
    for (ExportProgressItemWidget* row : page.rows)
        EXPECT_FALSE(row->isBusy());
}

TEST_F(ProgressPage, WhenSlotZeroEndsFirstTheBusyRowsStayAndTakeTheWidth) {
    // Three rows busy, nothing pending: slot 0 ends. The rows of slots 1 and 2 still show their jobs and now share
    // the width; the emptied row 0 goes.
    page.onExportStarted(3);
    const QString paths[] = {QStringLiteral("/p/zero.tif"), QStringLiteral("/p/one.tif"), QStringLiteral("/p/two.tif")};
    for (int slot = 0; slot < 3; ++slot)
        page.updateSlotProgress(slot, paths[slot], QStringLiteral("Applying color..."), pixmap(8, 6, Qt::gray));

    // The 2 jobs left are the two that are still running, so nothing can refill row 0 and it is
    // hidden.
    page.onSlotFinished(0, 2);
    EXPECT_EQ(page.shownRowCount(), 2);
    EXPECT_EQ(shownRows(), (QList<int>{1, 2}));
    EXPECT_FALSE(page.rows[0]->isBusy());
    EXPECT_EQ(page.rows[1]->currentFilePath(), paths[1]);
    EXPECT_EQ(page.rows[2]->currentFilePath(), paths[2]);
    // A frame follows from a row's place among the shown rows, not from its slot number: row 1 is
    // now first at x 10, row 2 second at 10 + 150 + 10 = 170.
    EXPECT_EQ(page.rows[1]->frame, QRectF(10, 30, 150, 298));
    EXPECT_EQ(page.rows[2]->frame, QRectF(170, 30, 150, 298));

    page.onSlotFinished(2, 1);
    EXPECT_EQ(shownRows(), (QList<int>{1}));
    EXPECT_EQ(page.rows[1]->frame, QRectF(10, 30, 310, 298));
    EXPECT_EQ(page.rows[1]->currentFilePath(), paths[1]);

    // A late step for a hidden row shows it again beside the other, not in a stale frame over it.
    page.updateSlotProgress(2, paths[2], QStringLiteral("Saving..."), QPixmap());
    // The returning row takes its place by slot number, so the layout is again the one of two
    // shown rows.
    EXPECT_EQ(shownRows(), (QList<int>{1, 2}));
    EXPECT_EQ(page.shownRowCount(), 2);
    EXPECT_EQ(page.rows[2]->frame, QRectF(170, 30, 150, 298));
}

// The counterpart of the test above: with more jobs left than busy rows, the freed row will be
// needed again, and hiding it would make the layout jump twice.
TEST_F(ProgressPage, AFreedSlotStaysShownWhileJobsArePending) {
    page.onExportStarted(5);
    for (int slot = 0; slot < 3; ++slot)
        page.updateSlotProgress(slot, QStringLiteral("/p/%1.tif").arg(slot), QStringLiteral("Saving..."), QPixmap());
    // Slot 1 ends with 2 running and 2 pending: its row waits, empty, for the next job.
    page.onSlotFinished(1, 4);
    EXPECT_EQ(shownRows(), (QList<int>{0, 1, 2}));
    EXPECT_FALSE(page.rows[1]->isBusy());
    page.updateSlotProgress(1, QStringLiteral("/p/3.tif"), QStringLiteral("Preparing..."), QPixmap());
    EXPECT_EQ(page.rows[1]->fileNameLabel->text(), QStringLiteral("3.tif"));
}

// All five runs use the same page, so each one also proves that onExportStarted() resets the
// title, the button and the bar left by the run before.
TEST_F(ProgressPage, TextsOfARunAndItsSummary) {
    struct Case {
        bool cancel;
        int succeeded;
        int failed;
        const char* title;
        const char* summary;
    };
    // The two texts are chosen independently: the title depends on whether Cancel was clicked, the
    // summary on whether any file failed. A cancelled run with no failure therefore still gets the
    // short form, even for 0 files.
    const Case cases[] = {
        {false, 5, 0, "Export Complete", "5 file(s) succeeded"},
        {false, 3, 2, "Export Complete", "3 succeeded, 2 failed"},
        {true, 1, 0, "Export Cancelled", "1 file(s) succeeded"},
        {true, 1, 1, "Export Cancelled", "1 succeeded, 1 failed"},
        {true, 0, 0, "Export Cancelled", "0 file(s) succeeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        // A new spy for each case, so that the count of 1 below belongs to this run alone.
        QSignalSpy cancelRequests(&page, &ExportProgressWidget::cancelRequested);
        page.onExportStarted(5);
        EXPECT_EQ(page.titleLabel->text(), QStringLiteral("Export"));
        EXPECT_EQ(page.cancelButton->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(page.cancelButton->isEnabled());
        EXPECT_EQ(page.progressBar->maximum(), 5);
        EXPECT_EQ(page.progressBar->text(), QStringLiteral("0 / 5 | Total Progress: 0%"));
        page.setOverallProgress(2, 5);
        EXPECT_EQ(page.progressBar->value(), 2);
        // 2 of 5 files is 2 * 100 / 5 = 40%.
        EXPECT_EQ(page.progressBar->text(), QStringLiteral("2 / 5 | Total Progress: 40%"));
        if (c.cancel) {
            // A known frame puts the click at (50, 16) in the middle of the button. The mouse
            // event goes to the backing widget, the QWidget behind the button.
            page.cancelButton->setFrame(QRectF(0, 0, 100, 32));
            QTest::mouseClick(page.cancelButton->backingWidget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 16));
            EXPECT_EQ(cancelRequests.count(), 1);
            EXPECT_EQ(page.cancelButton->text(), QStringLiteral("Cancelling..."));
            EXPECT_FALSE(page.cancelButton->isEnabled());
        }
        page.onExportFinished(c.succeeded, c.failed);
        EXPECT_EQ(page.titleLabel->text(), QString::fromLatin1(c.title));
        EXPECT_EQ(page.progressBar->text(), QString::fromLatin1(c.summary));
        // onExportFinished() replaces the bar's text but not its value, which comes from
        // setOverallProgress().
        EXPECT_EQ(page.progressBar->value(), 2) << "the bar keeps its value";
        EXPECT_FALSE(page.cancelButton->isEnabled());
        // Closes the page before the next case, and fails if the end of the run did not start the
        // timer.
        fire(page.closeTimer);
    }
}

TEST_F(ProgressPage, FinishedComesTwoSecondsAfterTheEndWithEveryRowHiddenAndEmpty) {
    QSignalSpy finished(&page, &ExportProgressWidget::finished);
    page.onExportStarted(3);
    for (int slot = 0; slot < 3; ++slot)
        page.updateSlotProgress(slot, QStringLiteral("/p/%1.tif").arg(slot), QStringLiteral("Saving..."), QPixmap());
    page.onExportFinished(3, 0);

    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(page.closeTimer.isActive());
    EXPECT_TRUE(page.closeTimer.isSingleShot());
    EXPECT_EQ(page.closeTimer.interval(), 2000);
    // A loose bound: up to half a second may pass between the start of the timer and this line on
    // a busy machine.
    EXPECT_GT(page.closeTimer.remainingTime(), 1500);
    // Gives a queued or zero-delay signal the chance to arrive, which would show a close that came
    // too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0) << "nothing before the two seconds are up";

    fire(page.closeTimer);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(page.shownRowCount(), 0);
    for (ExportProgressItemWidget* row : page.rows) {
        EXPECT_FALSE(row->isShown());
        EXPECT_FALSE(row->isBusy());
        EXPECT_TRUE(row->fileNameLabel->text().isEmpty());
    }
}

// The close timer of the first run is still active when the second starts. Left running, it would
// hide the new run's rows in the middle of the export and emit finished() for it.
TEST_F(ProgressPage, ANewRunStopsTheCloseOfThePreviousOne) {
    QSignalSpy finished(&page, &ExportProgressWidget::finished);
    page.onExportStarted(1);
    page.onExportFinished(1, 0);
    page.onExportStarted(2);
    EXPECT_FALSE(page.closeTimer.isActive());
    EXPECT_EQ(page.shownRowCount(), 2);
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(ProgressPage, ARealRunOfFourFilesThroughTheQueue) {
    // Wired as the main window wires the panel, the queue and the page.
    FakeStrip strip;
    // Four files are one more than the page has rows, so a slot has to be used twice.
    FakeSplitView splitView;
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << writeImage(folder.path(), QStringLiteral("image%1.png").arg(i), i);
    strip.addPaths(paths);
    ExportSettingsWidget panel;
    panel.setThumbsListRef(&strip);
    panel.setSplitViewRef(&splitView);
    panel.setEnable(true, true);
    settings()->exportFormat = QStringLiteral("PNG");
    ExportManager* queue = panel.exportManager();
    // The start comes from the panel; steps, slot ends, totals and the end come from the queue.
    // Cancel is the one connection that leads back from the page to the queue.
    QObject::connect(&panel, &ExportSettingsWidget::exportStarted, &page, &ExportProgressWidget::onExportStarted);
    QObject::connect(queue, &ExportManager::updateSlot, &page, &ExportProgressWidget::updateSlotProgress);
    QObject::connect(queue, &ExportManager::slotFinished, &page, &ExportProgressWidget::onSlotFinished);
    QObject::connect(queue, &ExportManager::progressUpdated, &page, &ExportProgressWidget::setOverallProgress);
    QObject::connect(queue, &ExportManager::exportFinished, &page, &ExportProgressWidget::onExportFinished);
    QObject::connect(&page, &ExportProgressWidget::cancelRequested, queue, &ExportManager::cancelExport);

    int mostRowsShown = 0;
    // Connected after updateSlotProgress(), and slots of a signal run in the order of connection,
    // so the row of this step is already shown when the rows are counted.
    QObject::connect(queue, &ExportManager::updateSlot, &page,
                     [&] { mostRowsShown = std::max(mostRowsShown, page.shownRowCount()); });
    // Both spies exist before the click, so no signal is missed. This one is also connected after
    // the page's own slot, so the page has already handled the end when wait() returns.
    QSignalSpy ended(queue, &ExportManager::exportFinished);
    QSignalSpy finished(&page, &ExportProgressWidget::finished);
    panel.exportAllButton->setFrame(QRectF(0, 0, 100, 32));
    QTest::mouseClick(panel.exportAllButton->backingWidget, Qt::LeftButton, Qt::NoModifier, QPoint(50, 16));
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_EQ(ended.first().at(0).toInt(), 4);
    EXPECT_EQ(ended.first().at(1).toInt(), 0);
    EXPECT_EQ(mostRowsShown, 3);
    EXPECT_EQ(page.titleLabel->text(), QStringLiteral("Export Complete"));
    EXPECT_EQ(page.progressBar->text(), QStringLiteral("4 file(s) succeeded"));
    EXPECT_EQ(page.progressBar->value(), 4);
    // The page is still open here because its two seconds have only begun; firing the timer saves
    // the test that wait.
    EXPECT_EQ(finished.count(), 0);
    fire(page.closeTimer);
    EXPECT_EQ(finished.count(), 1);
    // The sources image0.png to image3.png have no underscore, so the pattern counts only the
    // exported files.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("image*_*.png")}, QDir::Files).size(), 4);
}

} // namespace

// The name label puts the arrow U+21B5 in place of the line break, which would otherwise need a
// second line. The stored path keeps the real break, since it has to go on naming the file.
TEST_F(ProgressPage, ANameWithALineBreakIsShownOnOneLine) {
    page.onExportStarted(1);
    page.updateSlotProgress(0, QStringLiteral("/photos/first\nsecond.tif"), QStringLiteral("Preparing..."), QPixmap());
    EXPECT_EQ(page.rows[0]->fileNameLabel->text(), QString::fromUtf8("first\u21B5second.tif"));
    EXPECT_EQ(page.rows[0]->currentFilePath(), QStringLiteral("/photos/first\nsecond.tif")) << "the path stays";
}
