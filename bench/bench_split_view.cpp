// What the user waits for in the split view, through the real loader, processor and colour services:
//  - SelectToBothHalves: from selecting a 24-megapixel JPEG (6000 x 4000) to both halves shown at the default 50 %
//    preview resolution (Adobe RGB (1998) output, Perceptual), with the gamut warning off (0) and on (1); the
//    counters give when the image was loaded and when the original half was shown, on the way.
//  - ProfileSwitchOnCacheMiss: from picking another output profile to its proof shown, cycling through five outputs
//    (four RGB working spaces and the ghostscript CMYK press) so that none is ever in the four-entry cache; the
//    counters split the RGB outputs from the press, and give the part spent on the GUI thread before the request
//    leaves.
// Real time, measured per iteration. The display is the default one (sRGB).
#include "CIEGraphWidget.h"
#include "Global.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int cWidth = 6000;
constexpr int cHeight = 4000;
const char* const cPressProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

QString& folder() {
    static QString path;
    return path;
}

// A photograph's worth of JPEG: smooth gradients with grain, so that it compresses and decodes like one.
const QString& photograph() {
    static const QString path = [] {
        QImage image(cWidth, cHeight, QImage::Format_RGB32);
        std::uint32_t seed = 2024;
        for (int y = 0; y < cHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < cWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 28) - 8;
                line[x] = qRgb(qBound(0, 40 + x * 180 / cWidth + n, 255), qBound(0, 30 + y * 200 / cHeight + n, 255),
                               qBound(0, ((x / 3 + y / 2) % 400) / 2 + n, 255));
            }
        }
        const QString file = folder() + QStringLiteral("/photograph.jpg");
        image.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

ProfileData profileNamed(const char* name) {
    return Global::shared()->profileService->getProfileByName(QString::fromLatin1(name));
}

ProfileData pressProfile() {
    for (const ProfileData& profile : Global::shared()->profileService->profiles)
        if (QFileInfo(profile.path).fileName() == QLatin1String("default_cmyk.icc"))
            return profile;
    return ProfileData();
}

// Runs the event loop until the condition holds, looking every millisecond; the GUI thread sleeps in between, as
// it does while the user waits, instead of taking a core from the workers.
bool runUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer look;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        held = condition();
        if (held || clock.elapsed() > milliseconds)
            loop.quit();
    });
    look.start(1);
    loop.exec();
    return held;
}

// The split view as the main window wires it, with the CIE graph whose outlines follow the output profile.
struct Stage {
    QWidget mainWindowStandIn;
    PreviewSettingsWidget panel;
    CIEGraphWidget graph;
    SplitView view;

    Stage() {
        view.setFrame(QRectF(0, 0, 892, 550));
        view.setMainWindowRef(reinterpret_cast<MainWindow*>(&mainWindowStandIn));
        view.setCieGraphRef(&graph);
        view.setPreviewSettingsRef(&panel);
    }

    bool shown() const {
        return view.isImageLoaded() && view.isInteractionEnabled() && !view.isOriginalPending() &&
               !view.isPreviewPending();
    }

    void pick(const ProfileData& profile) {
        KXDropdownItem* item =
            KXDropdown::findItemByData(QVariant::fromValue(profile), view.outputProfileDropdown->items());
        view.onOutputProfileSelected(item);
    }
};

// Made after the application object and destroyed before it.
std::unique_ptr<Stage>& stagePointer() {
    static std::unique_ptr<Stage> made;
    return made;
}

Stage& stage() {
    if (!stagePointer())
        stagePointer() = std::make_unique<Stage>();
    return *stagePointer();
}

void resetSettings(bool gamutWarning) {
    SettingsService* s = Global::shared()->settingsService;
    s->setPreviewImageResolution(PreviewResolution::Half);
    s->previewIntent = RenderingIntent::Perceptual;
    s->gamutWarningEnabled = gamutWarning;
    s->previewColorSpace = profileNamed("Adobe RGB (1998)");
    s->save();
}

