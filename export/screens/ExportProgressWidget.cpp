/*
 * Shows a running export as a line of job rows above a total progress bar and a Cancel button.
 * onExportStarted prepares the page, updateSlotProgress and onSlotFinished fill and empty the row
 * whose index is the slot id, and onExportFinished shows the summary and starts a timer whose end
 * clears the rows and emits finished. How many rows show depends on the jobs left, and the shown
 * ones share the width.
 */
#include "ExportProgressWidget.h"

#include "AppConfig.h"
#include "ExportProgressItemWidget.h"
#include "KXButton.h"
#include "KXLabel.h"
#include "KXProgressBar.h"

#include <algorithm>

ExportProgressWidget::ExportProgressWidget(KXView* parent)
    : KXView(parent) {
    const AppStrings& texts = AppConfig::shared()->strings;

    titleLabel = new KXLabel(texts.exportProcess.title, this);
    QFont titleFont = titleLabel->backingWidget->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    titleLabel->setAlignment(KX::Center);

    for (int i = 0; i < rowCount; ++i)
        rows.append(new ExportProgressItemWidget(this));

    progressBar = new KXProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    progressBar->setFormat(texts.formats.totalProgress);

    cancelButton = new KXButton(texts.common.cancel, KXButton::Secondary, this);
    connect(cancelButton, &KXButton::clicked, this, &ExportProgressWidget::onCancelClicked);

    closeTimer.setSingleShot(true);
    closeTimer.setInterval(closeDelayMs);
    closeTimer.setTimerType(Qt::CoarseTimer);
    connect(&closeTimer, &QTimer::timeout, this, &ExportProgressWidget::cleanupAndFinish);
}

void ExportProgressWidget::onCancelClicked() {
    emit cancelRequested();
    // This text also records that the user cancelled: onExportFinished compares the button's text
    // with it to choose the title, and onExportStarted puts the normal text back.
    cancelButton->setText(AppConfig::shared()->strings.exportProcess.cancelling);
    cancelButton->setEnabled(false);
}

void ExportProgressWidget::onExportStarted(int totalFiles) {
    const AppStrings& texts = AppConfig::shared()->strings;
    // A close still pending from an earlier run must not empty the rows of this one.
    closeTimer.stop();
    cancelButton->setEnabled(true);
    cancelButton->setText(texts.common.cancel);
    progressBar->setRange(0, totalFiles);
    progressBar->setValue(0);
    progressBar->setFormat(texts.formats.progressOfTotal.arg(0).arg(totalFiles));
    titleLabel->setText(texts.exportProcess.title);
    updateVisibleSlots(std::clamp(totalFiles, 0, rowCount));
    // Needed even after updateVisibleSlots, which empties only rows it hides and returns early
    // when the same rows stay shown.
    for (ExportProgressItemWidget* row : rows) {
        if (row->isShown())
            row->resetToEmptyState();
    }
}

// Picks which rows to show: the first pass takes busy rows, the second fills up with idle ones.
// With a count of 1 and only row 1 busy, row 1 stays and row 0 goes. If more rows are busy than
// count allows, those with the higher indexes are hidden and emptied.
void ExportProgressWidget::updateVisibleSlots(int count) {
    QList<int> chosen;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < rows.size() && chosen.size() < count; ++i) {
            if (rows[i]->isBusy() == (pass == 0))
                chosen.append(i);
        }
    }
    // The count alone is not enough, because the same number of rows can be a different choice,
    // such as row 1 instead of row 0.
    bool unchanged = count == visibleCount;
    for (int i = 0; i < rows.size(); ++i)
        unchanged = unchanged && rows[i]->isShown() == chosen.contains(i);
    if (unchanged)
        return;

    visibleCount = count;
    for (int i = 0; i < rows.size(); ++i) {
        const bool show = chosen.contains(i);
        rows[i]->setVisible(show);
        if (!show)
            rows[i]->resetToEmptyState();
    }
    layoutSubviews();
}

void ExportProgressWidget::updateSlotProgress(int slotId, const QString& filePath, const QString& stepMessage,
                                              const QPixmap& thumbnail) {
    if (slotId < 0 || slotId >= rows.size())
        return;
    ExportProgressItemWidget* row = rows[slotId];
    // A further step of the same job changes only the text; setDetails would restart the fade. The
    // thumbnail is therefore used only when a row takes a job.
    if (row->isBusy() && row->currentFilePath() == filePath) {
        row->updateStep(stepMessage);
        return;
    }
    // Read before setDetails, which shows the row itself.
    const bool wasShown = row->isShown();
    row->setDetails(filePath, thumbnail);
    row->updateStep(stepMessage);
    if (!wasShown) {
        // The row joins the shown ones and takes its share of the width rather than an old frame.
        visibleCount = int(std::count_if(rows.cbegin(), rows.cend(), [](auto* r) { return r->isShown(); }));
        layoutSubviews();
    }
}

void ExportProgressWidget::onSlotFinished(int slotId, int remainingJobs) {
    if (slotId < 0 || slotId >= rows.size())
        return;
    // Emptied first, so the row counts as idle when the rows to keep are chosen. With one job left
    // and row 1 still busy, a finished row 0 is hidden and row 1 takes the full width.
    rows[slotId]->resetToEmptyState();
    updateVisibleSlots(std::clamp(remainingJobs, 0, rowCount));
}

// Expects the range set by onExportStarted; total goes only into the text.
void ExportProgressWidget::setOverallProgress(int value, int total) {
    progressBar->setValue(value);
    progressBar->setFormat(AppConfig::shared()->strings.formats.progressOfTotal.arg(value).arg(total));
}

void ExportProgressWidget::onExportFinished(int successCount, int failedCount) {
    const AppStrings& texts = AppConfig::shared()->strings;
    const bool cancelled = cancelButton->text() == texts.exportProcess.cancelling;
    titleLabel->setText(cancelled ? texts.exportProcess.cancelled : texts.exportProcess.complete);
    cancelButton->setEnabled(false);
    progressBar->setFormat(failedCount > 0 ? texts.formats.summaryFailed.arg(successCount).arg(failedCount)
                                           : texts.formats.summarySucceeded.arg(successCount));
    // Rows and summary stay readable until the timer fires. A new run started before that stops
    // the timer, and finished is then not emitted for the earlier one.
    closeTimer.start();
}

void ExportProgressWidget::cleanupAndFinish() {
    // A count of zero hides and empties every row, including any still busy, before listeners hear
    // of the end.
    updateVisibleSlots(0);
    emit finished();
}

void ExportProgressWidget::layoutSubviews() {
    KXView::layoutSubviews();
    const double W = width();
    const double H = height();
    titleLabel->setFrame(QRectF(0, 0, W, 30));
    cancelButton->setFrame(QRectF((W - 100) * 0.5, H - 40, 100, 32));
    progressBar->setFrame(QRectF(0, H - 72, W, 24));

    QList<ExportProgressItemWidget*> shown;
    for (ExportProgressItemWidget* row : rows) {
        if (row->isShown())
            shown.append(row);
    }
    const int n = int(shown.size());
    if (n < 1)
        return;
    const double gaps = 10.0 * (n - 1);
    // Margins of 10 at both sides and gaps of 10 between rows: three rows in a width of 640 get
    // 200 each, at 10, 220 and 430.
    const double w = (W - 20 - gaps) / n;
    double x = 10;
    for (ExportProgressItemWidget* row : shown) {
        // The height leaves 30 for the title and 72 at the bottom, so a row ends just where the
        // progress bar begins.
        row->setFrame(QRectF(x, 30, w, H - 102));
        x += w + 10;
    }
}
