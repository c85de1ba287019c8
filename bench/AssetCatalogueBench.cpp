// The asset catalogue with 500 generated images: adding a folder until every thumbnail is made and cached, and a
// later start that reads them back from the cache. "gui_gap_ms" is the longest the GUI thread's event loop went
// without running a 1 ms timer while the catalogue worked: thumbnails are decoded on the pool, so it stays small.
// And the thumbnail strip over a catalogue of thousands of photographs, through the real strip, catalogue and dialogs
// (every dialog is answered at once, as a user who clicks OK or Yes):
//  - MissingAtStart/5000: a start at which none of the 5,000 catalogued files is there (a card not mounted), until
//    the strip is empty and database.json holds no entry;
//  - ClearAll/5000: Clear all with 5,000 photographs shown, until the strip, the thumbnail cache and database.json
//    are empty;
//  - RemoveOne/20000: removing one photograph of 20,000, until database.json holds the others;
//  - AddAndClear/3000: adding a folder of 3,000 new photographs until every thumbnail is made and shown, then Clear
//    all;
//  - StartAndClear/20000: a start with 20,000 photographs whose thumbnails are cached, then Clear all.
// "gui_gap_ms" is the longest the window's event loop went without running a 1 ms timer: what the user feels as a
// frozen window. A start waits until every row is in the strip (only the thumbnails on view are read at start).
// "rss_per_row_kb" is the resident memory the rows added, per row, against "pixmap_kb", a decoded 320 x 240
// thumbnail; "rss_kept_after_clear_mb" is what of it was still resident after Clear all.
// Real time, one iteration each: a run builds thousands of files.
#include "AssetDatabaseService.h"
#include "Global.h"
#include "KXDialogContentView.h"
#include "MiscServices.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <unistd.h>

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

QString databasePath() {
    return QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json");
}

QString thumbnailFolder() {
    return MiscServices::vistrelLocation(VT_ImageThumbnails);
}

void clearCatalogue() {
    QFile::remove(databasePath());
    QDir(thumbnailFolder()).removeRecursively();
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

// Resident memory of the process, in bytes.
double residentBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// A camera-like picture: a gradient with grain, as JPEG at quality 90.
QString makeJpeg(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(32));
            line[x] = qRgb((x / 4) & 255, (y / 3 + noise) & 255, (x + y) / 8 & 255);
        }
    }
    image.save(path, "JPG", 90);
    return path;
}

// The same bytes under many names: hard links cost the disk nothing, and each is a file of its own to the catalogue.
void linkCopies(const QString& original, const QStringList& names) {
    for (const QString& name : names) {
        QFile::remove(name);
        if (::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()) != 0)
            QFile::copy(original, name);
    }
}

// N photographs (links of one 1024 x 768 JPEG) in a folder of their own.
QStringList photographs(int count, const QString& folderName) {
    static const QString original = makeJpeg(home().filePath("photograph.jpg"), 1024, 768);
    const QString folder = home().filePath(folderName);
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QString("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QChar('0')));
    linkCopies(original, paths);
    return paths;
}

// database.json over the given files, each with a cached thumbnail (a link of one JPEG of the given size) unless
// the size is empty.
void writeCatalogue(const QStringList& paths, QSize cachedThumbnail) {
    QDir(thumbnailFolder()).removeRecursively();
    const QString cached =
        home().filePath(QString("cached-%1x%2.jpg").arg(cachedThumbnail.width()).arg(cachedThumbnail.height()));
    if (!cachedThumbnail.isEmpty() && !QFileInfo::exists(cached))
        makeJpeg(cached, cachedThumbnail.width(), cachedThumbnail.height());
    QJsonArray entries;
    QStringList thumbnails;
    for (const QString& path : paths) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entries.append(QJsonObject{{"id", id}, {"path", path}, {"lastModified", "2024-03-01T10:20:30Z"}});
        thumbnails.append(thumbnailFolder() + id + ".JPG");
    }
    if (!cachedThumbnail.isEmpty())
        linkCopies(cached, thumbnails);
    QFile file(databasePath());
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson());
}

