// Shows the split view as the main window holds it, with the preview settings panel and the CIE graph beside it,
// proofing a picture to the ghostscript CMYK press (relative colorimetric) with the gamut warning on. Grabs the
// screen twice: <prefix>_cmyk_gamut.png with the picture fitted, <prefix>_cmyk_zoomed.png at 300 % around a sampled
// point; then <prefix>_load_failed.png after selecting a file that cannot be read, and <prefix>_load_failed_why.png
// after selecting a photograph cut off in its data, whose reason both halves give. Checks on the screen that both
// halves show the picture, that the warning colour appears in the proof and nowhere in the original, and that the rings
// sit on the same point of both halves.
//
// Arguments: output prefix, then optionally an image file (default: a generated wide-gamut picture), the warning
// colour (default #00ff00, which stands out on a photograph), the sampled point as shares of the half's width and
// height, and a printer profile file to proof on in place of the press (an RGB printer's, say); the screenshots are
// then named after that profile's file: <prefix>_<name>_gamut.png and <prefix>_<name>_zoomed.png.
#include "AppConfig.h"
#include "CIEGraphWidget.h"
#include "Global.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXSwitch.h"
#include "KXTextInputControl.h"
#include "PointSampler.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "ScreenCheck.h"
#include "SettingsService.h"
#include "SplitView.h"
#include "SplitViewHalfMessage.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "TestEnvironment.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>

#include <cstdio>

namespace {

const char* pressProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// Strong hues in ROMM RGB, lightened above and darkened below: much of it beyond what a press prints.
QString generatedPicture(const QString& folder) {
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient hues(0, 0, 1600, 0);
    // Strong but not pure hues, so that the warning colour is nowhere in the original half.
    for (int i = 0; i < 6; ++i)
        hues.setColorAt(i / 5.0, QColor::fromHsv(i * 60, 120, 220));
    painter.fillRect(image.rect(), hues);
    QLinearGradient shade(0, 0, 0, 1000);
    shade.setColorAt(0, QColor(255, 255, 255, 200));
    shade.setColorAt(0.5, QColor(128, 128, 128, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 220));
    painter.fillRect(image.rect(), shade);
    painter.end();
    QFile romm(QStringLiteral("/usr/share/color/icc/ghostscript/rommrgb.icc"));
    if (romm.open(QIODevice::ReadOnly))
        image.setColorSpace(QColorSpace::fromIccProfile(romm.readAll()));
    const QString path = folder + QStringLiteral("/splitview_picture.png");
    image.save(path);
    return path;
}

bool waitShown(const SplitView& view) {
    return QTest::qWaitFor(
        [&] {
            return view.isImageLoaded() && view.isInteractionEnabled() && !view.isOriginalPending() &&
                   !view.isPreviewPending();
        },
        60000);
}

// How many pixels of the area show the colour.
int count(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return n;
}

// How many pixels of the area differ from the empty halves' background.
int picturePixels(const QImage& image, const QRect& area, QRgb background) {
    return area.width() * area.height() - count(image, area, background);
}

} // namespace

