// A photographer's batch export through the export queue, three at a time as the application runs it and one at a
// time, beside LittleCMS's own tools doing the same work on the same files, three processes at a time and one:
//   Tiff8_Cmyk       8-bit sRGB TIFF -> TIFF on default_cmyk.icc (8-bit inks)   | tificc -w8
//   Tiff16_AdobeRgb 16-bit sRGB TIFF -> 16-bit TIFF on Adobe RGB (1998)         | tificc -w16
//   Tiff16_Cmyk     16-bit sRGB TIFF -> TIFF on default_cmyk.icc                | tificc -w8
//   Jpeg8_AdobeRgb   8-bit sRGB TIFF -> JPEG (quality 75) on Adobe RGB          | jpgicc -q75, same pixels as JPEG
//   Jpeg8_Cmyk       8-bit sRGB TIFF -> CMYK JPEG (quality 75)                  | jpgicc -q75, same pixels as JPEG
//   Png8_AdobeRgb    8-bit sRGB TIFF -> 8-bit RGB PNG on Adobe RGB              | tificc -w8, ImageMagick's convert
//   Png16_AdobeRgb  16-bit sRGB TIFF -> 8-bit RGB PNG on Adobe RGB              | tificc -w8, ImageMagick's convert
//   Jpeg16_AdobeRgb 16-bit sRGB TIFF -> JPEG (quality 75) on Adobe RGB          | none: the signed case's unsigned pair
//   Tiff16_AdobeRgb_Signed, Jpeg16_AdobeRgb_Signed: the same exports signed with content credentials through the
//                   local stand-in of the signing service on loopback (no time stamp)
// All perceptual. jpgicc reads JPEG only, so its sources are the same pixels stored once as quality-100 JPEG files (it
// then decodes a JPEG where the export reads a TIFF). The PNG reference writes what the export writes: 8-bit RGB,
// zlib level 6, libpng's adaptive filters, the filtered strategy, the profile embedded (convert -define
// png:compression-level=6 -define png:compression-filter=5 -define png:compression-strategy=1 PNG24:). Every tool
// embeds the destination profile (-e), as the export does. An export is done when its file is on the disk (it is
// flushed before it is reported); a tool's file is flushed too as its process ends, inside the time, so that both
// sides pay for the same bytes reaching the disk (removed unflushed, a tool's file would never be written at all).
// Each iteration is a whole batch of generated 24-megapixel
// photographs; its files are removed between iterations. Names: BM_Export_<Case>_3Slots and _1Slot, BM_<Tool>_<Case>
// _3Processes and _1Process. Every run reports the same counters: images/s, cpu_s/image, and peak_MB and rise_MB,
// the peak resident size of this process during the run and its rise over the size before (0 for the reference
// tools, which run in processes of their own). Ratios (throughput, within this run) and the peak memory of three
// 16-bit exports, signed and not, are printed at the end on standard error, so that standard output holds only the
// report in the chosen format (--benchmark_format=json or csv).
//
// Run quietly: build/bench/bench_export [--benchmark_filter=Tiff8]
#include "BenchMeasuring.h"
#include "C2paConfiguration.h"
#include "ExportManager.h"
#include "ExportSigning.h"
#include "Global.h"
#include "ProfileService.h"
#include "StandInSigningServer.h"
#include "writing/StagedFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int cImages = 6;
constexpr int cWidth = 6000;
constexpr int cHeight = 4000;
const char* const cCmykPath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

enum class Target { Cmyk, AdobeRgb };

struct Case {
    const char* name;
    int bits;
    Target target;
    const char* format;                 // the export's
    const char* tool;                   // the reference's; null for none
    bool signedExport = false;          // signed through the stand-in signing service
    const char* unsignedPair = nullptr; // the same export unsigned, for the signed ones
};

