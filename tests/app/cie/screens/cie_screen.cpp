// Shows the CIE graph panel in a real window as the main window does: Adobe RGB (1998) as the open image's source
// gamut, sRGB as the proof's output gamut, and a saturated Adobe RGB green sampled before and after the conversion.
// Writes three screenshots into the folder named by the first argument (the panel, the panel with its legend, the
// diagram zoomed and panned) and checks on the screen that the locus, the outlines and the markers are where the
// mapping puts them, that the sample read-outs keep clear of the information button and that the legend's texts end
// inside it. A second argument names the interface language (the stem of a translation file, "English" by default).
#include "../CieTestSupport.h"
#include "CIEGraphWidget.h"
#include "CircleTooltip.h"
#include "ColorServicesWrapper.h"
#include "Global.h"
#include "ProfileService.h"
#include "TestEnvironment.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace {

using namespace CieTestSupport;

// Whether one of the pixels within `radius` of p is dark.
bool darkNear(const QImage& image, QPoint p, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.valid(p.x() + dx, p.y() + dy) && isDark(image.pixel(p.x() + dx, p.y() + dy)))
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // A private data folder: the services must not touch the user's.
    TestEnvironment::prepare();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    for (const char* face : {":/Fonts/Roboto-Regular.ttf", ":/Fonts/Roboto-Bold.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(face));
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("English");
    QTranslator translator;
    if (translator.load(QStringLiteral(":/translations/translations_%1.qm").arg(language)))
        QCoreApplication::installTranslator(&translator);
    Global::shared()->initialize();

    const ProfileData adobe = Global::shared()->profileService->getProfileByName(QStringLiteral("Adobe RGB (1998)"));
    const ProfileData srgb = Global::shared()->profileService->getProfileByName(QStringLiteral("sRGB"));

    // The sample: one Adobe RGB pixel of a green sRGB cannot hold, converted as the sampling task converts it.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.setPixel(0, 0, qRgb(40, 200, 70));
    tCM_ColorimetryIF::xyYColor before{0, 0, 0}, after{0, 0, 0};
    Global::shared()->colorServicesWrapper->colorMatch(pixel, nullptr, adobe, srgb, RenderingIntent::Perceptual, false,
                                                       false, DisplayData(), false, 0u, nullptr, nullptr, &before,
                                                       &after);
    std::printf("sample: Adobe RGB (%.4f, %.4f, Y %.2f) -> sRGB (%.4f, %.4f, Y %.2f)\n", before.x, before.y, before.Y,
                after.x, after.y, after.Y);

    QWidget window;
    window.setWindowTitle(QStringLiteral("CIE graph"));
    window.setStyleSheet(QStringLiteral("background: white;"));
    auto* panel = new CIEGraphWidget;
    panel->addToQWidget(&window);
    window.resize(390, 420);
    window.move(40, 40);
    window.show();
    panel->setFrame(QRectF(20, 20, 350, 380)); // the main window's CIE area

    panel->setInputProfile(adobe);
    panel->setOutputProfile(srgb);
    panel->setRenderingIntent(RenderingIntent::Perceptual);
    panel->diagram->hideOverlays = false;
    panel->originalPixelRead(float(before.x), float(before.y), float(before.Y));
    panel->previewPixelRead(float(after.x), float(after.y), float(after.Y));

    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("the window was not shown\n");
        return 1;
    }
    QTest::qWait(500);

    svgwidget* diagram = panel->diagram;
    const QPoint origin = diagram->mapToGlobal(QPoint(0, 0));
    auto save = [&](const QImage& screen, QRect area, const char* name) {
        screen.copy(area).save(folder + QLatin1Char('/') + QLatin1String(name));
    };
    auto onScreen = [&](QPointF xy) { return origin + diagram->convertXY2Point(xy, nullptr); };

    QImage screen = window.screen()->grabWindow(0).toImage();
    save(screen, window.geometry(), "cie_panel.png");
    bool ok = true;
    // The locus (at 520 nm and 600 nm), every primary of both outlines, both markers as rings.
    for (const QPointF xy : {QPointF(0.07430, 0.83380), QPointF(0.62704, 0.37249)})
        ok = darkNear(screen, onScreen(xy), 1) && ok;

    const QPolygonF outlines = diagram->currentInputGamut() + diagram->currentOutputGamut();
    for (const QPointF& xy : outlines)
        ok = darkNear(screen, onScreen(xy), 1) && ok;
    ok = outlines.size() == 6 && ok;

    // The preview's sample was brought onto sRGB's edge, so only the original's ring has a clear centre.
    ok = darkPixelsInRing(screen, onScreen(QPointF(before.x, before.y)), 6, 8) > 30 &&
         !darkNear(screen, onScreen(QPointF(before.x, before.y)), 2) && ok;
    ok = darkPixelsInRing(screen, onScreen(QPointF(after.x, after.y)), 6, 8) > 10 && ok;
    std::printf("panel: %s\n", ok ? "locus, outlines and markers in place" : "MISSING");

    // Nothing of the read-outs within a few pixels of the information button (hidden for the grab).
    QToolButton* button = diagram->findChild<QToolButton*>();
    const QRect buttonArea(button->mapToGlobal(QPoint(0, 0)), button->size());
    button->hide();
    QTest::qWait(100);
    const bool clear = darkPixelsIn(window.screen()->grabWindow(0).toImage(), buttonArea.adjusted(-2, -2, 2, 2)) == 0;
    button->show();
    QTest::qWait(100);
    std::printf("read-outs: %s\n", clear ? "clear of the information button" : "REACH THE INFORMATION BUTTON");
    ok = clear && ok;

    // The legend, while the pointer rests on the information button.
    // The real pointer, so that the window system's own enter and leave events follow.
    QCursor::setPos(button->mapToGlobal(QPoint(8, 8)));
    QTest::qWait(400);
    const bool legend = panel->legendTooltip->isVisible();

    screen = window.screen()->grabWindow(0).toImage();
    save(screen, panel->legendTooltip->geometry().united(window.geometry()).adjusted(-10, -10, 10, 10),
         "cie_legend.png");
    std::printf("legend: %s\n", legend ? "shown" : "MISSING");
    ok = legend && ok;
    // Its texts end inside it: the last columns of the legend hold no text.
    const QRect legendArea = panel->legendTooltip->geometry();
    const bool whole =
        darkPixelsIn(screen, QRect(legendArea.right() - 4, legendArea.top(), 5, legendArea.height())) == 0;
    std::printf("legend texts: %s\n", whole ? "whole" : "CUT OFF");
    ok = whole && ok;
    QCursor::setPos(window.mapToGlobal(QPoint(5, 5)));
    QTest::qWait(200);
    ok = !panel->legendTooltip->isVisible() && ok;

    // Zoomed to 250 % and dragged.
    panel->zoomSlider->setValue(250);
    QTest::mousePress(diagram, Qt::LeftButton, {}, QPoint(150, 150));
    QTest::mouseMove(diagram, QPoint(200, 120));
    QTest::mouseRelease(diagram, Qt::LeftButton, {}, QPoint(200, 120));
    QTest::qWait(300);
    save(window.screen()->grabWindow(0).toImage(), window.geometry(), "cie_zoomed.png");
    std::printf("zoom: %.2f, pan (%.0f, %.0f)\n", diagram->currentScaleFactor(), diagram->currentPanOffset().x(),
                diagram->currentPanOffset().y());
    ok = diagram->currentScaleFactor() == 2.5 && diagram->currentPanOffset() == QPointF(50, -30) && ok;
    return ok ? 0 : 1;
}
