// The catalogue at a photographer's scale in the real main window: how long the window stops answering while a large
// folder tree is dropped, while photographs are removed and the catalogue cleared, how soon it is shown and usable at
// a start, and how much memory it holds after a start and after an import. One size and one road per process, so
// that each resident size is its own:
//
//     CatalogueDropBench start COUNT [WORKDIR]   a start with COUNT catalogued photographs whose thumbnails are
//                                                cached (usable_ms: a click on the first cell has opened its
//                                                photograph; catalogue_loaded_ms: database.json has been read;
//                                                first_row_ms: the strip shows a row), then a removal of one, a
//                                                removal of 100 and Clear all
//     CatalogueDropBench drop COUNT [WORKDIR]    a start with an empty catalogue, then a drop of a tree of COUNT new
//                                                photographs (folders of 250) until every thumbnail is made, then
//                                                Clear all
//
// VD_BENCH_BUSY=N starts N processes that each keep a core busy (a loop at the same priority) once the files are
// made, beside the one measured, until it ends: another program using part of the machine. The load averages of the
// machine at the start and at the end are printed with the figures (load_start, load_end).
//
// Run it under a display (xvfb-run -a -s "-screen 0 1920x1080x24"); without one it runs offscreen. The photographs
// are hard links of a few hundred distinct small JPEGs, made once under WORKDIR (default /tmp/vcd) and used again by
// later runs; each run's
// data folder is WORKDIR/home-ROAD-COUNT, emptied first. A dropped photograph gets its own thumbnail, made from its
// file: the cache then holds COUNT distinct thumbnails until Clear all removes them.
//
// "block" figures are the longest the event loop went without running a 1 ms timer (what the user feels as a frozen
// window), each from the moment the action was asked for until the catalogue has settled (VD_BENCH_BLOCKS=MS prints
// each gap of at least MS ms as it happens). Times are from the start of
// the process. Printed as one line of name=value pairs. Measured by hand, never by the test suite.
#include "AssetDatabaseService.h"
#include "BenchMeasuring.h"
#include "CatalogueWriter.h"
#include "DropGroupBox.h"
#include "Global.h"
#include "KXDialogContentView.h"
#include "MainWindow.h"
#include "MiscServices.h"
#include "PannableListView.h"
#include "ProcessMemory.h"
#include "SplitView.h"
#include "StartUp.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kDistinctPhotographs = 300;
constexpr int kFolderSize = 250;

QElapsedTimer processClock;
QString figures;

void report(const char* name, double value, int decimals = 1) {
    figures += QStringLiteral("%1=%2 ").arg(QLatin1String(name)).arg(value, 0, 'f', decimals);
}

// A ratio is held against a bound of 1.2: one decimal would hide where it lies.
void reportRatio(const char* name, double value) {
    report(name, value, 2);
}

double residentMb() {
    return double(ProcessMemory::residentBytes()) / 1048576.0;
}

// The resident memory of the process's own (heap, stacks, anonymous maps), without the pages of the program's and its
// libraries' files: those a road first uses (the JPEG codec, the TLS and ICU libraries) stay resident after it, shared
// and given back by the system when it needs them, and say nothing of what the catalogue holds.
double anonymousMb() {
    return double(BenchMeasuring::statusKilobytes("RssAnon:")) / 1024.0;
}

void makeJpeg(const QString& path, int width, int height, int number) {
    if (QFileInfo::exists(path))
        return;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x + number * 7) & 255, (y + ((x ^ y) & 15)) & 255, (x + y + number * 13) / 4 & 255);
    }
    QPainter(&image).fillRect(QRect(number % (width / 2), height / 4, width / 5, height / 5), QColor(0, 200, 40));
    image.save(path, "JPG", 90);
}

QString distinctPhotograph(const QString& work, int i) {
    const QString folder = work + "/distinct";
    QDir().mkpath(folder);
    const int number = i % kDistinctPhotographs;
    const QString path = QString("%1/d%2.jpg").arg(folder).arg(number);
    makeJpeg(path, 480, 360, number);
    return path;
}

