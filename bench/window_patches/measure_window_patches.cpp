// What reaches the screen, against LittleCMS's transicc: the real main window under a display whose profile is
// published on the root window (_ICC_PROFILE), showing a chart of 80 flat patches (PatchCharts): an untagged RGB
// chart, or a CMYK chart under the FOGRA39 press profile. For every case the screen is grabbed (ImageMagick's
// `import -window root`), each half's patches are read where the window draws them, and they are held against what
// transicc makes of the chart's values: the original half from the source profile (the catalogue's sRGB for the
// untagged chart) to the display, relative colorimetric; the proofed half from the source to the output profile with
// the case's intent, then to the display, relative colorimetric, each step clipped to its range. Printed per half:
// DE2000 mean / p95 / max over the 80 patches, and how many are more than 1 apart.
//
//   measure_window_patches --profile ICC [--shots PREFIX] CASE...
//   CASE = chart:target:intent, chart untagged or cmyk, target srgb (the catalogue's), fogra39, swop, none or a
//          profile file, intent 0-3 (Perceptual, Saturation, Absolute Colorimetric, Relative Colorimetric)
//   measure_window_patches --write-profile NAME FILE   writes the catalogue's profile of that name ("sRGB",
//                                                       "Display P3") to FILE, to publish as a display's
//
// Run it under a display (xvfb-run -a -s "-screen 0 1920x1080x24", QT_QPA_PLATFORM=xcb, QT_FONT_DPI=72; or on the
// second screen of `Xvfb :N -screen 0 1920x1080x24 -screen 1 1920x1080x24` with DISPLAY=:N.1) with a home of its own
// (HOME and XDG_DATA_HOME in a temporary folder), so that the session's catalogue and settings are nobody else's. A
// press profile copied into that home's icc/ folder beforehand is listed, and the output list shows it by name.
#include "DisplayService.h"
#include "Global.h"
#include "KXDropdown.h"
#include "MainWindow.h"
#include "PatchCharts.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitView.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "StartUp.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const cFogra39 = VD_SOURCE_DIR "/tests/engine/data/fogra39.icc";
const char* const cSwop = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

using Values = std::vector<std::array<double, 3>>;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The display's profile on the root window, as colour managers publish it: an 8-bit CARDINAL property, on the root
// window of the screen DISPLAY names, as `_ICC_PROFILE` on the first screen and `_ICC_PROFILE_<n>` on the n-th. On a
// screen past the first, the first screen's `_ICC_PROFILE` gets another profile (LStar-RGB), so that a window shown
// through the wrong screen's profile shows in its patches.
bool publishDisplayProfile(const QByteArray& icc) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto publish = [c](int onScreen, const QByteArray& name, const QByteArray& bytes) {
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < onScreen && roots.rem > 0; ++i)
            xcb_screen_next(&roots);
        const bool ok = atom != nullptr && roots.rem > 0 && !bytes.isEmpty();
        if (ok)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, roots.data->root, atom->atom, XCB_ATOM_CARDINAL, 8,
                                uint32_t(bytes.size()), bytes.constData());
        std::free(atom);
        return ok;
    };
    bool ok = publish(screen, screen > 0 ? "_ICC_PROFILE_" + QByteArray::number(screen) : "_ICC_PROFILE", icc);
    if (screen > 0)
        ok = publish(0, "_ICC_PROFILE", fileBytes(QStringLiteral("/usr/share/color/icc/LStar-RGB.icc"))) && ok;
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return ok;
}

// transicc over colours given as it reads them (RGB 0..255, CMYK in per cent), each result clipped to its range.
std::vector<std::vector<double>> transicc(const QString& in, const QString& out, int iccIntent,
                                          const std::vector<std::vector<double>>& colours, double scale) {
    QProcess p;
    p.start(QStringLiteral("transicc"),
            {QStringLiteral("-n"), QStringLiteral("-t%1").arg(iccIntent), "-i" + in, "-o" + out});
    QByteArray input;
    for (const auto& c : colours) {
        for (double v : c)
            input += QByteArray::number(v, 'f', 6) + ' ';
        input += '\n';
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    std::vector<std::vector<double>> result;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (line.simplified().isEmpty())
            continue;
        std::vector<double> v;
        for (const QByteArray& w : words)
            v.push_back(std::clamp(w.toDouble(), 0.0, scale));
        result.push_back(v);
    }
    return result;
}

