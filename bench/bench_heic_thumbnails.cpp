// The catalogue's thumbnails of 48-megapixel HEIC photographs (8000 x 6000, as today's phones take them), made by the
// real thumbnail task (read, fit into 320 x 240, render to sRGB, write the cached JPEG) five at once, on a pool of the
// catalogue's size sharing the catalogue's decode budget, beside vipsthumbnail (Debian's libvips-tools, when
// installed) making the same thumbnails of the same files in five processes at once. Three kinds of file, written at
// run time from a generated photograph, at quality 80 unless said:
//   plain   the picture alone, one coded picture (heif-enc, Debian's libheif-examples): 33 MB
//   plain60 the same at quality 60, 15 MB, nearer what cameras write
//   grid    the picture in 512 x 512 tiles of a grid, as phones code their photographs (heif-enc writes no grids:
//           the tests' own box writer lays out the tiles libheif's encoder codes)
//   thumb   the picture and a 320 x 240 thumbnail image of its own, as phones write them (heif-enc -t 320)
// For each kind, each in a fresh process of this program, so that memory an earlier run left with the allocator does
// not hide a rise:
//   one     what the task's estimate of one thumbnail is (what the decode budget is asked for), and how far the
//           process's peak resident size rose while it made that thumbnail (the estimate should hold: rise/estimate
//           at most 1.25)
//   five    the wall time of five thumbnails at once, and the rise of the peak resident size against the budget
// and vipsthumbnail's wall time for five at once and the largest peak resident size of one of its processes.
//
// Run: build/bench/bench_heic_thumbnails [--runs N] [--folder DIR] [--kinds K,K...]: the median of N runs of each
// timing (3 by default); the photographs kept in DIR and used again by later runs (written anew in a temporary folder
// without it); only the kinds named (all by default).
#include "BenchMeasuring.h"
#include "BenchScene.h"
#include "CraftedHeif.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "ProcessMemory.h"
#include "reading/ImageLimits.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;
constexpr int kAtOnce = 5;

// The photograph as a Y4M picture (full-range BT.601 YCbCr, 4:2:0), which heif-enc reads without decoding anything.
bool writeY4m(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray("YUV4MPEG2 W") + QByteArray::number(kWidth) + " H" + QByteArray::number(kHeight) +
               " F25:1 Ip A1:1 C420jpeg\nFRAME\n");
    const Scene scene(kWidth, kHeight);
    QByteArray luma(qsizetype(kWidth) * kHeight, Qt::Uninitialized);
    QByteArray cb(qsizetype(kWidth / 2) * (kHeight / 2), Qt::Uninitialized);
    QByteArray cr(cb.size(), Qt::Uninitialized);
    std::vector<unsigned char> rows[2] = {std::vector<unsigned char>(size_t(kWidth) * 3),
                                          std::vector<unsigned char>(size_t(kWidth) * 3)};
    const auto clamp = [](double v) { return char(std::clamp(int(v + 0.5), 0, 255)); };
    for (int y = 0; y < kHeight; y += 2) {
        scene.row(y, kWidth, rows[0].data());
        scene.row(y + 1, kWidth, rows[1].data());
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = &rows[r][size_t(x) * 3];
                luma[qsizetype(y + r) * kWidth + x] = clamp(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
            }
        for (int x = 0; x < kWidth; x += 2) {
            double red = 0, green = 0, blue = 0;
            for (int r = 0; r < 2; ++r)
                for (int dx = 0; dx < 2; ++dx) {
                    const unsigned char* p = &rows[r][size_t(x + dx) * 3];
                    red += p[0] / 4.0;
                    green += p[1] / 4.0;
                    blue += p[2] / 4.0;
                }
            const qsizetype at = qsizetype(y / 2) * (kWidth / 2) + x / 2;
            cb[at] = clamp(128 - 0.168736 * red - 0.331264 * green + 0.5 * blue);
            cr[at] = clamp(128 + 0.5 * red - 0.418688 * green - 0.081312 * blue);
        }
    }
    return file.write(luma) == luma.size() && file.write(cb) == cb.size() && file.write(cr) == cr.size();
}

