// The main window as the switchboard of its areas: the references it hands from one area to another, the
// connections between them and the export queue, and the report of failed exports.
#include "MainWindow.h"

#include "AppConfig.h"
#include "ExportManager.h"
#include "ExportProgressWidget.h"
#include "ExportSettingsWidget.h"
#include "FileFailureDialog.h"
#include "InfoDialog.h"
#include "KXPageView.h"
#include "MiscServices.h"
#include "PreviewSettingsWidget.h"
#include "RichTextDialog.h"
#include "SettingsArea.h"
#include "SplitView.h"
#include "ThumbnailsWidget.h"

#include <QDebug>
#include <QFileInfo>

#include <utility>

void MainWindow::connectExportQueue() {
    exportSettingsWidget->setThumbsListRef(thumbnailsWidget);
    exportSettingsWidget->setSplitViewRef(splitView);

    ExportManager* queue = exportSettingsWidget->exportManager();
    ExportProgressWidget* progress = settingsArea->exportProgressWidget;
    connect(queue, &ExportManager::updateSlot, progress, &ExportProgressWidget::updateSlotProgress);
    connect(queue, &ExportManager::slotFinished, progress, &ExportProgressWidget::onSlotFinished);
    connect(queue, &ExportManager::progressUpdated, progress, &ExportProgressWidget::setOverallProgress);
    connect(queue, &ExportManager::exportFinished, progress, &ExportProgressWidget::onExportFinished);
    connect(queue, &ExportManager::exportFailed, this, &MainWindow::onExportJobFailed);
    connect(queue, &ExportManager::signingUnavailable, this, &MainWindow::onSigningUnavailable);
    connect(progress, &ExportProgressWidget::cancelRequested, queue, &ExportManager::cancelExport);
}

void MainWindow::connectAreas() {
    splitView->setMainWindowRef(this);
    splitView->setCieGraphRef(cieGraphWidget);
    splitView->setPreviewSettingsRef(previewSettingsWidget);

    // The image on screen is exported only once it has loaded: a file that failed has nothing to export.
    connect(thumbnailsWidget, &ThumbnailsWidget::updateExportState, this, [this](bool enableSingle, bool enableAll) {
        stripExportState = {enableSingle, enableAll};
        exportSettingsWidget->setEnable(enableSingle && !splitView->currentImageFailed(), enableAll);
    });
    connect(splitView, &SplitView::currentImageFailedChanged, this, [this](bool failed) {
        exportSettingsWidget->setEnable(stripExportState.first && !failed, stripExportState.second);
    });
    connect(exportSettingsWidget, &ExportSettingsWidget::exportStarted, this, [this](int totalFiles) {
        exportRunning = true;
        reportedThisRun.clear();
        runFailures.clear();
        if (KXPageView* pages = settingsArea->pageView)
            pages->setCurrentIndex(1);
        if (ExportProgressWidget* progress = settingsArea->exportProgressWidget)
            progress->onExportStarted(totalFiles);
    });
    connect(settingsArea->exportProgressWidget, &ExportProgressWidget::finished, this, [this] {
        if (KXPageView* pages = settingsArea->pageView)
            pages->setCurrentIndex(0);
    });
    connect(thumbnailsWidget, &ThumbnailsWidget::loadImage, splitView, &SplitView::loadImage);
    connect(thumbnailsWidget, &ThumbnailsWidget::currentImageRemoved, this,
            [this] { splitView->loadImage(QString(), QPixmap()); });
    connect(exportSettingsWidget, &ExportSettingsWidget::embedC2paToggled, splitView, &SplitView::onEmbedC2paToggled);
    connect(exportSettingsWidget->exportManager(), &ExportManager::exportFinished, this, [this] {
        exportRunning = false;
        // The run's failed files, one report for each cause, now that every file of the run is known.
        const QList<ExportFailure> gathered = std::exchange(runFailures, {});
        for (const ExportFailure& failure : gathered)
            reportExportFailure(failure);
    });
}

