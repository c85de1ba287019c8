// How closely the CIE diagram follows a drag of the sampling ring: a 24-megapixel JPEG (6000 x 4000, shown at the
// default 50 % preview resolution), the split view and the CIE graph shown as the main window shows them, and the ring
// dragged through the real widget at 120 moves a second for three seconds. Counted per second of drag: the samples
// that reached the graph (`updates_per_s`), the diagram's repaints (`paints_per_s`), and the sampling requests sent
// (`requests_per_s`); the drag's throttle lets 20 a second through. Argument 0: Adobe RGB (1998) as the output
// profile; 1: the ghostscript CMYK press; both Perceptual. Real time, one drag per iteration.
#include "CIEGraphWidget.h"
#include "ColorServicesWrapper.h"
#include "DisplayService.h"
#include "Global.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "PointSampler.h"
#include "PreviewPipeline.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitView.h"
#include "SplitViewBenchSupport.h"
#include "SplitViewImageView.h"
#include "svgwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

using namespace SplitViewBenchSupport;

constexpr int cMovesPerSecond = 120;
constexpr int cDragMilliseconds = 3000;

ProfileData outputFor(int which) {
    return which == 0 ? profileNamed("Adobe RGB (1998)") : pressProfile();
}

bool runUntil(const std::function<bool()>& condition, int milliseconds = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return condition();
}

// Counts the diagram's repaints.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The split view and the CIE graph in one shown window, laid out as the main window's areas are.
struct Stage {
    QWidget window;
    PreviewSettingsWidget panel;
    CIEGraphWidget graph;
    SplitView view;
    PaintCounter paints;
    int samples = 0;

    Stage() {
        window.resize(1280, 768);
        view.backingWidget->setParent(&window);
        graph.backingWidget->setParent(&window);
        view.setFrame(QRectF(10, 10, 892, 550));
        graph.setFrame(QRectF(920, 10, 350, 380));
        view.setMainWindowRef(reinterpret_cast<MainWindow*>(&window));
        view.setCieGraphRef(&graph);
        view.setPreviewSettingsRef(&panel);
        graph.diagram->installEventFilter(&paints);
        QObject::connect(view.previewPipeline(), &PreviewPipeline::sampleReady, &window, [this] { ++samples; });
        window.show();
    }

    bool shown() const {
        return view.isImageLoaded() && view.isInteractionEnabled() && !view.isOriginalPending() &&
               !view.isPreviewPending();
    }
};

std::unique_ptr<Stage>& stagePointer() {
    static std::unique_ptr<Stage> made;
    return made;
}

Stage& stage() {
    if (!stagePointer())
        stagePointer() = std::make_unique<Stage>();
    return *stagePointer();
}

void send(QWidget* widget, QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF local = widget->mapFromGlobal(global);
    QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void DragToDiagram(benchmark::State& state) {
    Stage& s = stage();
    SettingsService* settings = Global::shared()->settingsService;
    settings->setPreviewImageResolution(PreviewResolution::Half);
    settings->previewIntent = RenderingIntent::Perceptual;
    settings->gamutWarningEnabled = false;
    settings->previewColorSpace = outputFor(int(state.range(0)));
    if (settings->previewColorSpace == ProfileData()) {
        state.SkipWithError("no such output profile");
        return;
    }
    settings->save();
    s.view.loadImage(QString(), QPixmap());
    s.view.loadImage(photograph(), QPixmap());
    if (!runUntil([&] { return s.shown(); })) {
        state.SkipWithError("the image was not shown");
        return;
    }
    double updates = 0, paints = 0, requests = 0, seconds = 0;
    for (auto _ : state) {
        // Let the samples of the last drag arrive before this one starts.
        runUntil([] { return false; }, 200);
        PointSampler* ring = s.view.previewView->pointSampler;
        const QPointF grip = ring->mapToGlobal(QPointF(9, 9));
        const int samplesBefore = s.samples;
        const int paintsBefore = s.paints.paints;
        const qint64 requestsBefore = s.view.lastSampleRequestId();
        send(ring, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        int moves = 0;
        QEventLoop loop;
        QTimer mover;
        mover.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mover, &QTimer::timeout, &loop, [&] {
            if (clock.elapsed() >= cDragMilliseconds) {
                loop.quit();
                return;
            }
            ++moves;
            // Circles of 120 pixels across over the image, one every second.
            const double angle = 2 * M_PI * moves / cMovesPerSecond;
            send(ring, QEvent::MouseMove, grip + QPointF(60 * std::cos(angle) - 60, 60 * std::sin(angle)), Qt::NoButton,
                 Qt::LeftButton);
        });
        mover.start(1000 / cMovesPerSecond);
        loop.exec();
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        updates += s.samples - samplesBefore;
        paints += s.paints.paints - paintsBefore;
        requests += double(s.view.lastSampleRequestId() - requestsBefore);
        seconds += elapsed;
        send(ring, QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoButton);
        state.SetIterationTime(elapsed);
    }
    state.counters["updates_per_s"] = updates / seconds;
    state.counters["paints_per_s"] = paints / seconds;
    state.counters["requests_per_s"] = requests / seconds;
}

// One sample alone, as the sampling task takes it: a 1 x 1 image through the conversion road with the colour outputs,
// for the output profile of the argument, with (1) and without (0) the conversion to the display.
void SampleAlone(benchmark::State& state) {
    const ProfileData target = outputFor(int(state.range(0)));
    const ProfileData source = Global::shared()->profileService->getProfileByName(QStringLiteral("sRGB"));
    const DisplayData display = Global::shared()->displayService->getCurrentDisplay();
    for (auto _ : state) {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.setPixel(0, 0, qRgb(120, 160, 90));
        tCM_ColorimetryIF::LabColor sourceLab{0, 0, 0}, targetLab{0, 0, 0};
        tCM_ColorimetryIF::xyYColor sourceXyY{0, 0, 0}, targetXyY{0, 0, 0};
        Global::shared()->colorServicesWrapper->colorMatch(pixel, nullptr, source, target, RenderingIntent::Perceptual,
                                                           false, state.range(1) != 0, display, false, 0u, &sourceLab,
                                                           &targetLab, &sourceXyY, &targetXyY);
        benchmark::DoNotOptimize(targetXyY);
    }
}

} // namespace

BENCHMARK(SampleAlone)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(DragToDiagram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    // A private data folder, so the registry's settings and caches never touch the user's.
    QTemporaryDir home;
    useHome(home.path());
    QApplication app(argc, argv);
    startServices();

    benchmark::AddCustomContext("cores", std::to_string(QThread::idealThreadCount()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    stagePointer().reset();
    benchmark::Shutdown();
    return 0;
}