int storedEntries() {
    QFile file(databasePath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(QJsonDocument::fromJson(file.readAll()).object().value("assets").toArray().size());
}

// The strip in a window of its own over a fresh catalogue of database.json, as the main window holds it.
class Strip {
public:
    Strip() {
        Global* global = Global::shared();
        delete global->assetDatabaseService;
        global->assetDatabaseService = new AssetDatabaseService;
        host = std::make_unique<QWidget>();
        host->resize(892, 180);
        strip = new ThumbnailsWidget;
        strip->addToQWidget(host.get());
        strip->setFrame(QRectF(0, 0, 892, 180));
        host->show();
        QCoreApplication::processEvents();
        QObject::connect(catalogue(), &AssetDatabaseService::assetUpdated, strip, [this] { ++delivered; });
    }
    ~Strip() {
        host.reset();
        delete Global::shared()->assetDatabaseService;
        Global::shared()->assetDatabaseService = nullptr;
    }
    AssetDatabaseService* catalogue() const { return Global::shared()->assetDatabaseService; }
    int rows() const { return strip->thumbnailModel->rowCount(); }
    // Thumbnails delivered: counted as the catalogue delivers them (the strip takes each at once), so that asking
    // costs the event loop nothing. Those of the rows on view may come twice (read again ahead of an addition's).
    int readyRows() const { return delivered; }

    ThumbnailsWidget* strip = nullptr;

private:
    std::unique_ptr<QWidget> host;
    int delivered = 0;
};

// Runs the event loop from start() until done() holds; returns the longest gap between 1 ms timer ticks, in ms.
// done() is asked every 5 ms; it must be cheap.
double longestGap(const std::function<void()>& start, const std::function<bool()>& done, benchmark::State& state,
                  int timeoutMs = 1800000) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(1);
    QElapsedTimer sinceTick, total;
    qint64 gap = 0;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gap = std::max(gap, sinceTick.nsecsElapsed());
        sinceTick.restart();
        if (++ticks % 5 == 0 && done())
            loop.quit();
        if (total.elapsed() > timeoutMs) {
            state.SkipWithError("did not finish in time");
            loop.quit();
        }
    });
    sinceTick.start();
    total.start();
    ticker.start();
    start();
    gap = std::max(gap, sinceTick.nsecsElapsed());
    sinceTick.restart();
    loop.exec();
    return double(gap) / 1e6;
}

void BM_MissingAtStart(benchmark::State& state) {
    const int count = int(state.range(0));
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QString("/media/card-not-mounted/DCIM/IMG_%1.jpg").arg(i, 5, 10, QChar('0')));
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeCatalogue(paths, QSize());
        Strip strip;
        state.ResumeTiming();
        gap = longestGap([&] { strip.strip->initialize(); },
                         [&] { return strip.rows() == 0 && QFileInfo(databasePath()).size() < 64; }, state);
        if (storedEntries() != 0)
            state.SkipWithError("database.json still holds entries");
    }
    state.counters["gui_gap_ms"] = gap;
}
BENCHMARK(BM_MissingAtStart)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ClearAll(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList paths = photographs(count, QString("clear-%1").arg(count));
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeCatalogue(paths, QSize(320, 240));
        Strip strip;
        longestGap([&] { strip.strip->initialize(); }, [&] { return strip.rows() == count; }, state);
        state.ResumeTiming();
        gap = longestGap([&] { strip.strip->onClearAllClicked(); },
                         [&] {
                             return strip.rows() == 0 && QFileInfo(databasePath()).size() < 64 &&
                                    QDir(thumbnailFolder()).isEmpty();
                         },
                         state);
    }
    state.counters["gui_gap_ms"] = gap;
}
BENCHMARK(BM_ClearAll)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RemoveOne(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList paths = photographs(count, QString("remove-%1").arg(count));
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Small cached thumbnails: this one is about the catalogue's bookkeeping, not about pixmaps.
        writeCatalogue(paths, QSize(32, 24));
        Strip strip;
        longestGap([&] { strip.strip->initialize(); }, [&] { return strip.rows() == count; }, state);
        const QString removed = strip.catalogue()->getAssets().at(count / 2).id;
        const qint64 sizeBefore = QFileInfo(databasePath()).size();
        state.ResumeTiming();
        gap = longestGap([&] { strip.catalogue()->removeAsset(removed); },
                         [&] { return strip.rows() == count - 1 && QFileInfo(databasePath()).size() < sizeBefore; },
                         state);
        state.PauseTiming();
        if (storedEntries() != count - 1)
            state.SkipWithError("database.json does not hold the others");
        state.ResumeTiming();
    }
    state.counters["gui_gap_ms"] = gap;
}
BENCHMARK(BM_RemoveOne)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Memory of the rows: what they added to the resident set once every thumbnail is shown, and what is still
// resident after Clear all.
void reportMemory(benchmark::State& state, double baseline, double withRows, double afterClear, int rows) {
    constexpr double pixmapBytes = 320.0 * 240.0 * 4.0;
    state.counters["rows"] = rows;
    state.counters["pixmap_kb"] = pixmapBytes / 1024.0;
    state.counters["rss_per_row_kb"] = (withRows - baseline) / rows / 1024.0;
    state.counters["per_row_vs_pixmap"] = (withRows - baseline) / rows / pixmapBytes;
    state.counters["rss_kept_after_clear_mb"] = (afterClear - baseline) / 1048576.0;
}

