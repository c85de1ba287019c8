#pragma once

#include "KXView.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTimer>

class ExportProgressItemWidget;
class KXButton;
class KXLabel;
class KXProgressBar;

// The page the settings column shows while an export runs: a title, one row for each progress slot in use (at most
// three), the overall progress with its count, and Cancel. Driven by the export queue's signals and the panel's
// start signal; announces `finished` 2 s after the run has ended, when the page may be closed.
class ExportProgressWidget : public KXView {
    Q_OBJECT

public:
    static constexpr int rowCount = 3;
    static constexpr int closeDelayMs = 2000;

    explicit ExportProgressWidget(KXView* parent = nullptr);

    void layoutSubviews() override;

    int shownRowCount() const { return visibleCount; }

    KXLabel* titleLabel = nullptr;
    KXProgressBar* progressBar = nullptr;
    KXButton* cancelButton = nullptr;
    QList<ExportProgressItemWidget*> rows;
    // Runs cleanupAndFinish once, closeDelayMs after the end of a run.
    QTimer closeTimer;

signals:
    void cancelRequested();
    void finished();

public slots:
    void onExportStarted(int totalFiles);
    void updateSlotProgress(int slotId, const QString& filePath, const QString& stepMessage, const QPixmap& thumbnail);
    void onSlotFinished(int slotId, int remainingJobs);
    void setOverallProgress(int value, int total);
    void onExportFinished(int successCount, int failedCount);
    void cleanupAndFinish();

private:
    // Shows `count` rows: those with a job first, then empty ones, lowest slot first, and lays them out at once.
    // Slots are freed in any order, so the rows that stay must be the busy ones, not the first ones.
    void updateVisibleSlots(int count);
    void onCancelClicked();

    int visibleCount = 0;
};