const Case cCases[] = {
    {"Tiff8_Cmyk", 8, Target::Cmyk, "TIFF", "Tificc"},
    {"Tiff16_AdobeRgb", 16, Target::AdobeRgb, "TIFF", "Tificc"},
    {"Tiff16_Cmyk", 16, Target::Cmyk, "TIFF", "Tificc"},
    {"Jpeg8_AdobeRgb", 8, Target::AdobeRgb, "JPEG", "Jpgicc"},
    {"Jpeg8_Cmyk", 8, Target::Cmyk, "JPEG", "Jpgicc"},
    {"Png8_AdobeRgb", 8, Target::AdobeRgb, "PNG", "TificcConvert"},
    {"Png16_AdobeRgb", 16, Target::AdobeRgb, "PNG", "TificcConvert"},
    {"Jpeg16_AdobeRgb", 16, Target::AdobeRgb, "JPEG", nullptr},
    {"Tiff16_AdobeRgb_Signed", 16, Target::AdobeRgb, "TIFF", nullptr, true, "Tiff16_AdobeRgb"},
    {"Jpeg16_AdobeRgb_Signed", 16, Target::AdobeRgb, "JPEG", nullptr, true, "Jpeg16_AdobeRgb"},
};

// The stand-in signing service, started once for the signed cases, and the configuration that reaches it.
constexpr const char* cToken = "bench-account-token";
constexpr const char* cHmacKey = "bench-hmac-key-0123456789abcdef01234567";

StandInSigningServer* signingServer() {
    static std::unique_ptr<StandInSigningServer> server = [] {
        StandInSigningServer::Options options{cToken, cHmacKey};
        options.maxRequests = 1 << 20;
        options.lifetimeMs = 24 * 3600 * 1000;
        auto started = std::make_unique<StandInSigningServer>(options);
        return started->start() ? std::move(started) : nullptr;
    }();
    return server.get();
}

C2paConfiguration signingConfiguration() {
    C2paConfiguration configuration;
    configuration.serviceBaseUrl = signingServer()->baseUrl().toUtf8();
    configuration.publicCertPath = "/api/public-cert-chain";
    configuration.signPath = "/api/sign/";
    configuration.authToken1 = cToken;
    configuration.deviceId = "bench-device";
    configuration.hmacKey = cHmacKey;
    configuration.replyTimeoutMs = 60000;
    return configuration;
}