void clearAndSettle(Strip& strip, benchmark::State& state, double* gap) {
    *gap = longestGap([&] { strip.strip->onClearAllClicked(); },
                      [&] { return strip.rows() == 0 && QDir(thumbnailFolder()).isEmpty(); }, state);
    // Whatever the catalogue still does after the strip went empty (its save, the files) ends within a second.
    longestGap([] {},
               [t = QElapsedTimer()]() mutable {
                   if (!t.isValid())
                       t.start();
                   return t.elapsed() > 1000;
               },
               state);
}

void BM_AddAndClear(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList paths = photographs(count, QString("add-%1").arg(count));
    for (auto _ : state) {
        clearCatalogue();
        Strip strip;
        strip.strip->initialize();
        QCoreApplication::processEvents();
        const double baseline = residentBytes();
        const double addGap = longestGap(
            [&] { strip.catalogue()->addUrls({QUrl::fromLocalFile(home().filePath(QString("add-%1").arg(count)))}); },
            [&] { return strip.rows() == count && strip.readyRows() >= count; }, state);
        const double withRows = residentBytes();
        double clearGap = 0;
        clearAndSettle(strip, state, &clearGap);
        reportMemory(state, baseline, withRows, residentBytes(), count);
        state.counters["gui_gap_ms"] = addGap;
        state.counters["clear_gap_ms"] = clearGap;
    }
}
BENCHMARK(BM_AddAndClear)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StartAndClear(benchmark::State& state) {
    const int count = int(state.range(0));
    const QStringList paths = photographs(count, QString("start-%1").arg(count));
    for (auto _ : state) {
        writeCatalogue(paths, QSize(320, 240));
        Strip strip;
        const double baseline = residentBytes();
        const double startGap =
            longestGap([&] { strip.strip->initialize(); }, [&] { return strip.rows() == count; }, state);
        const double withRows = residentBytes();
        double clearGap = 0;
        clearAndSettle(strip, state, &clearGap);
        reportMemory(state, baseline, withRows, residentBytes(), count);
        state.counters["gui_gap_ms"] = startGap;
        state.counters["clear_gap_ms"] = clearGap;
    }
}
BENCHMARK(BM_StartAndClear)->Arg(3000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
    Global::shared()->initialize();
    // Every dialog the strip presents is answered at once with OK or Yes.
    KXDialogContentView::setPresentHook([](KXDialogContentView* view, QWidget*, const QString&) { view->accept(); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    KXDialogContentView::setPresentHook({});
    return 0;
}
