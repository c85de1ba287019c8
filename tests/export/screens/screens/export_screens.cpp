// Shows the export panel and, beside it, the progress page of a running export with three rows, as the main window's
// settings column shows them; then presents the export settings dialog, the content-credential dialog and the
// information dialog over that window. Grabs the screen into <prefix>_panel.png, <prefix>_progress.png,
// <prefix>_export_settings.png, <prefix>_credentials.png and <prefix>_c2pa_info.png and checks each on the screen.
#include "AppConfig.h"
#include "C2paInfoDialog.h"
#include "ContentCredentialsDialog.h"
#include "ExportProgressWidget.h"
#include "ExportSettingsDialog.h"
#include "ExportSettingsWidget.h"
#include "Global.h"
#include "ProfileService.h"
#include "ScreenCheck.h"
#include "SettingsService.h"
#include "TestEnvironment.h"
#include "ThumbnailModel.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// A thumbnail of the size the strip makes: a landscape of sky and field.
QPixmap thumbnail(QColor sky, QColor ground) {
    QPixmap pixmap(160, 120);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 120);
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(0.55, sky);
    gradient.setColorAt(0.56, ground);
    gradient.setColorAt(1, ground.darker(140));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setBrush(QColor(255, 230, 120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(118, 30), 12, 12);
    return pixmap;
}

QImage grabScreen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

bool report(const char* what, bool ok) {
    std::printf("%s: %s\n", what, ok ? "shown" : "MISSING");
    return ok;
}

// Grabs the window and the dialog over it once the dialog has had time to appear, then closes it.
bool grabWhileOpen(KXDialogBaseView& dialog, QWidget* parent, const QString& title, const QString& file) {
    bool shown = false;
    QTimer::singleShot(800, [&] {
        const QImage shot = grabScreen().copy(parent->frameGeometry());
        shot.save(file);
        shown = screenHas(shot, qRgb(0xf5, 0xf5, 0xf5)) && screenHas(shot, qRgb(0xD7, 0x17, 0x2F));
        dialog.reject();
    });
    dialog.present(parent, title);
    return report(qPrintable(file), shown);
}

// The strip's two things the panel uses.
class Strip : public QObject {
public:
    ThumbnailModel* thumbnailModel = new ThumbnailModel(this);
    void updateImageExportState() {}
};

} // namespace

int main(int argc, char** argv) {
    TestEnvironment::prepare(); // a private data folder: the services must not touch the user's
    qputenv("QT_FONT_DPI", "72");
    QApplication app(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("export_screens");
    loadRoboto();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/translations_English.qm")))
        QCoreApplication::installTranslator(&english);
    Global::shared()->initialize();
    const AppConfig* config = AppConfig::shared();

    QTemporaryDir exportFolder;
    SettingsService* settings = Global::shared()->settingsService;
    settings->exportFolder = exportFolder.path();
    settings->exportFormat = QStringLiteral("PNG");
    settings->contentCredentials = {true, QStringLiteral("Ana Ruiz Photography"),
                                    QStringLiteral("https://ana-ruiz.example"), false};
    settings->save();

    QMainWindow window;
    window.setWindowTitle(config->strings.mainWindow.title);
    auto* central = new QWidget;
    central->setStyleSheet(QStringLiteral("background: white;"));
    window.setCentralWidget(central);
    window.resize(800, 520);
    window.move(60, 40);

    Strip strip;
    auto* panel = new ExportSettingsWidget;
    panel->setStyle(&config->style);
    panel->addToQWidget(central);
    panel->setThumbsListRef(&strip);
    panel->setFrame(QRectF(20, 20, 350, 220));
    panel->setEnable(true, true);

    auto* page = new ExportProgressWidget;
    page->setStyle(&config->style);
    page->addToQWidget(central);
    page->setFrame(QRectF(420, 20, 350, 470));
    page->onExportStarted(5);
    page->updateSlotProgress(0, QStringLiteral("/photos/Harbour at dawn.tif"), config->strings.exportProcess.saving,
                             thumbnail(QColor(90, 140, 200), QColor(40, 80, 110)));
    page->updateSlotProgress(1, QStringLiteral("/photos/Wheat field, late summer.jpg"),
                             config->strings.exportProcess.applyingColor,
                             thumbnail(QColor(120, 170, 220), QColor(200, 160, 60)));
    page->updateSlotProgress(2, QStringLiteral("/photos/DSC_0412.nef"), config->strings.exportProcess.preparing,
                             QPixmap());
    page->setOverallProgress(1, 5);

    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("the window was not shown\n");
        return 1;
    }
    QTest::qWait(700); // the rows' fade-in and a few turns of the spinner

    const QImage screen = grabScreen();
    const QPoint origin = central->mapToGlobal(QPoint(0, 0));
    const QImage panelShot = screen.copy(QRect(origin + QPoint(10, 10), QSize(370, 240)));
    const QImage pageShot = screen.copy(QRect(origin + QPoint(410, 10), QSize(370, 490)));
    panelShot.save(prefix + QStringLiteral("_panel.png"));
    pageShot.save(prefix + QStringLiteral("_progress.png"));
    bool ok =
        report("panel", screenHas(panelShot, qRgb(0xD7, 0x17, 0x2F)) && screenHas(panelShot, qRgb(0xEE, 0xEE, 0xEE)));
    // The rows' thumbnail border, a thumbnail's sky and the bar's accent fill.
    ok = report("progress page", screenHas(pageShot, qRgb(0xCC, 0xCC, 0xCC)) &&
                                     screenHas(pageShot, qRgb(0xD7, 0x17, 0x2F)) && page->shownRowCount() == 3) &&
         ok;

    // Fixed export choices, so that the dialog shows a profile and the default intent's suffix.
    settings->usePreviewColorSpaceForExport = false;
    settings->exportColorSpace = Global::shared()->profileService->getProfileByName(QStringLiteral("Display P3"));
    settings->usePreviewIntentForExport = false;
    settings->exportIntent = RenderingIntent::Perceptual;
    {
        ExportSettingsDialog dialog;
        ok = grabWhileOpen(dialog, &window, config->strings.dialog.exportSettings.title,
                           prefix + QStringLiteral("_export_settings.png")) &&
             ok;
    }
    {
        ContentCredentialsDialog dialog;
        ok = grabWhileOpen(dialog, &window, config->strings.dialog.contentCredentials.title,
                           prefix + QStringLiteral("_credentials.png")) &&
             ok;
    }
    {
        C2paInfoDialog dialog;
        ok = grabWhileOpen(dialog, &window, config->strings.dialog.contentCredentials.title,
                           prefix + QStringLiteral("_c2pa_info.png")) &&
             ok;
    }
    return ok ? 0 : 1;
}