int iccIntent(int programIntent) {
    // Perceptual, Saturation, Absolute Colorimetric, Relative Colorimetric in the ICC numbering.
    static const int icc[4] = {0, 2, 3, 1};
    return icc[std::clamp(programIntent, 0, 3)];
}

struct Case {
    bool cmyk = false;
    QString target; // a profile file, or empty for none
    int intent = 3;
    QString name;
};

// The patches of one half as the screen shows them: a 5 x 5 block at each patch's centre where the window draws it.
Values shownPatches(const QImage& screen, const SplitViewTextureWidget& texture) {
    Values values;
    const KXPanZoomController::RenderState& state = texture.renderState();
    const QSize size = texture.displayImage().size();
    const double scale = texture.imagePixelScale();
    QImage block(5, 5, QImage::Format_RGB32);
    for (int i = 0; i < PatchCharts::count; ++i) {
        const QPoint c = PatchCharts::centre(i, size);
        const double x =
            state.targetRect.x + (c.x() / scale - state.sourceRect.x) * state.targetRect.width / state.sourceRect.width;
        const double y = state.targetRect.y +
                         (c.y() / scale - state.sourceRect.y) * state.targetRect.height / state.sourceRect.height;
        const QPoint g = texture.mapToGlobal(QPoint(int(x), int(y))) * texture.devicePixelRatioF();
        std::array<double, 3> sum{0, 0, 0};
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QRgb p = screen.pixel(g.x() + dx, g.y() + dy);
                sum[0] += qRed(p) / 25.0;
                sum[1] += qGreen(p) / 25.0;
                sum[2] += qBlue(p) / 25.0;
            }
        values.push_back(sum);
    }
    return values;
}

Values asValues(const std::vector<std::vector<double>>& v) {
    Values out;
    for (const auto& c : v)
        out.push_back({c.size() > 0 ? c[0] : 0, c.size() > 1 ? c[1] : 0, c.size() > 2 ? c[2] : 0});
    return out;
}

// The catalogue's record of the profile file where the user's profiles hold the same bytes, so that the output
// list shows it by name as a user would pick it; else a record of the file itself.
ProfileData listed(const ProfileService& catalogue, const QString& path) {
    const QByteArray bytes = fileBytes(path);
    for (const ProfileData& profile : catalogue.profiles)
        if (!profile.path.isEmpty() && fileBytes(profile.path) == bytes)
            return profile;
    return ProfileService::createProfileData(path, ProfileOrigin::FilePath);
}

