// A person's session with the application in a real window: start with an empty catalogue, drop a folder of
// images (PNG, JPEG and TIFF with and without profiles, a HEIC and a DNG), select one, proof it on a CMYK printer
// profile with the gamut warning on, drag the sampling ring and see the CIE graph follow, open the settings, quit;
// start again and find the catalogue restored. Screenshots of each step go to the output folder, and the program
// checks on the screen what each step must show (exit code 1 when a check fails).
//
//   window_screen OUT                       the whole session, restart included, on generated images (the test)
//   window_screen OUT --data D --photos P [--source PHOTO] --phase session
//   window_screen OUT --data D --phase restored
//
// With --data the program keeps its data tree in D (so that a second run finds the first run's catalogue); the
// images are made in P from PHOTO (any image file, taken as sRGB) or, without it, from a generated picture. The
// interface language follows the system locale, as at start-up (LC_ALL=de_DE.UTF-8 gives German).
#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "CIEGraphWidget.h"
#include "ColorServicesWrapper.h"
#include "DropGroupBox.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXSwitch.h"
#include "MainWindow.h"
#include "PannableListView.h"
#include "PointSampler.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "SettingsDialog.h"
#include "SettingsService.h"
#include "SplitView.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "StartUp.h"
#include "TestEnvironment.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"
#include "WaitUntil.h"
#include "svgwidget.h"

#include <QAction>
#include <QApplication>
#include <QColorSpace>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

int failures = 0;

void check(bool condition, const char* what) {
    std::printf("%s %s\n", condition ? "ok  " : "FAIL", what);
    if (!condition)
        ++failures;
}

QString option(const QStringList& arguments, const QString& name) {
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// What the person sees: the part of the screen the window and its dialogs cover.
QImage screenshot(const QString& path, const QWidget* window) {
    QCoreApplication::processEvents();
    QTest::qWait(150);
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QImage shot = screen.copy(window->frameGeometry());
    shot.save(path);
    std::printf("screenshot %s\n", qPrintable(path));
    return shot;
}

// A picture with the colours a proof shows up: smooth gradients, saturated patches, a neutral ramp.
QImage generatedPicture() {
    QImage image(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 639, y * 255 / 399, 255 - x * 200 / 639));
    QPainter painter(&image);
    const QColor patches[] = {QColor(0, 200, 60), QColor(230, 20, 40), QColor(20, 60, 230), QColor(250, 220, 0)};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(40 + i * 140, 260, 110, 100), patches[i]);
    for (int i = 0; i < 16; ++i)
        painter.fillRect(QRect(40 + i * 35, 30, 35, 40), QColor::fromRgb(i * 17, i * 17, i * 17));
    return image;
}

// The session's images, made from one sRGB picture: PNG, JPEG and TIFF each with and without a profile, a HEIC
// and a DNG. Pixels are converted where a file carries another profile than sRGB, so every file looks alike.
QStringList makePhotos(const QString& folder, const QString& source) {
    QDir().mkpath(folder);
    QImage picture = source.isEmpty() ? generatedPicture() : QImageReader(source).read();
    if (picture.width() > 1600)
        picture = picture.scaledToWidth(1600, Qt::SmoothTransformation);
    picture = picture.convertToFormat(QImage::Format_RGB32);
    Global* global = Global::shared();
    const ProfileService* profiles = global->profileService;
    const ProfileData srgb = profiles->getProfileByName(QStringLiteral("sRGB"));
    const auto convertedTo = [&](const QString& name) {
        QImage copy = picture;
        global->colorServicesWrapper->colorMatch(copy, nullptr, srgb, profiles->getProfileByName(name),
                                                 RenderingIntent::RelativeColorimetric, false, false, DisplayData(),
                                                 false, 0u, nullptr, nullptr, nullptr, nullptr);
        return copy;
    };
    const auto path = [&](const char* name) { return QDir(folder).filePath(QLatin1String(name)); };
    QStringList files;
    const auto keep = [&](const QString& file, bool written) {
        check(written, qPrintable(QStringLiteral("wrote ") + QFileInfo(file).fileName()));
        files.append(file);
    };
    QImage tagged = picture;
    tagged.setColorSpace(QColorSpace::SRgb);
    keep(path("photo_srgb.jpg"), tagged.save(path("photo_srgb.jpg"), "JPEG", 92));
    keep(path("photo_untagged.jpg"), picture.save(path("photo_untagged.jpg"), "JPEG", 92));
    QImage adobe = convertedTo(QStringLiteral("Adobe RGB (1998)"));
    keep(path("photo_adobergb.png"),
         global->imageServicesWrapper->saveImage(adobe, path("photo_adobergb.png"), QStringLiteral("PNG"),
                                                 profiles->getProfileByName(QStringLiteral("Adobe RGB (1998)"))));
    keep(path("photo_untagged.png"), picture.save(path("photo_untagged.png"), "PNG"));
    keep(path("photo_prophoto.tif"),
         global->imageServicesWrapper->saveImage(convertedTo(QStringLiteral("ProPhoto RGB")),
                                                 path("photo_prophoto.tif"), QStringLiteral("TIFF"),
                                                 profiles->getProfileByName(QStringLiteral("ProPhoto RGB"))));
    keep(path("photo_untagged.tif"), picture.save(path("photo_untagged.tif"), "TIFF"));
    keep(path("photo.heic"),
         global->imageServicesWrapper->saveImage(picture, path("photo.heic"), QStringLiteral("HEIC"), srgb));
    keep(path("photo.dng"),
         global->imageServicesWrapper->saveImage(picture, path("photo.dng"), QStringLiteral("DNG"), srgb));
    return files;
}

