// The catalogue's thumbnails of camera-sized photographs (24 megapixels, 6000 x 4000), made by the real thumbnail task
// (read, fit into 320 x 240, render to sRGB, write the cached JPEG) on five workers, as the catalogue's pool runs them
// on this machine's eight cores, beside vipsthumbnail (Debian's libvips-tools, when installed) making the same
// thumbnails of the same files (fit into 320 x 240, JPEG quality 90) in five processes at a time, once with one thread
// each (VIPS_CONCURRENCY=1: five workers) and once with libvips's own threads (ViaVipsThreaded). Kinds:
//   Tiff16    16-bit RGB TIFF, uncompressed, Adobe RGB (1998) embedded (a RAW converter's export)
//   Tiff8     8-bit RGB TIFF, uncompressed, Adobe RGB (1998) embedded
//   TiffLzw8  8-bit RGB TIFF, LZW with the horizontal predictor, sRGB embedded
//   TiffCmyk8 8-bit CMYK TIFF, uncompressed, default_cmyk.icc embedded
//   Jpeg      quality 92 JPEG, 4:2:0, Adobe RGB (1998) embedded (for the memory a JPEG's thumbnail takes)
// Each iteration makes the thumbnails of ten files of one kind; the files stay in the page cache between
// iterations, the thumbnails are removed. Counters: thumbs/s, and peak_MB: for the task, the most this process's peak
// resident size rose during one run of it (five workers at once), the first run counted too: memory the allocator
// keeps from an earlier run is resident already and no longer shows as a rise, so that only the first run of the
// first benchmark a process runs sees it all (run one kind a process for its memory: --benchmark_filter=^task/Tiff16/);
// for vipsthumbnail, the largest peak resident size of one of its processes (GNU time's %M), each of which makes one
// thumbnail. Ratios (the task's thumbnails a second over vipsthumbnail's, the median of the repetitions:
// --benchmark_repetitions=N) are printed at the end on standard error.
//
// Run quietly: build/bench/bench_tiff_thumbnails [--benchmark_filter=Tiff16]
#include "BenchMeasuring.h"
#include "BenchScene.h"
#include "Global.h"
#include "ProfileService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

constexpr int cWidth = 6000;
constexpr int cHeight = 4000;
constexpr int cFiles = 10;
constexpr int cWorkers = 5;
const char* const cCmykPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