void SelectToBothHalves(benchmark::State& state) {
    Stage& s = stage();
    // Emptied first: the settings' change would otherwise have the image shown proofed again, beside the run.
    s.view.loadImage(QString(), QPixmap());
    resetSettings(state.range(0) != 0);
    const QString path = photograph();
    const QPixmap placeholder = QPixmap::fromImage(QImage(160, 107, QImage::Format_RGB32));
    double loaded = 0, original = 0;
    for (auto _ : state) {
        s.view.loadImage(QString(), QPixmap());
        QElapsedTimer clock;
        clock.start();
        s.view.loadImage(path, placeholder);
        if (!runUntil([&] { return s.view.isOriginalPending(); })) {
            state.SkipWithError("the image was not loaded");
            return;
        }
        loaded += double(clock.nsecsElapsed());
        if (!runUntil([&] { return !s.view.isOriginalPending(); })) {
            state.SkipWithError("the original half did not arrive");
            return;
        }
        original += double(clock.nsecsElapsed());
        if (!runUntil([&] { return s.shown(); })) {
            state.SkipWithError("the proof did not arrive");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    const double n = double(state.iterations()) * 1e6;
    state.counters["loaded_ms"] = loaded / n;
    state.counters["original_ms"] = original / n;
    state.counters["preview_px"] = double(s.view.loadedImage().width()) * s.view.loadedImage().height();
}

void ProfileSwitchOnCacheMiss(benchmark::State& state) {
    Stage& s = stage();
    s.view.loadImage(QString(), QPixmap());
    resetSettings(state.range(0) != 0);
    s.view.loadImage(photograph(), QPixmap());
    if (!runUntil([&] { return s.shown(); })) {
        state.SkipWithError("the image was not shown");
        return;
    }
    const QList<ProfileData> outputs{profileNamed("sRGB"), profileNamed("Display P3"), profileNamed("ProPhoto RGB"),
                                     profileNamed("Rec. 2020"), pressProfile()};
    double rgb = 0, press = 0, inPick = 0;
    int rgbCount = 0, pressCount = 0;
    int next = 0;
    for (auto _ : state) {
        const ProfileData& output = outputs[next];
        next = (next + 1) % int(outputs.size());
        const qint64 before = s.view.lastRequestId();
        QElapsedTimer clock;
        clock.start();
        s.pick(output);
        inPick += double(clock.nsecsElapsed());
        if (s.view.lastRequestId() != before + 1) {
            state.SkipWithError("the proof came from the cache");
            return;
        }
        if (!runUntil([&] { return s.shown(); })) {
            state.SkipWithError("the proof did not arrive");
            return;
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (output.type == ProfileType::Printer) {
            press += seconds;
            ++pressCount;
        } else {
            rgb += seconds;
            ++rgbCount;
        }
    }
    state.counters["rgb_ms"] = rgbCount ? rgb * 1e3 / rgbCount : 0;
    state.counters["press_ms"] = pressCount ? press * 1e3 / pressCount : 0;
    // What the split view itself spends on the GUI thread before the request leaves: settings, the CIE graph's
    // outlines, the cache key.
    state.counters["gui_ms"] = inPick / (double(state.iterations()) * 1e6);
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QStringLiteral("?");
}

} // namespace

BENCHMARK(SelectToBothHalves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(ProfileSwitchOnCacheMiss)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv) {
    // A private data folder, so the registry's settings and caches never touch the user's.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    folder() = home.path();
    // The press among the user's own profiles, where the catalogue finds printer profiles.
    const QString userProfiles =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc/");
    QDir().mkpath(userProfiles);
    QFile::copy(QString::fromLatin1(cPressProfile), userProfiles + QStringLiteral("default_cmyk.icc"));
    Global::shared()->initialize();
    photograph();

    benchmark::AddCustomContext("cores", std::to_string(QThread::idealThreadCount()));
    benchmark::AddCustomContext("loadavg_before", loadAverage().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("loadavg after: %s\n", qPrintable(loadAverage()));
    stagePointer().reset();
    benchmark::Shutdown();
    return 0;
}
