#pragma once

#include "ContentArea.h"
#include "ExportResult.h"

#include <QList>
#include <QMainWindow>
#include <QMargins>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

class CIEGraphWidget;
class KeptFilesNotice;
class ExportSettingsWidget;
class KXSeparatorLine;
class KXView;
class LogoArea;
class QMenu;
class PreviewSettingsWidget;
class SettingsArea;
class SplitView;
class ThumbnailsWidget;

using SplitViewArea = ContentArea<SplitView>;
using ThumbnailsArea = ContentArea<ThumbnailsWidget>;
using CieGraphArea = ContentArea<CIEGraphWidget>;

// Gives a menu of the window its white look and a minimum width of 170 pixels.
void setMenuStyle(QMenu* menu);

// The application's one window: the split view with the thumbnail strip under it on the left; the logo, the CIE
// graph and the settings column on the right; the File and Help menus. It is the switchboard of the screens: it
// creates the areas, hands them references to one another, connects them and the export queue, and reports failed
// exports. The asset catalogue starts once the window has first been shown, when every receiver is connected.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static void installFont();

    // Places the areas and separators by the window metrics; runs after every resize.
    void layoutSubviews();

    bool eventFilter(QObject* watched, QEvent* event) override;

    KXView* rootView = nullptr;
    SplitViewArea* splitViewArea = nullptr;
    ThumbnailsArea* thumbnailsArea = nullptr;
    CieGraphArea* cieGraphArea = nullptr;
    SettingsArea* settingsArea = nullptr;
    LogoArea* logoArea = nullptr;
    KXSeparatorLine* columnSeparator = nullptr;
    KXSeparatorLine* stripSeparator = nullptr;
    KXSeparatorLine* cieSeparator = nullptr;
    SplitView* splitView = nullptr;
    ThumbnailsWidget* thumbnailsWidget = nullptr;
    CIEGraphWidget* cieGraphWidget = nullptr;
    ExportSettingsWidget* exportSettingsWidget = nullptr;
    PreviewSettingsWidget* previewSettingsWidget = nullptr;
    bool initialLoadStarted = false;

public slots:
    // Reports one failed export job: the general text, why, and the file. During a run the failures are gathered
    // and reported when it ends, one report for each cause naming every file that failed so; outside a run (and a
    // rate-limit refusal at once) a run shows each report once. Every failure is logged. While a report is on
    // screen, later ones wait their turn: they are shown one after another, never one dialog inside the other.
    void onExportJobFailed(const QString& filePath, const QString& error, ExportResult::C2paErrorType errorType);
    // Reports that the signed jobs of a run cannot be signed (none of them was started), with the queue's message.
    void onSigningUnavailable(const QString& message, int jobCount);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ExportFailure {
        ExportResult::C2paErrorType errorType = ExportResult::NoError;
        QString body;      // what the dialog says; empty for the rate-limit dialog, which has its own
        QStringList files; // the files that failed so, in the order they failed
        // The type and the text together: failures that share them are one report.
        QString cause() const;
    };

    void setupUi();
    void createMenu();
    // The references and connections made while the areas are built, and those made once the menus exist.
    void connectExportQueue();
    void connectAreas();
    void performInitialLoad();
    // The minimum size is the layout's, or the room the screen leaves the window when that is smaller, and the
    // window no larger than that room and wholly on the screen; frame is what the window manager adds around the
    // window (null before it is known).
    void fitToScreen(const QMargins& frame);
    void openSettings();
    void showAbout();
    void presentExportFailure(const ExportFailure& failure);
    // Shows the failure unless this run has shown the same report already.
    void reportExportFailure(const ExportFailure& failure);

    QList<ExportFailure> pendingFailures;
    // The failed files of the running export, by cause; reported when the run ends.
    QList<ExportFailure> runFailures;
    bool reportingFailures = false;
    // The reports shown (or waiting to be) in the current run, by type and text; emptied when a run starts.
    QSet<QString> reportedThisRun;
    // What the strip last said may be exported: the image on screen, all of them.
    std::pair<bool, bool> stripExportState{false, false};
    // From the start of an export run to its end: Clean up then leaves the run's working files alone.
    bool exportRunning = false;
    // What the start kept aside, told before the catalogue starts.
    KeptFilesNotice* keptFilesNotice = nullptr;
};
