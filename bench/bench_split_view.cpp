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
#include "SplitViewBenchSupport.h"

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

using namespace SplitViewBenchSupport;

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
    useHome(home.path());
    QApplication app(argc, argv);
    startServices();

    benchmark::AddCustomContext("cores", std::to_string(QThread::idealThreadCount()));
    benchmark::AddCustomContext("loadavg_before", loadAverage().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("loadavg after: %s\n", qPrintable(loadAverage()));
    stagePointer().reset();
    benchmark::Shutdown();
    return 0;
}