// The path of photograph i of a tree: folders of 250, kept short.
QString treePath(const QString& root, int i) {
    return QString("%1/%2/IMG_%3.jpg").arg(root).arg(i / kFolderSize, 4, 10, QChar('0')).arg(i, 6, 10, QChar('0'));
}

QStringList makeTree(const QString& root, int count, const QString& work) {
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = treePath(root, i);
        if (i % kFolderSize == 0)
            QDir().mkpath(QFileInfo(path).path());
        BenchMeasuring::linkTo(distinctPhotograph(work, i), path);
        paths.append(path);
    }
    return paths;
}

// The catalogue of the photographs with their cached thumbnails, as database.json of this process's data folder,
// written as the program writes it.
void writeCatalogue(const QStringList& paths, const QString& work) {
    const QString cached = work + "/cached.jpg";
    makeJpeg(cached, 320, 240, 1);
    const QString thumbnails = MiscServices::vistrelLocation(VT_ImageThumbnails);
    QList<AssetData> assets;
    assets.reserve(paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        const QFileInfo photo(paths.at(i));
        AssetData asset;
        asset.id = QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces);
        asset.path = paths.at(i);
        asset.lastModified = photo.lastModified().toUTC();
        asset.fileSize = photo.size();
        BenchMeasuring::linkTo(cached, thumbnails + asset.id + ".JPG");
        assets.append(asset);
    }
    QString error;
    if (!CatalogueWriter::writeDatabase(QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json"),
                                        assets, &error))
        std::fprintf(stderr, "database.json not written: %s\n", qPrintable(error));
}

// The longest gap between the ticks of a 1 ms timer since the last mark.
class BlockProbe {
public:
    BlockProbe() {
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const qint64 gap = sinceTick.nsecsElapsed();
            if (showFromMs > 0 && gap >= showFromMs * 1000000)
                std::fprintf(stderr, "block %.1f ms ending at %lld ms\n", double(gap) / 1e6,
                             static_cast<long long>(processClock.elapsed()));
            worst = std::max(worst, gap);
            sinceTick.restart();
        });
        sinceTick.start();
        ticker.start();
    }
    void mark() {
        worst = 0;
        sinceTick.restart();
    }
    double worstMs() const { return double(std::max(worst, sinceTick.nsecsElapsed())) / 1e6; }

private:
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 worst = 0;
    // VD_BENCH_BLOCKS=MS prints each gap of at least MS ms, with when it ended, to find what blocked.
    const qint64 showFromMs = qEnvironmentVariableIntValue("VD_BENCH_BLOCKS");
};

// Runs the event loop until done() holds (asked every 5 ms), then `after` ms more; the moment done() first held
// (process clock), or -1 when the time ran out.
qint64 runUntil(const std::function<bool()>& done, int after = 0, int timeoutMs = 900000) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    qint64 heldAt = -1;
    QElapsedTimer total;
    total.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (heldAt < 0 && done())
            heldAt = processClock.elapsed();
        if ((heldAt >= 0 && processClock.elapsed() - heldAt >= after) || total.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start();
    loop.exec();
    return heldAt;
}

void settle(int ms) {
    runUntil([] { return true; }, ms);
}

bool cellsOnViewReady(const ThumbnailsWidget* strip) {
    const ThumbnailModel* model = strip->thumbnailModel;
    if (model->rowCount() == 0)
        return false;
    const auto [first, last] = strip->listView->rowsOnView();
    if (last < first)
        return false;
    for (int row = first; row <= last; ++row) {
        const ThumbnailData data = model->index(row, 0).data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
        if (data.status != qint32(ThumbnailStatus::Ready) || data.thumbnail.isNull())
            return false;
    }
    return true;
}

// A click on the cell of a row, as the user makes it.
void clickRow(ThumbnailsWidget* strip, int row) {
    const QModelIndex index = strip->thumbnailModel->index(row, 0);
    const QPointF at = QRectF(strip->listView->visualRect(index)).center();
    QWidget* viewport = strip->listView->viewport();
    const QPointF global = viewport->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
}

// The window as main() builds it; the moment its window is exposed is reported as window_shown_ms.
std::unique_ptr<MainWindow> showWindow() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());
    auto window = std::make_unique<MainWindow>();
    window->show();
    const qint64 shown = runUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); });
    report("window_shown_ms", double(shown));
    return window;
}

