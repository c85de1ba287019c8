// The asset catalogue with 500 generated images: adding a folder until every thumbnail is made and cached, and a
// later start that reads them back from the cache. "gui_gap_ms" is the longest the GUI thread's event loop went
// without running a 1 ms timer while the catalogue worked: thumbnails are decoded on the pool, so it stays small.
#include "AssetDatabaseService.h"
#include "MiscServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

constexpr int kImageCount = 500;

QTemporaryDir& home() {
    static QTemporaryDir dir(QDir::tempPath() + "/vistrel-bench-XXXXXX");
    return dir;
}

QString imageFolder() {
    return home().filePath("images");
}

// 500 camera-like files of 1024 x 768: a gradient with noise, JPEG at quality 90, in ten folders.
void makeImages() {
    QImage image(1024, 768, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int i = 0; i < kImageCount; ++i) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(32));
                line[x] = qRgb((x / 4 + i) & 255, (y / 3 + noise) & 255, (x + y + i * 7) / 8 & 255);
            }
        }
        const QString folder = imageFolder() + QString("/set%1").arg(i % 10);
        QDir().mkpath(folder);
        image.save(folder + QString("/image%1.jpg").arg(i), "JPG", 90);
    }
}

void clearCatalogue() {
    QFile::remove(QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json"));
    QDir(MiscServices::vistrelLocation(VT_ImageThumbnails)).removeRecursively();
}

// Runs the event loop until the catalogue reports a batch; returns the longest gap between timer ticks.
double runUntilBatch(AssetDatabaseService& service, const std::function<void()>& start) {
    QEventLoop loop;
    QObject::connect(&service, &AssetDatabaseService::batchCompleted, &loop, &QEventLoop::quit);
    QTimer ticker;
    ticker.setInterval(1);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();
    start();
    loop.exec();
    return double(longestGap) / 1e6;
}

void BM_AddFolderOf500(benchmark::State& state) {
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearCatalogue();
        state.ResumeTiming();
        AssetDatabaseService service;
        gap = std::max(gap, runUntilBatch(service, [&] { service.addUrls({QUrl::fromLocalFile(imageFolder())}); }));
        if (service.getAssets().size() != kImageCount)
            state.SkipWithError("not every image was catalogued");
    }
    state.counters["images"] = kImageCount;
    state.counters["gui_gap_ms"] = gap;
}
BENCHMARK(BM_AddFolderOf500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StartWithCached500(benchmark::State& state) {
    {
        clearCatalogue();
        AssetDatabaseService service;
        runUntilBatch(service, [&] { service.addUrls({QUrl::fromLocalFile(imageFolder())}); });
    }
    double gap = 0;
    for (auto _ : state) {
        AssetDatabaseService service;
        gap = std::max(gap, runUntilBatch(service, [&] { service.initializeAndLoad(); }));
    }
    state.counters["images"] = kImageCount;
    state.counters["gui_gap_ms"] = gap;
}
BENCHMARK(BM_StartWithCached500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // A private data folder: the benchmark never touches the user's catalogue.
    const QString base = home().path();
    qputenv("HOME", base.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (base + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + "/cache").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    makeImages();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