struct Fixture {
    QTemporaryDir folder;
    QString sourceProfile;
    QString adobeProfile;
    std::map<int, QStringList> tiffs; // by bits
    QStringList jpegs;
    QString output;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Every run starts with nothing waiting to be written back: without this, the first runs after the sources were
// written (the 3-slot run of each pair comes first) share the disk and the cores with the kernel writing back the
// gigabyte of sources and of the runs before, and lose to the runs after them for that alone.
void settle() {
    ::sync();
}

// Smooth gradients that differ from image to image, with noise on top; 16-bit samples carry low bits of their own.
bool writeSource(const QString& path, int index, int bits, const QByteArray& icc) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(cWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(cHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<uint16_t> row(size_t(cWidth) * 3);
    std::uint32_t seed = 1234u + unsigned(index);
    bool ok = true;
    for (int y = 0; y < cHeight && ok; ++y) {
        for (int x = 0; x < cWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const int v[3] = {(x * 255 / cWidth + index * 20) % 256, (y * 255 / cHeight + index * 35) % 256,
                              ((x + y) / 47 + index * 50) % 256};
            for (int c = 0; c < 3; ++c) {
                const int s = qBound(0, v[c] + n, 255);
                row[size_t(x) * 3 + size_t(c)] = uint16_t(bits == 8 ? s : qMin(65535, s * 257 + int(seed >> 24) - 128));
            }
        }
        if (bits == 8) {
            std::vector<unsigned char> bytes(row.begin(), row.end());
            ok = TIFFWriteScanline(tif, bytes.data(), uint32_t(y), 0) == 1;
        } else {
            ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
        }
    }
    TIFFClose(tif);
    return ok;
}

bool prepare() {
    Fixture& f = fixture();
    ProfileService* catalogue = Global::shared()->profileService;
    f.sourceProfile = catalogue->resolveProfileToPath(catalogue->getProfileByName("sRGB"));
    f.adobeProfile = catalogue->resolveProfileToPath(catalogue->getProfileByName("Adobe RGB (1998)"));
    QFile profile(f.sourceProfile);
    if (!f.folder.isValid() || f.adobeProfile.isEmpty() || !profile.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray icc = profile.readAll();
    for (int bits : {8, 16}) {
        for (int i = 0; i < cImages; ++i) {
            const QString path = f.folder.filePath(QStringLiteral("photo%1_%2.tif").arg(bits).arg(i));
            if (!writeSource(path, i, bits, icc)) {
                return false;
            }
            f.tiffs[bits].append(path);
        }
    }
    // jpgicc's sources: the 8-bit pixels as JPEG at quality 100.
    for (int i = 0; i < cImages; ++i) {
        const QString path = f.folder.filePath(QStringLiteral("photo8_%1.jpg").arg(i));
        if (!QImage(f.tiffs[8][i]).save(path, "JPEG", 100)) {
            return false;
        }
        f.jpegs.append(path);
    }
    f.output = f.folder.filePath("out");
    settle();
    return QDir().mkpath(f.output);
}

// Between iterations the files go; with BENCH_EXPORT_KEEP set to a folder, the files of each export run are moved
// into a folder of that name for the run (to compare the files two builds write) instead.
void clearOutput(const std::string& run = std::string()) {
    const QString keep = qEnvironmentVariable("BENCH_EXPORT_KEEP");
    if (!keep.isEmpty() && !run.empty()) {
        const QString into = QDir(keep).filePath(QString::fromStdString(run).replace(' ', '_'));
        QDir().mkpath(into);
        for (const QString& name : QDir(fixture().output).entryList(QDir::Files)) {
            // The names carry the time of the export: the source's name alone is kept.
            QFile::rename(QDir(fixture().output).filePath(name),
                          QDir(into).filePath(name.section('_', 0, 1) + QLatin1Char('.') + name.section('.', -1)));
        }
    }
    QDir(fixture().output).removeRecursively();
    QDir().mkpath(fixture().output);
    settle();
}

QString targetPath(Target target) {
    return target == Target::Cmyk ? QString::fromLatin1(cCmykPath) : fixture().adobeProfile;
}

// The seconds of the last iteration of each benchmark, for the ratios printed at the end.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> s;
    return s;
}

// The processor time of this process (who = RUSAGE_SELF) or of its ended children (RUSAGE_CHILDREN), in seconds:
// the work an image costs, which other programs on the machine change less than the wall clock.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every run sets the same counters (the CSV report needs them all on every row).
void report(benchmark::State& state, const std::string& key, double elapsed, double processor, double peak,
            double rise) {
    seconds()[key] = elapsed;
    const double images = cImages * double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["images/s"] = benchmark::Counter(images, benchmark::Counter::kIsRate);
    state.counters["cpu_s/image"] = processor / images;
    state.counters["peak_MB"] = peak;
    state.counters["rise_MB"] = rise;
}

// The peak memory of each export run by its key: the process's peak resident size during the run (reset before
// it), and what it rose by over the resident size before it.
struct Memory {
    double peak = 0;
    double rise = 0;
};
std::map<std::string, Memory>& memory() {
    static std::map<std::string, Memory> m;
    return m;
}

void exportBatch(benchmark::State& state, const Case& c, int threads) {
    const ProfileData target =
        c.target == Target::Cmyk
            ? ProfileService::createProfileData(QString::fromLatin1(cCmykPath), ProfileOrigin::FilePath)
            : Global::shared()->profileService->getProfileByName("Adobe RGB (1998)");
    const std::string key = std::string(c.name) + " export x" + std::to_string(threads);
    if (c.signedExport && !signingServer()) {
        report(state, key, 0, 0, 0, 0);
        state.SkipWithError("the stand-in signing service did not start");
        return;
    }
    QList<ExportJob> jobs;
    for (const QString& source : fixture().tiffs[c.bits]) {
        ExportJob job;
        job.sourcePath = source;
        job.exportFolder = fixture().output;
        job.exportFormat = QString::fromLatin1(c.format);
        job.targetProfile = target;
        job.intent = RenderingIntent::Perceptual;
        if (c.signedExport) {
            job.embedC2pa = true;
            job.contentCredentials = {true, "Bench Author", "https://bench.test", false};
            job.deviceId = QStringLiteral("bench-device");
        }
        jobs.append(job);
    }
    double elapsed = 0;
    Memory used;
    const double processorBefore = processorSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        ExportManager manager;
        if (c.signedExport) {
            const C2paConfiguration configuration = signingConfiguration();
            manager.setSigner([configuration](const ExportSigningRequest& request) {
                return ExportSigning::signWith(configuration, request);
            });
        }
        // Fewer threads than slots: the queue hands out its three slots, the pool runs this many tasks at once.
        manager.findChild<QThreadPool*>()->setMaxThreadCount(threads);
        int succeeded = -1;
        QString failure;
        QEventLoop loop;
        QObject::connect(&manager, &ExportManager::exportFailed, &loop,
                         [&](const QString&, const QString& error, ExportResult::C2paErrorType) { failure = error; });
        QObject::connect(&manager, &ExportManager::exportFinished, &loop, [&](int s, int) {
            succeeded = s;
            loop.quit();
        });
        const double before = double(BenchMeasuring::statusKilobytes("VmRSS:")) / 1024.0;
        BenchMeasuring::resetPeak();
        QElapsedTimer timer;
        timer.start();
        manager.startExport(jobs);
        loop.exec();
        elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        used.peak = double(BenchMeasuring::statusKilobytes("VmHWM:")) / 1024.0;
        used.rise = used.peak - before;
        if (succeeded != cImages) {
            report(state, key, elapsed, processorSeconds(RUSAGE_SELF) - processorBefore, used.peak, used.rise);
            state.SkipWithError(("an export failed: " + failure.toStdString()).c_str());
            return;
        }
        clearOutput(key);
    }
    memory()[key] = used;
    report(state, key, elapsed, processorSeconds(RUSAGE_SELF) - processorBefore, used.peak, used.rise);
}

// A file the reference tools make of image i, by its suffix.
QString referenceFile(int i, const char* suffix) {
    return fixture().output + QStringLiteral("/ref_%1.%2").arg(i).arg(QLatin1String(suffix));
}

// The file the reference's command for image i makes.
QString referenceOutput(const Case& c, int i) {
    const QString tool = QLatin1String(c.tool);
    return referenceFile(i, tool == QLatin1String("Jpgicc") ? "jpg" : tool == QLatin1String("Tificc") ? "tif" : "png");
}

// The reference's command for image i.
QStringList referenceCommand(const Case& c, int i) {
    const Fixture& f = fixture();
    const QString intent = QStringLiteral("-t0");
    const QString in = QStringLiteral("-i") + f.sourceProfile;
    const QString out = QStringLiteral("-o") + targetPath(c.target);
    const QString tool = QLatin1String(c.tool);
    if (tool == QLatin1String("Jpgicc")) {
        return {"jpgicc", "-n", "-e", in, out, intent, "-q75", f.jpegs[i], referenceOutput(c, i)};
    }
    const QString depth = c.target == Target::AdobeRgb && QLatin1String(c.format) == QLatin1String("TIFF")
                              ? QStringLiteral("-w16")
                              : QStringLiteral("-w8");
    const QString tiff = referenceFile(i, "tif");
    const QStringList tificc = {"tificc", "-n", "-e", in, out, intent, depth, f.tiffs.at(c.bits)[i], tiff};
    if (tool == QLatin1String("Tificc")) {
        return tificc;
    }
    // The conversion, then the same PNG encoding the export uses, in one shell process.
    const QString png = referenceOutput(c, i);
    const QString script =
        tificc.join(' ') + QStringLiteral(" && convert %1 -define png:compression-level=6 -define "
                                          "png:compression-filter=5 -define png:compression-strategy=1 PNG24:%2")
                               .arg(tiff, png);
    return {"sh", "-c", script};
}

void referenceBatch(benchmark::State& state, const Case& c, int parallel) {
    double elapsed = 0;
    const double processorBefore = processorSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QList<std::pair<QProcess*, int>> running;
        int next = 0;
        bool ok = true;
        while (next < cImages || !running.isEmpty()) {
            while (next < cImages && running.size() < parallel) {
                const QStringList command = referenceCommand(c, next);
                auto* process = new QProcess;
                process->start(command.first(), command.mid(1));
                running.append({process, next});
                ++next;
            }
            const auto [first, image] = running.takeFirst();
            ok = first->waitForFinished(-1) && first->exitCode() == 0 && ok;
            ok = StagedFile::syncFile(referenceOutput(c, image)) && ok;
            delete first;
        }
        elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        if (!ok) {
            report(state, std::string(c.name) + " reference x" + std::to_string(parallel), elapsed, 0, 0, 0);
            state.SkipWithError("the reference tool failed");
            return;
        }
        clearOutput();
    }
    report(state, std::string(c.name) + " reference x" + std::to_string(parallel), elapsed,
           processorSeconds(RUSAGE_CHILDREN) - processorBefore, 0, 0);
}

