// The main window as the switchboard of its areas: the references it hands from one area to another, the
// connections between them and the export queue, and the report of failed exports.
#include "MainWindow.h"

#include "AppConfig.h"
#include "InfoDialog.h"
#include "MiscServices.h"
#include "RichTextDialog.h"

#include <QDebug>

void MainWindow::connectExportQueue() {}

void MainWindow::connectAreas() {}

void MainWindow::onExportJobFailed(const QString& filePath, const QString& error,
                                   ExportResult::C2paErrorType errorType) {
    // Logged as it arrives; the user sees the generic text, the detail goes only to the log.
    if (errorType != ExportResult::RateLimitExceeded)
        qWarning() << "[Export Failure] File:" << filePath << "| Details:" << error;
    pendingFailures.append({filePath, error, errorType});
    // A dialog keeps the event loop running while it is open, so another failure can arrive meanwhile: it waits
    // for the one on screen to close instead of opening a dialog on top of it.
    if (reportingFailures)
        return;
    reportingFailures = true;
    while (!pendingFailures.isEmpty()) {
        const ExportFailure failure = pendingFailures.takeFirst();
        presentExportFailure(failure);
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
    InfoDialog dialog;
    dialog.setInfo(texts.common.error, texts.exportProcess.failedToSave);
    dialog.present(this, texts.common.error);
}
