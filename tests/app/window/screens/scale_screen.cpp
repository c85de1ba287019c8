// The main window on a real X server at the desktop's scale: started as the program starts (the scaling prepared
// from the desktop before the application object exists), shown, and checked on the screen: the device pixel ratio
// the desktop asks for, fonts at 72 logical dots per inch, and the whole window, Export and Export all included, on
// the screen. A screenshot goes to <OUT>/scale_<ratio>.png.
//
//   scale_screen OUT RATIO          RATIO: the device pixel ratio the desktop is set to (2 for Xft.dpi 192)
//
// The test runs it on a 3840 x 2160 screen at Xft.dpi 192 and with QT_SCALE_FACTOR=2, on 1920 x 1080 at 150 %
// and on 1366 x 768 at 100 % (see CMakeLists.txt).
#include "AppConfig.h"
#include "CIEGraphWidget.h"
#include "ExportSettingsWidget.h"
#include "Global.h"
#include "KXButton.h"
#include "MainWindow.h"
#include "StartUp.h"
#include "TestEnvironment.h"
#include "WaitUntil.h"
#include "ZoomSlider.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
    failures += ok ? 0 : 1;
}

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

int main(int argc, char** argv) {
    TestEnvironment::prepare();
    // As main() does; the test environment's own font resolution is not the program's.
    qunsetenv("QT_FONT_DPI");
    StartUp::prepareScaling();
    QApplication qtApp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const double ratio = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 1.0;
    QDir().mkpath(out);

    Global::shared()->initialize();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());
    auto window = std::make_unique<MainWindow>();
    window->show();
    check(QTest::qWaitForWindowExposed(window.get()), "the window is exposed");
    // The window is fitted again once its frame is known.
    QTest::qWait(600);

    QScreen* screen = window->screen();
    std::printf("screen %dx%d logical, available %dx%d, dpr %.3f, logical dpi %.1f; window %dx%d at %d,%d\n",
                screen->geometry().width(), screen->geometry().height(), screen->availableGeometry().width(),
                screen->availableGeometry().height(), window->devicePixelRatioF(), screen->logicalDotsPerInch(),
                window->frameGeometry().width(), window->frameGeometry().height(), window->frameGeometry().x(),
                window->frameGeometry().y());
    check(qAbs(window->devicePixelRatioF() - ratio) < 0.01, "the device pixel ratio is the desktop's");
    check(qAbs(screen->logicalDotsPerInch() - 72) < 0.01, "fonts are laid out at 72 logical dots per inch");
    const QRect available = screen->availableGeometry();
    check(available.contains(window->frameGeometry()), "the whole window is on the screen");
    check(window->minimumWidth() <= available.width() && window->minimumHeight() <= available.height(),
          "the window can be made as small as the screen");
    ExportSettingsWidget* panel = window->exportSettingsWidget;
    const QRect exportOne = onScreen(panel->exportImageButton->backingWidget);
    const QRect exportAll = onScreen(panel->exportAllButton->backingWidget);
    const QRect inside = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    check(inside.contains(exportOne) && available.contains(exportOne), "Export is on the screen");
    check(inside.contains(exportAll) && available.contains(exportAll), "Export all is on the screen");
    check(panel->exportAllButton->backingWidget->isVisible(), "Export all is shown");
    check(window->cieGraphWidget->zoomSlider->frame.width() >= 180, "the graph's zoom slider keeps its width");

    const QString shot = out + QStringLiteral("/scale_%1.png").arg(ratio);
    screen->grabWindow(0).save(shot);
    std::printf("screenshot %s\n", qPrintable(shot));
    window.reset();
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
