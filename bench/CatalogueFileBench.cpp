// database.json at a photographer's scale: a catalogue of COUNT photographs whose paths are PATH bytes long, as the
// program writes it, is read by a start of the catalogue, saved again by the program and read by the next start.
// Each case is its own benchmark, one iteration:
//  - file_mb: the size of database.json as the program saved it;
//  - load_s, save_s, reload_s: the first start's read, the program's own save, the next start's read;
//  - survived: the photographs the next start holds, against "count": the whole catalogue survives a restart when
//    they are equal;
//  - peak_mb: the highest resident size of the process during the case, over its resident size at its start (the
//    peak set back to it: a resident size read alone may lag behind memory freed just before).
// BM_ReadEntries times the reader alone on the bytes in memory; BM_StartUpRead a start's whole read of the file.
// Their heap_mb is the most the heap held during a read over what it held before, sampled every 20 milliseconds in a
// read of its own, untimed (the resident size would count memory freed before the read and taken again by it).
// Run by hand: build/bench/CatalogueFileBench [--benchmark_filter=...].
#include "AssetData.h"
#include "AssetDatabaseService.h"
#include "BenchMeasuring.h"
#include "CatalogueCapacity.h"
#include "CatalogueReader.h"
#include "CatalogueWriter.h"
#include "Global.h"
#include "MiscServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

QString databasePath() {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json");
}

// A photograph's path of exactly `bytes` bytes, as a card's folders name them, the shoot's folder taking up the rest.
QString photographPath(int index, int bytes) {
    const QString file = QStringLiteral("/DSC_%1.NEF").arg(index, 7, 10, QLatin1Char('0'));
    const QString start = QStringLiteral("/home/photographer/Pictures/%1/").arg(2000 + index % 25);
    const qsizetype rest = qMax<qsizetype>(1, bytes - start.size() - file.size());
    QString shoot = QStringLiteral("shoot %1 ").arg(index / 250);
    while (shoot.size() < rest)
        shoot += QLatin1Char('x');
    return start + shoot.left(rest) + file;
}

QList<AssetData> catalogueOf(int count, int pathBytes) {
    QList<AssetData> assets;
    assets.reserve(count);
    const QDateTime taken = QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = photographPath(i, pathBytes);
        asset.lastModified = taken.addSecs(i);
        asset.fileSize = 24'000'000 + i; // a 24-megapixel RAW file
        assets.append(asset);
    }
    return assets;
}

// The most the heap holds from its construction to stop(), over what it held at its construction, in megabytes.
class HeapPeak {
public:
    HeapPeak()
        : start(inUse())
        , sampler([this] {
            while (!stopped.load()) {
                peak = std::max(peak, inUse());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }) {}
    double stop() {
        stopped = true;
        sampler.join();
        peak = std::max(peak, inUse());
        return double(peak - start) / 1048576.0;
    }

private:
    static qint64 inUse() {
        const struct mallinfo2 info = mallinfo2();
        return qint64(info.uordblks + info.hblkhd);
    }
    const qint64 start;
    qint64 peak = 0;
    std::atomic<bool> stopped = false;
    std::thread sampler;
};

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_Restart(benchmark::State& state) {
    const int count = int(state.range(0));
    const int pathBytes = int(state.range(1));
    double loadS = 0, saveS = 0, reloadS = 0;
    qsizetype survived = 0;
    qint64 fileBytes = 0;
    qint64 peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            const QList<AssetData> assets = catalogueOf(count, pathBytes);
            QFile file(databasePath());
            if (!file.open(QIODevice::WriteOnly) || file.write(CatalogueWriter::databaseBytes(assets)) < 0) {
                state.SkipWithError("database.json could not be written");
                return;
            }
        }
        for (const QString& kept : QDir(MiscServices::vistrelLocation(VT_Config)).entryList({"database.json.kept-*"}))
            QFile::remove(MiscServices::vistrelLocation(VT_Config) + kept);
        BenchMeasuring::resetPeak();
        const qint64 before = BenchMeasuring::statusKilobytes("VmHWM:");
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        auto first = std::make_unique<AssetDatabaseService>();
        loadS = seconds(timer);
        timer.restart();
        first->saveDatabase();
        saveS = seconds(timer);
        first.reset();
        fileBytes = QFileInfo(databasePath()).size();
        timer.restart();
        AssetDatabaseService next;
        reloadS = seconds(timer);
        survived = next.getAssets().size();
        peakKb = BenchMeasuring::statusKilobytes("VmHWM:") - before;
    }
    state.counters["count"] = count;
    state.counters["path_bytes"] = pathBytes;
    state.counters["file_mb"] = double(fileBytes) / 1048576.0;
    state.counters["load_s"] = loadS;
    state.counters["save_s"] = saveS;
    state.counters["reload_s"] = reloadS;
    state.counters["survived"] = double(survived);
    state.counters["peak_mb"] = double(peakKb) / 1024.0;
}
BENCHMARK(BM_Restart)
    ->Args({100000, 72})
    ->Args({120000, 104})
    ->Args({120000, 255})
    ->Args({1000000, 255})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