void registerCases() {
    for (const Case& c : cCases) {
        const std::string name(c.name);
        const std::string tool(c.tool ? c.tool : "");
        for (int n : {3, 1}) {
            const std::string suffix = n == 3 ? "_3Slots" : "_1Slot";
            benchmark::RegisterBenchmark(("BM_Export_" + name + suffix).c_str(),
                                         [c, n](benchmark::State& s) { exportBatch(s, c, n); })
                ->Unit(benchmark::kSecond)
                ->UseManualTime()
                ->Iterations(1);
        }
        if (!c.tool) {
            continue;
        }
        for (int n : {3, 1}) {
            const std::string processes = n == 3 ? "_3Processes" : "_1Process";
            benchmark::RegisterBenchmark(("BM_" + tool + "_" + name + processes).c_str(),
                                         [c, n](benchmark::State& s) { referenceBatch(s, c, n); })
                ->Unit(benchmark::kSecond)
                ->UseManualTime()
                ->Iterations(1);
        }
    }
}

// Throughput of a over b: b's seconds over a's.
double ratio(const std::string& a, const std::string& b) {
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
    for (const char* tool : {"tificc", "jpgicc", "convert"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::fprintf(stderr, "bench_export: %s is missing\n", tool);
            return 1;
        }
    }
    if (!prepare()) {
        std::fprintf(stderr, "bench_export: cannot prepare the sources\n");
        return 1;
    }
    registerCases();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The summary on standard error: standard output holds the report alone, in the format asked for.
    std::fprintf(stderr,
                 "\nThroughput ratios of the last iterations (goal on 8 cores: 3 slots >= 1.5x 3 processes, 1 slot >= "
                 "1.0x 1 process, 3 slots >= 1 slot, signed >= 0.8x unsigned), %d cores:\n",
                 QThread::idealThreadCount());
    for (const Case& c : cCases) {
        const std::string name(c.name);
        if (seconds().count(name + " export x3") == 0 && seconds().count(name + " export x1") == 0) {
            continue;
        }
        std::fprintf(stderr, "  %-22s", c.name);
        if (c.tool && seconds().count(name + " reference x3") + seconds().count(name + " reference x1") > 0) {
            std::fprintf(stderr, " 3 slots / 3 %s processes %.2fx   1 slot / 1 process %.2fx  ", c.tool,
                         ratio(name + " export x3", name + " reference x3"),
                         ratio(name + " export x1", name + " reference x1"));
        }
        if (c.unsignedPair) {
            const std::string pair(c.unsignedPair);
            std::fprintf(stderr, " signed / unsigned: 3 slots %.2fx   1 slot %.2fx  ",
                         ratio(name + " export x3", pair + " export x3"),
                         ratio(name + " export x1", pair + " export x1"));
        }
        std::fprintf(stderr, " 3 slots / 1 slot %.2fx\n", ratio(name + " export x3", name + " export x1"));
    }
    for (const Case& c : cCases) {
        const auto m = memory().find(std::string(c.name) + " export x3");
        if (c.bits != 16 || m == memory().end()) {
            continue;
        }
        std::fprintf(stderr,
                     "Three 24 MP 16-bit exports at once (%s, 3 slots): peak resident %.0f MB, %.0f MB above the "
                     "resident size before the run (%.0f MB a slot).\n",
                     c.name, m->second.peak, m->second.rise, m->second.rise / 3.0);
    }
    return 0;
}