// The photograph in 512 x 512 tiles of a grid, each tile coded by libheif's encoder at quality 80.
bool writeGrid(const QString& path) {
    constexpr int kTile = 512;
    const Scene scene(kWidth, kHeight);
    QImage photo(kWidth, kHeight, QImage::Format_RGB888);
    if (photo.isNull())
        return false;
    for (int y = 0; y < kHeight; ++y)
        scene.row(y, kWidth, photo.scanLine(y));
    CraftedHeif::Grid grid;
    grid.columns = (kWidth + kTile - 1) / kTile;
    grid.rows = (kHeight + kTile - 1) / kTile;
    grid.width = kWidth;
    grid.height = kHeight;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            // Tiles past the canvas's edge are filled out with black, as encoders pad them.
            QImage tile(kTile, kTile, QImage::Format_RGB888);
            tile.fill(Qt::black);
            QPainter painter(&tile);
            painter.drawImage(0, 0, photo, column * kTile, row * kTile, kTile, kTile);
            painter.end();
            grid.tiles.append(CraftedHeif::encode(tile));
            if (grid.tiles.last().data.isEmpty())
                return false;
            grid.cells.append(row * grid.columns + column);
        }
    QFile file(path);
    const QByteArray bytes = CraftedHeif::grid(grid);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Makes the thumbnails of the files at once on a pool of the catalogue's size; the wall time in seconds, or a negative
// one when a thumbnail failed.
double makeThumbnails(const QStringList& files) {
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount() / 2 + 1);
    std::atomic<int> failed{0};
    QElapsedTimer timer;
    timer.start();
    const QStringList ids = BenchMeasuring::startThumbnails(pool, files, failed);
    pool.waitForDone();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    BenchMeasuring::removeThumbnails(ids);
    return failed > 0 ? -1.0 : seconds;
}

// In a fresh process: "one FILE" prints the estimate and the rise of the peak in megabytes; "five FILE..." the wall
// time and the rise of the peak.
int measureHere(const QStringList& arguments) {
    const QStringList files = arguments.mid(1);
    // The services' own start (profiles, tables) is not the thumbnail's.
    const qint64 before = BenchMeasuring::statusKilobytes("VmRSS:");
    BenchMeasuring::resetPeak();
    const double seconds = makeThumbnails(files);
    const double rise = double(BenchMeasuring::statusKilobytes("VmHWM:") - before) / 1024.0;
    if (arguments.value(0) == QLatin1String("one")) {
        const double estimate = double(ImageServicesWrapper().thumbnailMemory(files.value(0))) / double(1 << 20);
        std::printf("%.3f %.1f %.1f\n", seconds, estimate, rise);
    } else {
        std::printf("%.3f %.1f\n", seconds, rise);
    }
    return seconds < 0 ? 1 : 0;
}

QList<double> measureElsewhere(const QString& mode, const QStringList& files) {
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--measure"), mode} + files);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    QList<double> values;
    for (const QByteArray& value : process.readAllStandardOutput().trimmed().split(' '))
        values << value.toDouble();
    return values;
}

