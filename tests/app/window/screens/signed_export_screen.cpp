// A signed Export all in an installation that has no signing service, in a real window: 24 images in the strip,
// content credentials on, Export all. The screen is grabbed while the report is open (<OUT>/signed_export_report.png)
// and once the run has ended (<OUT>/signed_export_ended.png). Checked on the way: one report for the whole run,
// saying why in the interface language, nothing converted or written, the run counted as failed and not as done.
//
//   signed_export_screen OUT        (LC_ALL=fr_FR.UTF-8 shows it in French)
#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "ContentCredentialsSettings.h"
#include "ExportManager.h"
#include "ExportProgressWidget.h"
#include "ExportSettingsWidget.h"
#include "Global.h"
#include "KXButton.h"
#include "KXProgressBar.h"
#include "MainWindow.h"
#include "SettingsArea.h"
#include "SettingsService.h"
#include "StartUp.h"
#include "TestEnvironment.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
    failures += ok ? 0 : 1;
}

void screenshot(const QString& path, const QWidget* window) {
    QCoreApplication::processEvents();
    QTest::qWait(150);
    QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window->frameGeometry()).save(path);
    std::printf("screenshot %s\n", qPrintable(path));
}

QStringList makeImages(const QString& folder, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(480, 320, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 320);
        sky.setColorAt(0, QColor::fromHsv((i * 15) % 360, 90, 250));
        sky.setColorAt(0.6, QColor::fromHsv((i * 15 + 40) % 360, 160, 200));
        sky.setColorAt(0.61, QColor(70, 110 + i * 3, 50));
        sky.setColorAt(1, QColor(30, 60, 20));
        painter.fillRect(image.rect(), sky);
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.png").arg(1000 + i));
        image.save(path);
        paths.append(path);
    }
    return paths;
}

bool thumbnailsSettled(const ThumbnailsWidget* strip, int expected) {
    const ThumbnailModel* model = strip->thumbnailModel;
    if (model->rowCount(QModelIndex()) != expected)
        return false;
    for (int r = 0; r < expected; ++r)
        if (model->data(model->index(r, 0), ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>().status ==
            int(ThumbnailStatus::Loading))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TestEnvironment::prepare(); // a private data tree, without an installation.ini: no signing service
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "72");
    QApplication qtApp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir images;
    QTemporaryDir exportFolder;

    Global::shared()->initialize();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());
    StartUp::installTranslator(qApp, StartUp::languageForLocale(QLocale::system().name()));
    SettingsService* settings = Global::shared()->settingsService;
    settings->contentCredentials =
        ContentCredentialsSettings{true, QStringLiteral("Ada Author"), QStringLiteral("https://ada.example"), false};
    settings->exportFolder = exportFolder.path();
    settings->exportFormat = QStringLiteral("JPEG");
    settings->save();

    auto window = std::make_unique<MainWindow>();
    QGuiApplication::setWindowIcon(AppConfig::shared()->appIcon);
    qApp->setStyleSheet(StartUp::toolTipStyleSheet(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    window->move(0, 0);
    window->show();
    check(QTest::qWaitForWindowExposed(window.get()), "the window is exposed");
    waitUntil([&] { return window->initialLoadStarted; });

    constexpr int kImages = 24;
    QList<QUrl> urls;
    for (const QString& path : makeImages(images.path(), kImages))
        urls.append(QUrl::fromLocalFile(path));
    Global::shared()->assetDatabaseService->addUrls(urls);
    check(waitUntil([&] { return thumbnailsSettled(window->thumbnailsWidget, kImages); }, 60000),
          "every image is in the strip");

    ExportManager* queue = window->exportSettingsWidget->exportManager();
    int steps = 0;
    int succeeded = -1, failed = -1;
    QString reported;
    QObject::connect(queue, &ExportManager::updateSlot, [&] { ++steps; });
    QObject::connect(queue, &ExportManager::signingUnavailable, [&](const QString& message) { reported = message; });
    QElapsedTimer clock;
    qint64 endedAfterMs = -1;
    QObject::connect(queue, &ExportManager::exportFinished, [&](int s, int f) {
        succeeded = s;
        failed = f;
        endedAfterMs = clock.elapsed();
    });
    // Every dialog that opens is seen, grabbed once and closed after a moment, as a person reads and closes it.
    int dialogs = 0;
    QString title;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->property("seen").toBool())
            return;
        modal->setProperty("seen", true);
        ++dialogs;
        title = modal->windowTitle();
        if (dialogs == 1)
            screenshot(out + QStringLiteral("/signed_export_report.png"), window.get());
        QTimer::singleShot(300, modal, &QWidget::close);
    });
    watcher.start(100);

    KXButton* exportAll = window->exportSettingsWidget->exportAllButton;
    clock.start();
    QTest::mouseClick(exportAll->backingWidget, Qt::LeftButton, Qt::NoModifier,
                      exportAll->backingWidget->rect().center());
    check(waitUntil([&] { return failed >= 0; }, 60000), "the run ends");
    // Long enough for any further report to have shown itself.
    waitUntil([] { return false; }, 1500);
    ExportProgressWidget* progress = window->settingsArea->exportProgressWidget;
    screenshot(out + QStringLiteral("/signed_export_ended.png"), window.get());
    const AppStrings& texts = AppConfig::shared()->strings;
    std::printf("report: %s\nprogress: %s\nthe run ended %lld ms after the click\n", qPrintable(reported),
                qPrintable(progress->progressBar->format()), endedAfterMs);
    check(dialogs == 1 && title == texts.common.error, "one error report for the whole run");
    check(reported == texts.exportProcess.signingUnavailable.noService, "the report says why");
    check(steps == 0, "no image was started");
    check(succeeded == 0 && failed == kImages, "every signed image counts as failed");
    check(progress->progressBar->value() == 0, "no failure counts as an export done");
    check(QDir(exportFolder.path()).entryList(QDir::Files).isEmpty(), "nothing is written");
    watcher.stop();
    window->close();
    QCoreApplication::processEvents();
    window.reset();
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