// Asks for an action from inside the event loop and reports the longest block until `done` holds and then `after`
// ms more.
double blockOf(BlockProbe& probe, const std::function<void()>& action, const std::function<bool()>& done,
               int after = 500) {
    bool asked = false;
    QTimer::singleShot(20, [&] {
        probe.mark();
        action();
        asked = true;
    });
    runUntil([&] { return asked && done(); }, after);
    return probe.worstMs();
}

// What the process holds once a Clear all has settled: the resident size, against that of the start with an empty
// catalogue when it is known (emptyStart > 0), the same for the process's own memory alone (emptyAnonymous > 0), and
// what of it the allocator counts as in use or as free.
void reportMemoryAfterClear(double emptyStart, double emptyAnonymous) {
    settle(2000);
    const double rss = residentMb();
    report("rss_after_clear_mb", rss);
    if (emptyStart > 0)
        reportRatio("after_clear_to_empty_start", rss / emptyStart);
    const double anonymous = anonymousMb();
    report("anon_after_clear_mb", anonymous);
    if (emptyAnonymous > 0)
        reportRatio("anon_after_clear_to_empty_start", anonymous / emptyAnonymous);
    const struct mallinfo2 heap = mallinfo2();
    report("heap_in_use_after_clear_mb", double(heap.uordblks + heap.hblkhd) / 1048576.0);
    report("heap_free_after_clear_mb", double(heap.fordblks) / 1048576.0);
}

int startRoad(int count, const QString& work, BlockProbe& probe) {
    AssetDatabaseService* catalogue = Global::shared()->assetDatabaseService;
    qint64 loadedAt = -1;
    QObject::connect(catalogue, &AssetDatabaseService::catalogueLoaded, catalogue,
                     [&loadedAt] { loadedAt = processClock.elapsed(); });
    auto window = showWindow();
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    SplitView* split = window->splitView;
    probe.mark();
    if (count == 0) { // nothing to click: what an empty start holds
        settle(2000);
        report("rss_after_start_mb", residentMb());
        report("anon_after_start_mb", anonymousMb());
        return 0;
    }
    // Usable: the first cells show their thumbnails, and a click on one opens its photograph.
    const qint64 firstRow = runUntil([&] { return strip->thumbnailModel->rowCount() > 0; });
    const qint64 cells = runUntil([&] { return cellsOnViewReady(strip); });
    clickRow(strip, 0);
    const qint64 usable = runUntil([&] { return split->isImageLoaded(); });
    report("usable_ms", double(usable));
    report("first_row_ms", double(firstRow));
    report("cells_ready_ms", double(cells));
    const qint64 allRows = runUntil([&] { return strip->thumbnailModel->rowCount() == count; }, 2000);
    report("catalogue_loaded_ms", double(loadedAt));
    report("all_rows_ms", double(allRows));
    report("start_longest_block_ms", probe.worstMs());
    report("rss_after_start_mb", residentMb());
    report("anon_after_start_mb", anonymousMb());

    const QString middle = catalogue->getAssets().at(count / 2).id;
    report("remove_one_block_ms", blockOf(
                                      probe, [&] { catalogue->removeAsset(middle); },
                                      [&] { return strip->thumbnailModel->rowCount() == count - 1; }));
    QList<QString> hundred;
    const QList<AssetData>& assets = catalogue->getAssets();
    for (int i = 0; i < 100 && i < assets.size(); ++i)
        hundred.append(assets.at(int(qint64(i) * (assets.size() - 1) / 99)).id);
    const int before = strip->thumbnailModel->rowCount();
    report("remove_100_block_ms", blockOf(
                                      probe, [&] { catalogue->removeAssets(hundred); },
                                      [&] { return strip->thumbnailModel->rowCount() == before - hundred.size(); }));
    report("clear_all_block_ms", blockOf(
                                     probe, [&] { catalogue->removeAllAssets(); },
                                     [&] { return strip->thumbnailModel->rowCount() == 0; }, 1000));
    catalogue->waitForWrites();
    reportMemoryAfterClear(-1, -1);
    Q_UNUSED(work);
    return 0;
}