QString MainWindow::ExportFailure::cause() const {
    return QString::number(int(errorType)) + QLatin1Char('|') + body;
}

void MainWindow::onExportJobFailed(const QString& filePath, const QString& error,
                                   ExportResult::C2paErrorType errorType) {
    // Logged as it arrives.
    if (errorType != ExportResult::RateLimitExceeded)
        qWarning() << "[Export Failure] File:" << filePath << "| Details:" << error;
    ExportFailure failure;
    failure.errorType = errorType;
    if (errorType != ExportResult::RateLimitExceeded) {
        // The general text, then why: the task's message already begins with it when it comes from the export.
        const QString general = AppConfig::shared()->strings.exportProcess.failedToSave;
        failure.body = error.isEmpty()             ? general
                       : error.startsWith(general) ? error
                                                   : general + QLatin1Char(' ') + error;
        failure.files.append(filePath);
    }
    if (exportRunning && errorType != ExportResult::RateLimitExceeded) {
        // Gathered while the run goes on: the report names every file that failed alike, once the run has ended.
        const QString cause = failure.cause();
        for (ExportFailure& gathered : runFailures) {
            if (gathered.cause() == cause) {
                if (!gathered.files.contains(filePath))
                    gathered.files.append(filePath);
                return;
            }
        }
        runFailures.append(failure);
        return;
    }
    reportExportFailure(failure);
}

void MainWindow::onSigningUnavailable(const QString& message, int jobCount) {
    Q_UNUSED(jobCount); // the queue has logged how many
    ExportFailure failure;
    failure.errorType = ExportResult::OtherError;
    failure.body = message;
    reportExportFailure(failure);
}

void MainWindow::reportExportFailure(const ExportFailure& failure) {
    // One report for each cause in a run: 250 photographs failing alike are one dialog, not 250 that stand
    // between the user and Cancel.
    const QString cause = failure.cause();
    if (reportedThisRun.contains(cause))
        return;
    reportedThisRun.insert(cause);
    pendingFailures.append(failure);
    // A dialog keeps the event loop running while it is open, so another failure can arrive meanwhile: it waits
    // for the one on screen to close instead of opening a dialog on top of it.
    if (reportingFailures)
        return;
    reportingFailures = true;
    while (!pendingFailures.isEmpty()) {
        const ExportFailure next = pendingFailures.takeFirst();
        presentExportFailure(next);
    }
    reportingFailures = false;
}

void MainWindow::presentExportFailure(const ExportFailure& failure) {
    const AppStrings& texts = AppConfig::shared()->strings;
    if (failure.errorType == ExportResult::RateLimitExceeded) {
        const QString linkStyle = QStringLiteral("style=\"text-decoration:underline; color:%1;\"").arg("#0066CC");
        const auto& errors = texts.dialog.contentCredentials.errors;
        const QString body = QStringLiteral("<p>%1</p><p>%2<a href=\"%3\" %4>%5</a>%6</p>")
                                 .arg(errors.rateLimitBodyPart1, errors.rateLimitBodyPart2,
                                      QLatin1String(MiscServices::linkKeyRequestSupport), linkStyle,
                                      errors.rateLimitLink, errors.rateLimitBodyPart3);
        RichTextDialog dialog;
        dialog.setInfo(texts.common.error, body);
        dialog.present(this, texts.common.error);
        return;
    }
    if (failure.files.isEmpty()) {
        InfoDialog dialog;
        dialog.setInfo(texts.common.error, failure.body);
        dialog.present(this, texts.common.error);
        return;
    }
    QList<FileFailureDialog::File> files;
    for (const QString& path : failure.files)
        files.append({QFileInfo(path).fileName(), QString()});
    const QString count = files.size() == 1 ? texts.exportProcess.failedFiles.one
                                            : texts.exportProcess.failedFiles.many.arg(files.size());
    FileFailureDialog dialog;
    dialog.setInfo(texts.common.error, failure.body + QStringLiteral("\n\n") + count, files);
    dialog.present(this, texts.common.error);
}