enum class Kind { Tiff16, Tiff8, TiffLzw8, TiffCmyk8, Jpeg };
const char* name(Kind kind) {
    switch (kind) {
    case Kind::Tiff16:
        return "Tiff16";
    case Kind::Tiff8:
        return "Tiff8";
    case Kind::TiffLzw8:
        return "TiffLzw8";
    case Kind::TiffCmyk8:
        return "TiffCmyk8";
    case Kind::Jpeg:
        return "Jpeg";
    }
    return "";
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeTiff(const QString& path, Kind kind, const QByteArray& icc) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const bool cmyk = kind == Kind::TiffCmyk8;
    const int bits = kind == Kind::Tiff16 ? 16 : 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(cWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(cHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, cmyk ? 4 : 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, cmyk ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, kind == Kind::TiffLzw8 ? COMPRESSION_LZW : COMPRESSION_NONE);
    if (kind == Kind::TiffLzw8)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    const Scene scene(cWidth, cHeight);
    std::vector<unsigned char> rgb(size_t(cWidth) * 3), cmykRow(size_t(cWidth) * 4);
    std::vector<uint16_t> deep(size_t(cWidth) * 3);
    bool ok = true;
    for (int y = 0; y < cHeight && ok; ++y) {
        void* row = rgb.data();
        if (bits == 16) {
            scene.row16(y, cWidth, deep.data());
            row = deep.data();
        } else {
            scene.row(y, cWidth, rgb.data());
        }
        if (cmyk) {
            // Inks by formula: the file's profile says what they look like.
            for (int x = 0; x < cWidth; ++x) {
                const int c = 255 - rgb[3 * x], m = 255 - rgb[3 * x + 1], ye = 255 - rgb[3 * x + 2];
                const int k = std::min({c, m, ye}) / 2;
                cmykRow[4 * x] = uchar(c - k);
                cmykRow[4 * x + 1] = uchar(m - k);
                cmykRow[4 * x + 2] = uchar(ye - k);
                cmykRow[4 * x + 3] = uchar(k);
            }
            row = cmykRow.data();
        }
        ok = TIFFWriteScanline(tif, row, uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

bool writeJpeg(const QString& path, const QByteArray& icc) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(cWidth);
    info.image_height = JDIMENSION(cHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    const Scene scene(cWidth, cHeight);
    std::vector<unsigned char> row(size_t(cWidth) * 3);
    while (info.next_scanline < info.image_height) {
        scene.row(int(info.next_scanline), cWidth, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

struct Fixture {
    QTemporaryDir folder;
    std::map<Kind, QStringList> files;
    QString output;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One file of each kind is written, then copied: ten files of each kind, read from the page cache alike.
bool prepare() {
    Fixture& f = fixture();
    ProfileService* catalogue = Global::shared()->profileService;
    const QByteArray adobe =
        fileBytes(catalogue->resolveProfileToPath(catalogue->getProfileByName("Adobe RGB (1998)")));
    const QByteArray srgb = fileBytes(catalogue->resolveProfileToPath(catalogue->getProfileByName("sRGB")));
    const QByteArray cmyk = fileBytes(QString::fromLatin1(cCmykPath));
    if (!f.folder.isValid() || adobe.isEmpty() || srgb.isEmpty() || cmyk.isEmpty())
        return false;
    for (Kind kind : {Kind::Tiff16, Kind::Tiff8, Kind::TiffLzw8, Kind::TiffCmyk8, Kind::Jpeg}) {
        const QString suffix = kind == Kind::Jpeg ? "jpg" : "tif";
        const QString first = f.folder.filePath(QStringLiteral("%1_0.%2").arg(name(kind), suffix));
        const QByteArray icc = kind == Kind::TiffCmyk8 ? cmyk : kind == Kind::TiffLzw8 ? srgb : adobe;
        if (!(kind == Kind::Jpeg ? writeJpeg(first, icc) : writeTiff(first, kind, icc)))
            return false;
        f.files[kind] << first;
        for (int i = 1; i < cFiles; ++i) {
            const QString copy = f.folder.filePath(QStringLiteral("%1_%2.%3").arg(name(kind)).arg(i).arg(suffix));
            if (!QFile::copy(first, copy))
                return false;
            f.files[kind] << copy;
        }
    }
    f.output = f.folder.filePath("vips");
    return QDir().mkpath(f.output);
}

// The thumbnails a second of each measured run by its key, with its iterations: Google Benchmark also calls a
// benchmark for a few iterations to learn how many to run, and those calls are left out of the ratios.
struct Runs {
    benchmark::IterationCount iterations = 0;
    std::vector<double> rates;
    void add(benchmark::IterationCount n, double rate) {
        if (n > iterations)
            *this = Runs{n, {}};
        if (n == iterations)
            rates.push_back(rate);
    }
    // The median of the runs of the most iterations (one a repetition).
    double median() const {
        std::vector<double> sorted = rates;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    }
};

std::map<std::string, Runs>& runs() {
    static std::map<std::string, Runs> r;
    return r;
}

double rate(const std::string& key) {
    const auto found = runs().find(key);
    return found == runs().end() ? 0.0 : found->second.median();
}

void report(benchmark::State& state, const std::string& key, double seconds, double peakMegabytes) {
    const double thumbnails = double(cFiles) * double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["thumbs/s"] = benchmark::Counter(thumbnails, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes;
    if (seconds > 0)
        runs()[key].add(state.iterations(), thumbnails / seconds);
}

// The catalogue's task on five workers; its cached thumbnails go between iterations, so that each is made again.
void task(benchmark::State& state, Kind kind) {
    const QStringList& files = fixture().files[kind];
    if (files.size() != cFiles) {
        state.SkipWithError("the files could not be written");
        return;
    }
    QThreadPool pool;
    pool.setMaxThreadCount(cWorkers);
    BenchMeasuring::resetPeak();
    const qint64 start = BenchMeasuring::statusKilobytes("VmRSS:");
    std::atomic<int> failed{0};
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QStringList ids = BenchMeasuring::startThumbnails(pool, files, failed);
        pool.waitForDone();
        seconds += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        BenchMeasuring::removeThumbnails(ids);
        state.ResumeTiming();
    }
    if (failed > 0)
        state.SkipWithError("a thumbnail failed");
    static std::map<Kind, double> largestRise;
    double& rise = largestRise[kind];
    rise = std::max(rise, double(BenchMeasuring::statusKilobytes("VmHWM:") - start) / 1024.0);
    report(state, std::string("Task_") + name(kind), seconds, rise);
}

// vipsthumbnail in five processes at a time, each under GNU time for its peak resident size.
void vips(benchmark::State& state, Kind kind, bool threaded) {
    const QStringList& files = fixture().files[kind];
    if (QStandardPaths::findExecutable("vipsthumbnail").isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (Debian's libvips-tools)");
        return;
    }
    if (files.size() != cFiles) {
        state.SkipWithError("the files could not be written");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!threaded)
        environment.insert("VIPS_CONCURRENCY", "1");
    double seconds = 0, peak = 0;
    bool ok = true;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<QProcess*> running;
        int next = 0;
        while (next < files.size() || !running.isEmpty()) {
            while (next < files.size() && running.size() < cWorkers) {
                auto* process = new QProcess;
                process->setProcessEnvironment(environment);
                process->start("/usr/bin/time", {"-f", "%M", "vipsthumbnail", files[next], "--size", "320x240", "-o",
                                                 fixture().output + "/%s.jpg[Q=90]"});
                running << process;
                ++next;
            }
            QProcess* first = running.takeFirst();
            ok = first->waitForFinished(-1) && first->exitCode() == 0 && ok;
            const QList<QByteArray> lines = first->readAllStandardError().trimmed().split('\n');
            peak = std::max(peak, lines.value(lines.size() - 1).toDouble() / 1024.0);
            delete first;
        }
        seconds += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        QDir(fixture().output).removeRecursively();
        QDir().mkpath(fixture().output);
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("vipsthumbnail failed");
    report(state, std::string(threaded ? "VipsThreaded_" : "Vips_") + name(kind), seconds, peak);
}

void printRatios() {
    std::fprintf(stderr, "\nThumbnails a second, the task on five workers against vipsthumbnail in five processes:\n");
    for (Kind kind : {Kind::Tiff16, Kind::Tiff8, Kind::TiffLzw8, Kind::TiffCmyk8, Kind::Jpeg}) {
        const double ours = rate(std::string("Task_") + name(kind));
        const double one = rate(std::string("Vips_") + name(kind));
        const double threaded = rate(std::string("VipsThreaded_") + name(kind));
        std::fprintf(stderr, "  %-10s task %6.2f/s", name(kind), ours);
        if (one > 0)
            std::fprintf(stderr, "  vips (1 thread each) %6.2f/s  ratio %.2f", one, ours / one);
        if (threaded > 0)
            std::fprintf(stderr, "  vips (its threads) %6.2f/s  ratio %.2f", threaded, ours / threaded);
        std::fprintf(stderr, "\n");
    }
}

#define THUMBNAIL_BENCHMARK(function, label, ...)                                                                      \
    BENCHMARK_CAPTURE(function, label, __VA_ARGS__)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)

THUMBNAIL_BENCHMARK(task, Tiff16, Kind::Tiff16);
THUMBNAIL_BENCHMARK(vips, Tiff16, Kind::Tiff16, false);
THUMBNAIL_BENCHMARK(vips, Tiff16_Threaded, Kind::Tiff16, true);
THUMBNAIL_BENCHMARK(task, Tiff8, Kind::Tiff8);
THUMBNAIL_BENCHMARK(vips, Tiff8, Kind::Tiff8, false);
THUMBNAIL_BENCHMARK(vips, Tiff8_Threaded, Kind::Tiff8, true);
THUMBNAIL_BENCHMARK(task, TiffLzw8, Kind::TiffLzw8);
THUMBNAIL_BENCHMARK(vips, TiffLzw8, Kind::TiffLzw8, false);
THUMBNAIL_BENCHMARK(vips, TiffLzw8_Threaded, Kind::TiffLzw8, true);
THUMBNAIL_BENCHMARK(task, TiffCmyk8, Kind::TiffCmyk8);
THUMBNAIL_BENCHMARK(vips, TiffCmyk8, Kind::TiffCmyk8, false);
THUMBNAIL_BENCHMARK(vips, TiffCmyk8_Threaded, Kind::TiffCmyk8, true);
THUMBNAIL_BENCHMARK(task, Jpeg, Kind::Jpeg);
THUMBNAIL_BENCHMARK(vips, Jpeg, Kind::Jpeg, false);
THUMBNAIL_BENCHMARK(vips, Jpeg_Threaded, Kind::Jpeg, true);

} // namespace

int main(int argc, char** argv) {
    // A private data folder, so the registry's settings and caches never touch the user's.
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::shared()->initialize();
    benchmark::Initialize(&argc, argv);
    if (!prepare())
        std::fprintf(stderr, "the files could not be written\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