// vipsthumbnail on each file at once; the wall time and the largest peak resident size of one process (megabytes).
QList<double> vips(const QStringList& files, const QString& output) {
    QElapsedTimer timer;
    timer.start();
    QList<QProcess*> running;
    for (const QString& file : files) {
        auto* process = new QProcess;
        process->start("/usr/bin/time",
                       {"-f", "%M", "vipsthumbnail", file, "--size", "320x240", "-o", output + "/%s.jpg[Q=90]"});
        running << process;
    }
    bool ok = true;
    double peak = 0;
    for (QProcess* process : std::as_const(running)) {
        ok = process->waitForFinished(-1) && process->exitCode() == 0 && ok;
        const QList<QByteArray> lines = process->readAllStandardError().trimmed().split('\n');
        peak = std::max(peak, lines.value(lines.size() - 1).toDouble() / 1024.0);
        delete process;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!ok)
        return {};
    return {seconds, peak};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the application sets its allocator: the pool's peak is then what the program's would be.
    ProcessMemory::tuneAllocator();
    QApplication app(argc, argv);
    Global::shared()->initialize();
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--measure"))
        return measureHere(arguments.mid(1));
    int runs = 3;
    QString kept;
    QStringList chosen;
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--runs"))
            runs = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--folder"))
            kept = arguments[i + 1];
        else if (arguments[i] == QLatin1String("--kinds"))
            chosen = arguments[i + 1].split(QLatin1Char(','));
    }

    if (QStandardPaths::findExecutable("heif-enc").isEmpty()) {
        std::fprintf(stderr, "heif-enc is not installed (Debian's libheif-examples)\n");
        return 1;
    }
    const bool withVips = !QStandardPaths::findExecutable("vipsthumbnail").isEmpty();
    if (!withVips)
        std::fprintf(stderr, "vipsthumbnail is not installed (Debian's libvips-tools): measuring the task alone\n");
    // The photographs are written in a folder of their own, or kept (and used again) in the one given.
    QTemporaryDir temporary;
    const QDir folder(kept.isEmpty() ? temporary.path() : kept);
    QDir().mkpath(folder.path());
    const QString y4m = folder.filePath("photo.y4m");
    if (!QFileInfo::exists(y4m)) {
        std::fprintf(stderr, "Writing the %d x %d photograph...\n", kWidth, kHeight);
        if (!writeY4m(y4m))
            return 1;
    }
    const struct {
        const char* name;
        QStringList options;
    } kinds[] = {
        {"plain", {"-q", "80"}}, {"plain60", {"-q", "60"}}, {"grid", {}}, {"thumb", {"-q", "80", "-t", "320"}}};
    const QString output = folder.filePath("vips");
    QDir().mkpath(output);
    std::printf("HEIC %d x %d, %d thumbnails at once; decode budget %lld MB\n", kWidth, kHeight, kAtOnce,
                ImageLimits::thumbnailPoolMemory >> 20);
    std::printf("%-7s %9s %9s %7s %8s %10s %8s %10s %9s\n", "kind", "estimate", "rise(1)", "ratio", "task(5)",
                "peak(5)", "vips(5)", "vips peak", "task/vips");
    for (const auto& kind : kinds) {
        if (!chosen.isEmpty() && !chosen.contains(QLatin1String(kind.name)))
            continue;
        QStringList files;
        const QString first = folder.filePath(QStringLiteral("%1_0.heic").arg(kind.name));
        if (!QFileInfo::exists(first)) {
            const bool written =
                qstrcmp(kind.name, "grid") == 0
                    ? writeGrid(first)
                    : run("heif-enc", QStringList{"-p", "chroma=420"} + kind.options + QStringList{"-o", first, y4m});
            if (!written)
                return 1;
        }
        files << first;
        for (int i = 1; i < kAtOnce; ++i) {
            const QString copy = folder.filePath(QStringLiteral("%1_%2.heic").arg(kind.name).arg(i));
            if (!QFileInfo::exists(copy))
                QFile::copy(first, copy);
            files << copy;
        }
        std::vector<double> taskTimes, taskPeaks, vipsTimes, vipsPeaks;
        QList<double> one;
        for (int r = 0; r < runs; ++r) {
            one = measureElsewhere("one", {first});
            const QList<double> five = measureElsewhere("five", files);
            if (one.size() != 3 || five.size() != 2) {
                std::fprintf(stderr, "a thumbnail of %s failed\n", kind.name);
                return 1;
            }
            taskTimes.push_back(five[0]);
            taskPeaks.push_back(five[1]);
            if (withVips) {
                const QList<double> v = vips(files, output);
                if (v.size() == 2) {
                    vipsTimes.push_back(v[0]);
                    vipsPeaks.push_back(v[1]);
                }
            }
        }
        const double task = median(taskTimes);
        const double vipsTime = median(vipsTimes);
        std::printf("%-7s %7.0fMB %7.0fMB %7.2f %7.2fs %8.0fMB %7.2fs %8.0fMB %9.2f\n", kind.name, one[1], one[2],
                    one[1] > 0 ? one[2] / one[1] : 0.0, task, *std::max_element(taskPeaks.begin(), taskPeaks.end()),
                    vipsTime, vipsPeaks.empty() ? -1.0 : *std::max_element(vipsPeaks.begin(), vipsPeaks.end()),
                    vipsTime > 0 ? task / vipsTime : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