int main(int argc, char** argv) {
    TestEnvironment::prepare();
    QApplication app(argc, argv);
    const QString prefix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("splitview_screen");
    QDir().mkpath(QFileInfo(prefix).absolutePath());
    loadRoboto();
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/translations_English.qm")))
        QCoreApplication::installTranslator(&english);
    // The press among the user's own profiles, where the catalogue finds printer profiles.
    const QString userProfiles =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc/");
    QDir().mkpath(userProfiles);
    const QString pressPath = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString::fromLatin1(pressProfile);
    const QString pressFile = QFileInfo(pressPath).fileName();
    const QString pressName = argc > 6 ? QFileInfo(pressPath).completeBaseName() : QStringLiteral("cmyk");
    QFile::copy(pressPath, userProfiles + pressFile);
    Global::shared()->initialize();

    const QString picture =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : generatedPicture(QFileInfo(prefix).absolutePath());
    const QColor warning(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("#00ff00"));
    SettingsService* settings = Global::shared()->settingsService;
    settings->gamutWarningColor = warning;
    settings->gamutWarningEnabled = false;
    settings->save();
    ProfileData press;
    for (const ProfileData& profile : Global::shared()->profileService->profiles)
        if (QFileInfo(profile.path).fileName() == pressFile)
            press = profile;
    if (press.type != ProfileType::Printer) {
        std::printf("the press profile is not in the catalogue\n");
        return 1;
    }

    // The main window's left area and settings column, in miniature.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Split view"));
    window.setStyleSheet(QStringLiteral("background: white;"));
    auto* root = new KXView;
    root->setStyle(&AppConfig::shared()->style);
    root->addToQWidget(&window);
    auto* view = new SplitView(root);
    auto* panel = new PreviewSettingsWidget(root);
    auto* graph = new CIEGraphWidget(root);
    window.resize(1280, 768);
    window.move(20, 20);
    window.show();
    root->setFrame(QRectF(0, 0, 1280, 768));
    view->setFrame(QRectF(10, 10, 892, 748));
    panel->setFrame(QRectF(920, 10, 350, 150));
    graph->setFrame(QRectF(920, 180, 350, 380));
    // The split view never reads through the main window's address.
    view->setMainWindowRef(reinterpret_cast<MainWindow*>(&window));
    view->setCieGraphRef(graph);
    view->setPreviewSettingsRef(panel);
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("the window was not shown\n");
        return 1;
    }

    QImageReader thumbnailReader(picture);
    thumbnailReader.setScaledSize(QSize(160, 100));
    view->loadImage(picture, QPixmap::fromImage(thumbnailReader.read()));
    if (!waitShown(*view)) {
        std::printf("the picture was not shown\n");
        return 1;
    }
    // The press as output, picked from the drop-down; then relative colorimetric, then the warning switched on.
    KXDropdownItem* item = KXDropdown::findItemByData(QVariant::fromValue(press), view->outputProfileDropdown->items());
    view->outputProfileDropdown->setSelectedData(QVariant::fromValue(press));
    emit view->outputProfileDropdown->itemSelected(item);
    waitShown(*view);
    KXDropdownItem* relative = KXDropdown::findItemByData(QVariant::fromValue(RenderingIntent::RelativeColorimetric),
                                                          panel->intentDropdown->items());
    panel->intentDropdown->setSelectedData(relative->variant());
    emit panel->intentDropdown->itemSelected(relative);
    waitShown(*view);
    QWidget* knob = panel->gamutSwitch->backingWidget;
    QTest::mouseClick(knob, Qt::LeftButton, {}, knob->rect().center());
    if (!waitShown(*view)) {
        std::printf("the proof did not arrive\n");
        return 1;
    }
    QTest::qWait(800);

    const QRgb background = settings->backgroundColor.rgb();
    const auto halfOnScreen = [&](const SplitViewImageView* half) {
        return QRect(half->mapTo(&window, QPoint(0, 0)), half->size());
    };
    const auto check = [&](const QString& name, bool zoomed) {
        const QImage screen = window.screen()->grabWindow(0).toImage();
        screen.copy(window.geometry()).save(prefix + name);
        const QImage seen = window.grab().toImage();
        const QRect left = halfOnScreen(view->originalView);
        const QRect right = halfOnScreen(view->previewView);
        const int warned = count(seen, right, warning.rgb());
        const bool bothShown = picturePixels(seen, left, background) > left.width() * left.height() / 4 &&
                               picturePixels(seen, right, background) > right.width() * right.height() / 4;
        const bool warningOnlyInProof = warned > 0 && count(seen, left, warning.rgb()) == 0;
        const bool ringsTogether = view->originalView->pointSampler->pos() == view->previewView->pointSampler->pos() &&
                                   view->originalView->pointSampler->isVisible() &&
                                   view->previewView->pointSampler->isVisible();
        std::printf("%s%s: %s, %s (%.1f %% of the proof's half), %s, source profile \"%s\", zoom %d %%\n",
                    qPrintable(prefix), qPrintable(name), bothShown ? "both halves show the picture" : "HALF EMPTY",
                    warningOnlyInProof ? "warning colour in the proof only" : "WARNING MISPLACED",
                    100.0 * warned / (right.width() * right.height()),
                    ringsTogether ? "rings on the same point" : "RINGS APART",
                    qPrintable(view->inputProfileField->text()), view->zoomSlider->value());
        return bothShown && warningOnlyInProof && ringsTogether && (!zoomed || view->zoomSlider->value() == 300);
    };

    bool ok = check(QStringLiteral("_%1_gamut.png").arg(pressName), false);
    // A point picked with a right click, then zoomed in around it.
    const QRect left = halfOnScreen(view->originalView);
    const double fx = argc > 5 ? QString::fromLocal8Bit(argv[4]).toDouble() : 0.45;
    const double fy = argc > 5 ? QString::fromLocal8Bit(argv[5]).toDouble() : 0.55;
    QTest::mouseClick(view->originalView->textureWidget, Qt::RightButton, {},
                      QPoint(int(left.width() * fx), int(left.height() * fy)));
    view->zoomSlider->setValue(300);
    QTest::qWait(800);
    ok = check(QStringLiteral("_%1_zoomed.png").arg(pressName), true) && ok;
    std::printf("CIE graph: %s\n", graph->diagram->hasOriginalSample() && graph->diagram->hasPreviewSample()
                                       ? "both samples marked"
                                       : "SAMPLES MISSING");

    // A file that cannot be read: both halves say so.
    const QString broken = QFileInfo(prefix).absolutePath() + QStringLiteral("/splitview_broken.jpg");
    QFile junk(broken);
    if (junk.open(QIODevice::WriteOnly))
        junk.write(QByteArray(4096, 'x'));
    junk.close();
    view->loadImage(broken, QPixmap());
    const bool told = QTest::qWaitFor([&] { return view->originalMessage->isShown(); }, 30000);
    QTest::qWait(500);
    window.screen()->grabWindow(0).toImage().copy(window.geometry()).save(prefix + QStringLiteral("_load_failed.png"));
    const QRect messageArea = view->originalMessage->label->backingWidget->geometry();
    const bool readable = told && view->previewMessage->isShown() && messageArea.width() > 0 &&
                          messageArea.height() >= QFontMetrics(view->originalMessage->label->font()).height();
    std::printf("%s_load_failed.png: %s \"%s\"\n", qPrintable(prefix), readable ? "both halves say" : "NO MESSAGE",
                qPrintable(view->originalMessage->text()));
    ok = readable && ok;

    // A photograph cut off in the middle of its data: both halves say why it cannot be shown.
    const QString cut = QFileInfo(prefix).absolutePath() + QStringLiteral("/splitview_cut.jpg");
    QByteArray photo;
    {
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        QImage(generatedPicture(QFileInfo(prefix).absolutePath())).save(&buffer, "JPEG", 90);
    }
    QFile cutFile(cut);
    if (cutFile.open(QIODevice::WriteOnly))
        cutFile.write(photo.left(photo.size() / 2));
    cutFile.close();
    view->loadImage(cut, QPixmap());
    const bool toldWhy = QTest::qWaitFor(
        [&] {
            return view->originalMessage->isShown() && view->originalMessage->text().contains(QLatin1String("ends"));
        },
        30000);
    QTest::qWait(500);
    window.screen()
        ->grabWindow(0)
        .toImage()
        .copy(window.geometry())
        .save(prefix + QStringLiteral("_load_failed_why.png"));
    const QString why = AppConfig::shared()->strings.exportProcess.couldNotLoad +
                        QStringLiteral(" The file ends before its image data.");
    const bool saysWhy = toldWhy && view->originalMessage->text() == why && view->previewMessage->text() == why;
    std::printf("%s_load_failed_why.png: %s \"%s\"\n", qPrintable(prefix), saysWhy ? "both halves say" : "NO REASON",
                qPrintable(view->originalMessage->text()));
    ok = saysWhy && ok;
    view->loadImage(QString(), QPixmap());
    return ok ? 0 : 1;
}