int dropRoad(int count, const QString& work, BlockProbe& probe) {
    AssetDatabaseService* catalogue = Global::shared()->assetDatabaseService;
    auto window = showWindow();
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    settle(1000);
    const double emptyStart = residentMb();
    report("rss_before_drop_mb", emptyStart);
    const double emptyAnonymous = anonymousMb();
    report("anon_before_drop_mb", emptyAnonymous);
    BenchMeasuring::resetPeak();

    bool imported = false;
    QObject::connect(catalogue, &AssetDatabaseService::batchCompleted, strip,
                     [&](const QUuid&, const QList<AssetData>& succeeded, const QList<AssetData>& failed) {
                         if (succeeded.size() + failed.size() > 0)
                             imported = true;
                     });
    const QString root = work + QString("/tree-%1").arg(count);
    qint64 dropAt = 0;
    double dropCallMs = 0;
    QTimer::singleShot(20, [&] {
        probe.mark();
        dropAt = processClock.elapsed();
        QElapsedTimer call;
        call.start();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(root)});
        DropGroupBox* box = strip->emptyDropBox;
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &drop);
        dropCallMs = double(call.nsecsElapsed()) / 1e6;
    });
    const qint64 firstRow = runUntil([&] { return dropAt > 0 && strip->thumbnailModel->rowCount() > 0; });
    const qint64 allRows = runUntil([&] { return strip->thumbnailModel->rowCount() == count; });
    const double rowsBlock = probe.worstMs();
    const qint64 done = runUntil([&] { return imported; });
    report("drop_call_ms", dropCallMs);
    report("drop_first_row_ms", double(firstRow - dropAt));
    report("drop_all_rows_ms", double(allRows - dropAt));
    report("drop_rows_longest_block_ms", rowsBlock);
    report("import_done_ms", double(done - dropAt));
    report("drop_longest_block_ms", probe.worstMs());
    report("rss_peak_import_mb", double(BenchMeasuring::statusKilobytes("VmHWM:")) / 1024.0);
    settle(3000);
    report("rss_after_import_mb", residentMb());
    report("clear_all_after_import_block_ms", blockOf(
                                                  probe, [&] { catalogue->removeAllAssets(); },
                                                  [&] { return strip->thumbnailModel->rowCount() == 0; }, 1000));
    catalogue->waitForWrites();
    reportMemoryAfterClear(emptyStart, emptyAnonymous);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    processClock.start();
    const QString road = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("start");
    const int count = argc > 2 ? std::max(0, atoi(argv[2])) : 1000;
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("/tmp/vcd");
    if (road != QLatin1String("start") && road != QLatin1String("drop")) {
        std::fprintf(stderr, "usage: CatalogueDropBench start|drop COUNT [WORKDIR]\n");
        return 2;
    }
    const QString home = QString("%1/home-%2-%3").arg(work, road).arg(count);
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    StartUp::prepareScaling();
    ProcessMemory::tuneAllocator();
    QApplication app(argc, argv);
    // The user's files, from earlier sessions, are made before the clock that counts starts.
    if (road == QLatin1String("start"))
        writeCatalogue(makeTree(work + "/p", count, work), work);
    else
        makeTree(work + QString("/tree-%1").arg(count), count, work);
    // The heap grown for their paths is given back, so that what the figures start from is the program's own.
    ProcessMemory::giveBack();
    KXDialogContentView::setPresentHook([](KXDialogContentView* view, QWidget*, const QString&) { view->accept(); });
    const BenchMeasuring::BusyCores busy(qEnvironmentVariableIntValue("VD_BENCH_BUSY"));
    const QString loadAtStart = BenchMeasuring::loadAverages();
    processClock.restart();
    Global::shared()->initialize();
    report("registry_ms", double(processClock.elapsed()));
    BlockProbe probe;
    const int status = road == QLatin1String("start") ? startRoad(count, work, probe) : dropRoad(count, work, probe);
    std::printf("road=%s photographs=%d busy=%d load_start=%s load_end=%s %s\n", qPrintable(road), count, busy.count(),
                qPrintable(loadAtStart), qPrintable(BenchMeasuring::loadAverages()), qPrintable(figures));
    std::fflush(stdout);
    KXDialogContentView::setPresentHook({});
    return status;
}