// The program's own form of database.json for the catalogue, in memory: what each save costs the writer's thread.
void BM_DatabaseBytes(benchmark::State& state) {
    const QList<AssetData> assets = catalogueOf(int(state.range(0)), int(state.range(1)));
    qsizetype bytes = 0;
    for (auto _ : state)
        bytes = CatalogueWriter::databaseBytes(assets).size();
    state.counters["file_mb"] = double(bytes) / 1048576.0;
}
BENCHMARK(BM_DatabaseBytes)->Args({120000, 255})->Args({1000000, 255})->Unit(benchmark::kMillisecond)->Iterations(1);

// The entries of database.json's bytes, as a start reads them.
void BM_ReadEntries(benchmark::State& state) {
    const QByteArray bytes = CatalogueWriter::databaseBytes(catalogueOf(int(state.range(0)), int(state.range(1))));
    qsizetype entries = 0;
    double heapMb = 0;
    for (auto _ : state) {
        entries = qsizetype(CatalogueReader::read(bytes, CatalogueCapacity::maxAssets).entries.size());
        // The heap is looked at in a read of its own: looking takes the allocator's locks.
        state.PauseTiming();
        HeapPeak heap;
        CatalogueReader::read(bytes, CatalogueCapacity::maxAssets);
        heapMb = heap.stop();
        state.ResumeTiming();
    }
    state.counters["entries"] = double(entries);
    state.counters["heap_mb"] = heapMb;
}
BENCHMARK(BM_ReadEntries)->Args({120000, 255})->Args({1000000, 255})->Unit(benchmark::kMillisecond)->Iterations(1);

// A start's whole read of database.json, off the window's thread: from the catalogue's creation to the moment its
// photographs are there to be shown (the entries read, checked and indexed).
void BM_StartUpRead(benchmark::State& state) {
    {
        QFile file(databasePath());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(CatalogueWriter::databaseBytes(catalogueOf(int(state.range(0)), int(state.range(1))))) < 0) {
            state.SkipWithError("database.json could not be written");
            return;
        }
    }
    qsizetype read = 0;
    double heapMb = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto service = std::make_unique<AssetDatabaseService>();
        read = service->getAssets().size();
        // Its end is no part of a start.
        state.SetIterationTime(seconds(timer));
        service.reset();
        // The heap is looked at in a start of its own: looking takes the allocator's locks.
        HeapPeak heap;
        service = std::make_unique<AssetDatabaseService>();
        service->getAssets();
        heapMb = heap.stop();
        service.reset();
    }
    state.counters["photographs"] = double(read);
    state.counters["heap_mb"] = heapMb;
}
BENCHMARK(BM_StartUpRead)
    ->Args({120000, 255})
    ->Args({1000000, 255})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // A private data folder: the benchmark never touches the user's catalogue.
    QTemporaryDir home(QDir::tempPath() + "/vistrel-catalogue-file-XXXXXX");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