int run(const QString& displayPath, const QString& shots, const std::vector<Case>& cases) {
    Global::shared()->initialize();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());
    QTemporaryDir dir;
    const QString untagged = dir.filePath("untagged-chart.png");
    const QString cmykChart = dir.filePath("fogra39-chart.tif");
    if (!PatchCharts::rgbChart(96).save(untagged) ||
        !PatchCharts::writeCmykTiff(cmykChart, 96, fileBytes(QString::fromLatin1(cFogra39)))) {
        std::fprintf(stderr, "cannot write the charts\n");
        return 1;
    }
    const ProfileService* catalogue = Global::shared()->profileService;
    const QString srgb = catalogue->resolveProfileToPath(catalogue->getProfileByName(QStringLiteral("sRGB")));
    const QByteArray displayIcc = fileBytes(displayPath);

    auto window = std::make_unique<MainWindow>();
    window->show();
    waitUntil([&] { return window->initialLoadStarted; }, 10000);
    SplitView* split = window->splitView;
    SettingsService* settings = Global::shared()->settingsService;
    // The window's display must be the published one: the halves are held against its profile.
    const DisplayData display = Global::shared()->displayService->getCurrentDisplay();
    std::printf("display %s: %s\n", qPrintable(display.name),
                fileBytes(display.profilePath) == displayIcc ? "the published profile" : "NOT the published profile");

    QString shown;
    for (const Case& c : cases) {
        // sRGB is the catalogue's own, as the output-profile list offers it.
        const bool builtInSrgb = c.target == QLatin1String("srgb");
        const QString target = builtInSrgb ? srgb : c.target;
        settings->previewColorSpace = builtInSrgb        ? catalogue->getProfileByName(QStringLiteral("sRGB"))
                                      : target.isEmpty() ? ProfileData()
                                                         : listed(*catalogue, target);
        settings->previewIntent = RenderingIntent(c.intent);
        settings->gamutWarningEnabled = false;
        settings->save();
        // The panels show the settings as a user would have picked them (an RGB output previews perceptually).
        split->outputProfileDropdown->setSelectedData(QVariant::fromValue(settings->previewColorSpace));
        window->previewSettingsWidget->updateControlsState();
        const QString chart = c.cmyk ? cmykChart : untagged;
        if (chart != shown) {
            split->loadImage(chart, QPixmap());
            shown = chart;
        }
        if (!waitUntil([&] { return split->isImageLoaded() && !split->isPreviewPending(); }, 30000)) {
            std::fprintf(stderr, "%s: the halves were not shown\n", qPrintable(c.name));
            continue;
        }
        waitUntil([] { return false; }, 600);
        const QString shot = shots + QLatin1Char('_') + c.name + QStringLiteral(".png");
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
        const QImage screen = QImage(shot).convertToFormat(QImage::Format_RGB32);
        if (screen.isNull()) {
            std::fprintf(stderr, "%s: no screenshot\n", qPrintable(c.name));
            continue;
        }

        // The chart's values as transicc reads them, and its source profile.
        std::vector<std::vector<double>> values;
        if (c.cmyk)
            for (const PatchCharts::Cmyk& k : PatchCharts::cmykPatches())
                values.push_back({k[0] / 2.55, k[1] / 2.55, k[2] / 2.55, k[3] / 2.55});
        else
            for (QRgb p : PatchCharts::rgbPatches())
                values.push_back({double(qRed(p)), double(qGreen(p)), double(qBlue(p))});
        const QString source = c.cmyk ? QString::fromLatin1(cFogra39) : srgb;
        const int intent = int(settings->previewIntent);
        const Values original = asValues(transicc(source, displayPath, 1, values, 255.0));
        Values proofed = original;
        if (!target.isEmpty()) {
            const bool cmykTarget = fileBytes(target).mid(16, 4) == "CMYK";
            const auto simulated = transicc(source, target, iccIntent(intent), values, cmykTarget ? 100.0 : 255.0);
            proofed = asValues(transicc(target, displayPath, 1, simulated, 255.0));
        }
        const PatchCharts::Differences left =
            PatchCharts::differences(displayIcc, shownPatches(screen, *split->originalView->textureWidget), original);
        const PatchCharts::Differences right =
            PatchCharts::differences(displayIcc, shownPatches(screen, *split->previewView->textureWidget), proofed);
        std::printf("%-28s original %s   proofed %s\n", qPrintable(c.name), qPrintable(left.text()),
                    qPrintable(right.text()));
        std::fflush(stdout);
    }
    window.reset();
    return 0;
}

} // namespace

int writeProfile(const QString& name, const QString& path) {
    Global::shared()->initialize();
    const ProfileService* catalogue = Global::shared()->profileService;
    const QByteArray icc = fileBytes(catalogue->resolveProfileToPath(catalogue->getProfileByName(name)));
    QFile out(path);
    return !icc.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(icc) == icc.size() ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--write-profile") {
        QApplication app(argc, argv);
        return writeProfile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QString display, shots = QStringLiteral("window_patches");
    std::vector<Case> cases;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--profile") && i + 1 < argc) {
            display = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--shots") && i + 1 < argc) {
            shots = QString::fromLocal8Bit(argv[++i]);
        } else {
            const QStringList parts = arg.split(QLatin1Char(':'));
            if (parts.size() != 3) {
                std::fprintf(stderr, "usage: %s --profile ICC [--shots PREFIX] chart:target:intent...\n", argv[0]);
                return 2;
            }
            Case c;
            c.cmyk = parts[0] == QLatin1String("cmyk");
            const QString t = parts[1];
            c.target = t == QLatin1String("none")      ? QString()
                       : t == QLatin1String("fogra39") ? QString::fromLatin1(cFogra39)
                       : t == QLatin1String("swop")    ? QString::fromLatin1(cSwop)
                                                       : t;
            c.intent = parts[2].toInt();
            c.name =
                QString(arg).replace(QLatin1Char(':'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('-'));
            cases.push_back(c);
        }
    }
    if (display.isEmpty() || cases.empty()) {
        std::fprintf(stderr, "usage: %s --profile ICC [--shots PREFIX] chart:target:intent...\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    StartUp::installTranslator(&app, QStringLiteral("English"));
    // Published once the application's own connection is open: a server whose last client leaves resets, and the
    // property would go with it.
    if (!publishDisplayProfile(fileBytes(display))) {
        std::fprintf(stderr, "cannot publish %s on the root window\n", qPrintable(display));
        return 1;
    }
    return run(display, shots, cases);
}
