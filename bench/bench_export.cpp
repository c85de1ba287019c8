// A batch export to the press: 12 generated 24-megapixel photographs (8-bit RGB TIFF, sRGB embedded) exported as TIFF
// to a CMYK printer profile (perceptual) through the export queue, three at a time as the application does and one at
// a time for the scaling figure, beside LittleCMS's tificc making the same conversion of the same files, one process
// at a time and three at a time. Each iteration is a whole batch; its files are removed between iterations.
//
// Run quietly: build/bench/bench_export --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "ExportManager.h"
#include "Global.h"
#include "ProfileService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int cImages = 12;
constexpr int cWidth = 6000;
constexpr int cHeight = 4000;
const char* const cCmykPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct Fixture {
    QTemporaryDir folder;
    QString sourceProfile;
    QStringList sources;
    QString output;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Smooth gradients that differ from image to image, with noise on top.
bool writeSource(const QString& path, int index, const QByteArray& icc) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(cWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(cHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<unsigned char> row(size_t(cWidth) * 3);
    std::uint32_t seed = 1234u + unsigned(index);
    bool ok = true;
    for (int y = 0; y < cHeight && ok; ++y) {
        for (int x = 0; x < cWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const int r = (x * 255 / cWidth + index * 20) % 256;
            const int g = (y * 255 / cHeight + index * 35) % 256;
            const int b = ((x + y) / 47 + index * 50) % 256;
            row[size_t(x) * 3 + 0] = static_cast<unsigned char>(qBound(0, r + n, 255));
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(qBound(0, g + n, 255));
            row[size_t(x) * 3 + 2] = static_cast<unsigned char>(qBound(0, b + n, 255));
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool prepare() {
    Fixture& f = fixture();
    f.sourceProfile = Global::shared()->profileService->resolveProfileToPath(
        Global::shared()->profileService->getProfileByName("sRGB"));
    QFile profile(f.sourceProfile);
    if (!f.folder.isValid() || !profile.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray icc = profile.readAll();
    for (int i = 0; i < cImages; ++i) {
        const QString path = f.folder.filePath(QStringLiteral("photo_%1.tif").arg(i, 2, 10, QLatin1Char('0')));
        if (!writeSource(path, i, icc)) {
            return false;
        }
        f.sources.append(path);
    }
    f.output = f.folder.filePath("out");
    return QDir().mkpath(f.output);
}

void clearOutput() {
    QDir(fixture().output).removeRecursively();
    QDir().mkpath(fixture().output);
}

// The seconds of the last iteration of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> s;
    return s;
}

void report(benchmark::State& state, const char* key, double elapsed) {
    seconds()[key] = elapsed;
    state.counters["images/s"] = benchmark::Counter(cImages * double(state.iterations()), benchmark::Counter::kIsRate);
}

void exportBatch(benchmark::State& state, const char* key, int threads) {
    ProfileData cmyk = ProfileService::createProfileData(QString::fromLatin1(cCmykPath), ProfileOrigin::FilePath);
    QList<ExportJob> jobs;
    for (const QString& source : fixture().sources) {
        ExportJob job;
        job.sourcePath = source;
        job.exportFolder = fixture().output;
        job.exportFormat = QStringLiteral("TIFF");
        job.targetProfile = cmyk;
        job.intent = RenderingIntent::Perceptual;
        jobs.append(job);
    }
    double elapsed = 0;
    for (auto _ : state) {
        ExportManager manager;
        // Fewer threads than slots: the queue hands out its three slots, the pool runs this many tasks at once.
        manager.findChild<QThreadPool*>()->setMaxThreadCount(threads);
        int succeeded = -1;
        QEventLoop loop;
        QObject::connect(&manager, &ExportManager::exportFinished, &loop, [&](int s, int) {
            succeeded = s;
            loop.quit();
        });
        QElapsedTimer timer;
        timer.start();
        manager.startExport(jobs);
        loop.exec();
        elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        if (succeeded != cImages) {
            state.SkipWithError("an export failed");
            return;
        }
        clearOutput();
    }
    report(state, key, elapsed);
}

void tificcBatch(benchmark::State& state, const char* key, int parallel) {
    double elapsed = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<QProcess*> running;
        int next = 0;
        bool ok = true;
        while (next < cImages || !running.isEmpty()) {
            while (next < cImages && running.size() < parallel) {
                auto* process = new QProcess;
                process->start("tificc",
                               {"-n", "-i" + fixture().sourceProfile, QStringLiteral("-o") + cCmykPath, "-t0",
                                fixture().sources[next], fixture().output + QStringLiteral("/ref_%1.tif").arg(next)});
                running.append(process);
                ++next;
            }
            QProcess* first = running.takeFirst();
            ok = first->waitForFinished(-1) && first->exitCode() == 0 && ok;
            delete first;
        }
        elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        if (!ok) {
            state.SkipWithError("tificc failed");
            return;
        }
        clearOutput();
    }
    report(state, key, elapsed);
}

void BM_Export_3Slots(benchmark::State& state) {
    exportBatch(state, "export x3", 3);
}
void BM_Export_1Slot(benchmark::State& state) {
    exportBatch(state, "export x1", 1);
}
void BM_Tificc_3Processes(benchmark::State& state) {
    tificcBatch(state, "tificc x3", 3);
}
void BM_Tificc_1Process(benchmark::State& state) {
    tificcBatch(state, "tificc x1", 1);
}

BENCHMARK(BM_Export_3Slots)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Export_1Slot)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Tificc_3Processes)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Tificc_1Process)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

double ratio(const char* a, const char* b) {
    const auto x = seconds().find(a);
    const auto y = seconds().find(b);
    return x == seconds().end() || y == seconds().end() || x->second <= 0 ? 0.0 : y->second / x->second;
}

} // namespace

int main(int argc, char** argv) {
    // A private data folder, so the registry's settings and caches never touch the user's.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, home.path().toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::shared()->initialize();
    if (QStandardPaths::findExecutable("tificc").isEmpty() || !prepare()) {
        std::fprintf(stderr, "bench_export: cannot prepare the sources or find tificc\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("last iterations: 3 slots vs 1 slot %.2fx; 3 slots vs tificc x3 %.2fx; 3 slots vs tificc x1 %.2fx\n",
                ratio("export x3", "export x1"), ratio("export x3", "tificc x3"), ratio("export x3", "tificc x1"));
    return 0;
}