void dropFolder(QWidget* target, const QString& folder) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

int rowCount(const ThumbnailsWidget* strip) {
    return strip->thumbnailModel->rowCount(QModelIndex());
}

ThumbnailData row(const ThumbnailsWidget* strip, int r) {
    return strip->thumbnailModel->data(strip->thumbnailModel->index(r, 0), ThumbnailModel::ThumbnailDataRole)
        .value<ThumbnailData>();
}

bool thumbnailsSettled(const ThumbnailsWidget* strip, int expected) {
    if (rowCount(strip) != expected)
        return false;
    for (int r = 0; r < expected; ++r)
        if (row(strip, r).status == int(ThumbnailStatus::Loading))
            return false;
    return true;
}

// Clicks the strip's cell of a row, as the person does.
void clickThumbnail(ThumbnailsWidget* strip, int r) {
    PannableListView* list = strip->listView;
    const QRect cell = list->visualRect(strip->thumbnailModel->index(r, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

int rowOf(const ThumbnailsWidget* strip, const QString& fileName) {
    for (int r = 0; r < rowCount(strip); ++r)
        if (row(strip, r).fileName == fileName)
            return r;
    return -1;
}

// The share of pixels of an image that are not the background.
double coverage(const QImage& image, QRgb background) {
    if (image.isNull())
        return 0;
    qint64 other = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++other;
    return double(other) / ((image.width() / 2 + 1) * (image.height() / 2 + 1));
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// The printer profiles a person installs in their profile folder: a FOGRA39 press profile (made by ArgyllCMS from
// its shipped measurements, kept with the engine's tests) and the system's default CMYK profile.
void installPrinterProfiles() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/icc/";
    QDir().mkpath(folder);
    QFile::copy(QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc"), folder + "fogra39.icc");
    QFile::copy(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"), folder + "default_cmyk.icc");
}

// The CMYK printer profile of the output list whose name holds the word, else the first one.
KXDropdownItem* cmykPrinterItem(const QList<KXDropdownItem*>& items, const QString& preferred) {
    KXDropdownItem* first = nullptr;
    std::function<void(const QList<KXDropdownItem*>&)> walk = [&](const QList<KXDropdownItem*>& level) {
        for (KXDropdownItem* item : level) {
            if (item->variant().canConvert<ProfileData>()) {
                const ProfileData profile = item->variant().value<ProfileData>();
                if (profile.type == ProfileType::Printer && profile.colorSpace == ProfileColorSpace::Cmyk) {
                    if (!first || (profile.description.contains(preferred, Qt::CaseInsensitive) &&
                                   !first->text().contains(preferred, Qt::CaseInsensitive)))
                        first = item;
                }
            }
            walk(item->children);
        }
    };
    walk(items);
    return first;
}

bool halvesShown(const SplitView* view) {
    return view->isImageLoaded() && view->isInteractionEnabled() && !view->isPreviewPending();
}

class Application {
public:
    // Start-up as main() does it, after the application object exists.
    void start() {
        installPrinterProfiles();
        Global::shared()->initialize();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(StartUp::applicationPalette());
        static bool translated = false;
        if (!translated) {
            StartUp::installTranslator(qApp, StartUp::languageForLocale(QLocale::system().name()));
            translated = true;
        }
        window = std::make_unique<MainWindow>();
        QGuiApplication::setWindowIcon(AppConfig::shared()->appIcon);
        qApp->setStyleSheet(StartUp::toolTipStyleSheet(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
        window->move(0, 0);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            check(false, "the window is exposed");
        waitUntil([&] { return window->initialLoadStarted; });
    }
    void quit() {
        window->close();
        QCoreApplication::processEvents();
        window.reset();
    }
    std::unique_ptr<MainWindow> window;
};

void session(Application& app, const QString& out, const QString& photos, const QString& source) {
    MainWindow* window = app.window.get();
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    SplitView* split = window->splitView;
    QCoreApplication::processEvents();
    check(rowCount(strip) == 0, "the catalogue starts empty");
    screenshot(out + QStringLiteral("/01_empty.png"), window);

    const QStringList files = makePhotos(photos, source);
    dropFolder(strip->emptyDropBox, photos);
    check(waitUntil([&] { return thumbnailsSettled(strip, int(files.size())); }, 60000),
          "every dropped image is catalogued and its thumbnail made");
    int ready = 0;
    for (int r = 0; r < rowCount(strip); ++r)
        ready += row(strip, r).status == int(ThumbnailStatus::Ready) ? 1 : 0;
    std::printf("thumbnails ready: %d of %d\n", ready, rowCount(strip));
    check(ready == files.size(), "every thumbnail is ready");
    // The last image added opens by itself when its thumbnail arrives.
    waitUntil([&] { return halvesShown(split); }, 30000);
    screenshot(out + QStringLiteral("/02_added.png"), window);

    const int chosen = rowOf(strip, QStringLiteral("photo_adobergb.png"));
    check(chosen >= 0, "the Adobe RGB PNG is in the strip");
    clickThumbnail(strip, chosen);
    check(waitUntil([&] { return split->currentImagePath() == row(strip, chosen).path && halvesShown(split); }, 30000),
          "selecting a thumbnail shows both halves");
    const QImage original = split->originalView->grab().toImage();
    const QImage proofBefore = split->previewView->grab().toImage();
    const QRgb background = Global::shared()->settingsService->backgroundColor.rgb();
    check(coverage(original, background) > 0.3, "the original half shows the image");
    check(coverage(proofBefore, background) > 0.3, "the preview half shows the image");
    screenshot(out + QStringLiteral("/03_selected.png"), window);

    // The output profile: the drop-down opens over the window; a CMYK printer profile is chosen from it.
    KXDropdown* output = split->outputProfileDropdown;
    QTest::mouseClick(output->backingWidget, Qt::LeftButton, Qt::NoModifier, output->rect().center());
    waitUntil([&] { return output->popup() != nullptr; }, 2000);
    screenshot(out + QStringLiteral("/04_output_profiles.png"), window);
    KXDropdownItem* printer = cmykPrinterItem(output->items(), QStringLiteral("FOGRA39"));
    check(printer != nullptr, "the output list offers a CMYK printer profile");
    if (printer) {
        std::printf("printer profile: %s\n", qPrintable(printer->text()));
        output->onPopupItemSelected(printer);
    }
    KXSwitch* gamut = qobject_cast<PreviewSettingsWidget*>(window->previewSettingsWidget)->gamutSwitch;
    QTest::mouseClick(gamut->backingWidget, Qt::LeftButton, Qt::NoModifier, gamut->rect().center());
    check(
        waitUntil([&] { return Global::shared()->settingsService->gamutWarningEnabled && halvesShown(split); }, 30000),
        "the gamut warning is on and the proof is shown");
    QTest::qWait(400); // the switch's animation
    const QImage proofAfter = split->previewView->grab().toImage();
    check(differingPixels(proofBefore, proofAfter) > proofAfter.width() * proofAfter.height() / 20,
          "the proof changes with the printer profile and the gamut warning");
    screenshot(out + QStringLiteral("/05_cmyk_gamut.png"), window);

    // Drag the sampling ring of the proof towards the saturated patches; the CIE graph's markers follow.
    svgwidget* diagram = window->cieGraphWidget->diagram;
    const QImage diagramBefore = diagram->grab().toImage();
    PointSampler* ring = split->previewView->pointSampler;
    const QPoint grip = ring->rect().center();
    QTest::mousePress(ring, Qt::LeftButton, Qt::NoModifier, grip);
    const QPoint target = split->previewView->textureWidget->mapTo(
        split->previewView->textureWidget->window(),
        QPoint(split->previewView->textureWidget->width() / 4, split->previewView->textureWidget->height() * 3 / 4));
    const QPoint start = ring->mapTo(ring->window(), grip);
    for (int step = 1; step <= 20; ++step) {
        const QPoint now = start + (target - start) * step / 20;
        QTest::mouseMove(ring, ring->mapFrom(ring->window(), now));
        QTest::qWait(20);
    }
    QTest::mouseRelease(ring, Qt::LeftButton, Qt::NoModifier, ring->mapFrom(ring->window(), target));
    QTest::qWait(500);
    const QImage diagramAfter = diagram->grab().toImage();
    check(diagram->hasOriginalSample() && diagram->hasPreviewSample(), "both samples are on the CIE graph");
    check(differingPixels(diagramBefore, diagramAfter) > 20, "the CIE graph's markers moved with the ring");
    screenshot(out + QStringLiteral("/06_sampled.png"), window);

    // The settings, over the window; left with Cancel.
    bool settingsSeen = false;
    QTimer::singleShot(700, [&] {
        auto* dialog = QApplication::activeModalWidget();
        settingsSeen = dialog != nullptr;
        screenshot(out + QStringLiteral("/07_settings.png"), window);
        const QList<SettingsDialog*> views =
            dialog ? dialog->findChildren<SettingsDialog*>() : QList<SettingsDialog*>();
        if (!views.isEmpty())
            views.first()->cancelAndRestore();
        else if (dialog)
            dialog->close();
    });
    window->menuBar()->actions().at(0)->menu()->actions().at(1)->trigger();
    check(settingsSeen, "the settings dialog opened over the window");
    check(halvesShown(split), "the halves are shown again after the settings");
}

void restored(Application& app, const QString& out, int expected) {
    MainWindow* window = app.window.get();
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    check(waitUntil([&] { return rowCount(strip) > 0 && thumbnailsSettled(strip, rowCount(strip)); }, 60000),
          "the catalogue comes back after the restart");
    if (expected > 0)
        check(rowCount(strip) == expected, "with every image");
    screenshot(out + QStringLiteral("/08_restored.png"), window);
    const int chosen = std::max(0, rowOf(strip, QStringLiteral("photo_srgb.jpg")));
    clickThumbnail(strip, chosen);
    check(waitUntil([&] { return halvesShown(window->splitView); }, 30000), "a restored image shows both halves");
    screenshot(out + QStringLiteral("/09_restored_selected.png"), window);
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString data = option(arguments, QStringLiteral("--data"));
    if (data.isEmpty()) {
        TestEnvironment::prepare(); // a private data tree, removed at exit
    } else {
        QDir().mkpath(data);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    }
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "72");
    QApplication qtApp(argc, argv);
    const QString out = arguments.size() > 1 ? arguments.at(1) : QStringLiteral(".");
    QDir().mkpath(out);
    const QString phase = option(arguments, QStringLiteral("--phase"));
    QTemporaryDir scratch;
    const QString photos =
        option(arguments, QStringLiteral("--photos")).isEmpty() ? scratch.path() : option(arguments, "--photos");

    Application app;
    app.start();
    if (phase == QLatin1String("restored")) {
        restored(app, out, 0);
    } else {
        session(app, out, photos, option(arguments, QStringLiteral("--source")));
        const int count = rowCount(app.window->thumbnailsWidget);
        app.quit();
        if (phase.isEmpty()) {
            app.start();
            restored(app, out, count);
        }
    }
    if (app.window)
        app.quit();
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
