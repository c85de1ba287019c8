// The thumbnail strip over a catalogue of many photographs whose thumbnails are cached, through the real strip,
// catalogue and registry, one size per process so that each resident size is its own:
//
//     CatalogueScaleBench COUNT [WORKDIR]      (COUNT 0 is the empty start)
//
// The photographs are hard links of one small JPEG and the cached thumbnails hard links of one 320 x 240 JPEG, made
// once under WORKDIR (default /tmp/vistrel-catalogue-scale) and used again by later runs. The program starts as the
// application does (the registry, then the window, then the catalogue from a zero-delay timer after the first show)
// and prints one line of figures:
//  - registry_ms, window_ms: from the start of the process until the registry (the catalogue loaded among its
//    services) and the window are up;
//  - usable_ms: from the start of the process until every row is in the strip and the cells on view show their
//    thumbnails; usable_after_window_ms the same from the moment the window was up;
//  - longest_block_ms: the longest the event loop went without running a 1 ms timer, from the window being up until
//    two seconds after the strip was usable: what the user feels as a frozen window;
//  - rss_mb: the resident memory two seconds after the strip was usable;
//  - scroll_p95_ms, scroll_max_ms: the strip scrolled from its first to its last cell in 600 steps, a step each 16 ms
//    frame: the time of each frame's scrolling and painting, and the longest turn of the event loop meanwhile
//    (thumbnails arriving included);
//  - end_ready_ms: after the last step, until the cells on view show their thumbnails (no empty cell left behind);
//  - rss_after_scroll_mb: the resident memory then.
// Measured by hand, never by the test suite.
#include "AssetDatabaseService.h"
#include "BenchMeasuring.h"
#include "Global.h"
#include "KXDialogContentView.h"
#include "MiscServices.h"
#include "PannableListView.h"
#include "ProcessMemory.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"

#include <QApplication>
#include <QDateTime>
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
#include <QScrollBar>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QElapsedTimer processClock;

double residentMegabytes() {
    return double(ProcessMemory::residentBytes()) / 1048576.0;
}

void makeJpeg(const QString& path, int width, int height) {
    if (QFileInfo::exists(path))
        return;
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x / 2) & 255, (y + int(random.bounded(24))) & 255, (x + y) / 4 & 255);
    }
    image.save(path, "JPG", 90);
}

// The catalogue of `count` photographs with their cached thumbnails, in the data folder of this process.
void writeCatalogue(const QString& work, int count) {
    const QString photos = work + "/photos";
    QDir().mkpath(photos);
    const QString original = work + "/photograph.jpg";
    makeJpeg(original, 640, 480);
    const QString cachedOriginal = work + "/cached.jpg";
    makeJpeg(cachedOriginal, 320, 240);
    const QFileInfo photo(original);
    const QString thumbnails = MiscServices::vistrelLocation(VT_ImageThumbnails);
    QJsonArray entries;
    for (int i = 0; i < count; ++i) {
        const QString path = QString("%1/IMG_%2.jpg").arg(photos).arg(i, 6, 10, QChar('0'));
        BenchMeasuring::linkTo(original, path);
        // Ids that stay the same from run to run, so that their cached thumbnails do too.
        const QString id = QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces);
        BenchMeasuring::linkTo(cachedOriginal, thumbnails + id + ".JPG");
        entries.append(QJsonObject{{"id", id},
                                   {"path", path},
                                   {"lastModified", photo.lastModified().toUTC().toString(Qt::ISODate)},
                                   {"fileSize", double(photo.size())}});
    }
    QFile file(QDir(MiscServices::vistrelLocation(VT_Config)).filePath("database.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson());
}

bool cellsOnViewReady(const ThumbnailsWidget* strip) {
    const ThumbnailModel* model = strip->thumbnailModel;
    // The strip's own rows on view: those whose thumbnails it asks the catalogue for.
    const auto [first, last] = strip->listView->rowsOnView();
    for (int row = first; row <= last; ++row) {
        const ThumbnailData data = model->index(row, 0).data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
        if (data.status != qint32(ThumbnailStatus::Ready) || data.thumbnail.isNull())
            return false;
    }
    return true;
}

// Runs the event loop until done() holds (asked every 5 ms) and then `after` ms more; returns the longest gap
// between 1 ms ticks in ms, and the moment done() first held in *doneAt (process clock, ms).
double runUntil(const std::function<bool()>& done, int after, qint64* doneAt, int timeoutMs = 600000) {
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(1);
    QElapsedTimer sinceTick, total;
    qint64 gap = 0;
    qint64 heldAt = -1;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        gap = std::max(gap, sinceTick.nsecsElapsed());
        sinceTick.restart();
        if (heldAt < 0 && ++ticks % 5 == 0 && done())
            heldAt = processClock.elapsed();
        if ((heldAt >= 0 && processClock.elapsed() - heldAt >= after) || total.elapsed() > timeoutMs)
            loop.quit();
    });
    sinceTick.start();
    total.start();
    ticker.start();
    loop.exec();
    if (doneAt)
        *doneAt = heldAt;
    return double(gap) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    processClock.start();
    const int count = argc > 1 ? std::max(0, atoi(argv[1])) : 0;
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp/vistrel-catalogue-scale");
    const QString home = QString("%1/home-%2").arg(work).arg(count);
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // The files are made before the clock that counts starts: they are the user's, from earlier sessions.
    writeCatalogue(work, count);
    processClock.restart();
    Global::shared()->initialize();
    const qint64 registryUp = processClock.elapsed();
    KXDialogContentView::setPresentHook([](KXDialogContentView* view, QWidget*, const QString&) { view->accept(); });

    auto host = std::make_unique<QWidget>();
    host->resize(1280, 180);
    auto* strip = new ThumbnailsWidget;
    strip->addToQWidget(host.get());
    strip->setFrame(QRectF(0, 0, 1280, 180));
    host->show();
    QCoreApplication::processEvents();
    const qint64 windowUp = processClock.elapsed();
    // As the main window starts the catalogue: once every receiver is connected, after the first show.
    QTimer::singleShot(0, strip, [strip] { strip->initialize(); });

    qint64 usableAt = -1;
    const double startBlock = runUntil(
        [&] { return strip->thumbnailModel->rowCount() == count && cellsOnViewReady(strip); }, 2000, &usableAt);
    const double rss = residentMegabytes();

    // Scrolling end to end, a step a frame.
    QScrollBar* bar = strip->listView->horizontalScrollBar();
    const int steps = 600;
    const double step = std::max(1.0, double(bar->maximum() - bar->minimum()) / steps);
    std::vector<double> frames;
    double scrollGap = 0;
    if (bar->maximum() > bar->minimum()) {
        QEventLoop loop;
        QTimer frame;
        frame.setInterval(16);
        QTimer ticker;
        ticker.setInterval(1);
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        int done = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        QObject::connect(&frame, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            ++done;
            bar->setValue(done >= steps ? bar->maximum() : bar->minimum() + int(done * step));
            strip->listView->viewport()->repaint();
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
            if (done >= steps)
                loop.quit();
        });
        sinceTick.start();
        ticker.start();
        frame.start();
        loop.exec();
        scrollGap = double(gap) / 1e6;
    }
    const qint64 scrollEnd = processClock.elapsed();
    qint64 endReadyAt = -1;
    runUntil([&] { return cellsOnViewReady(strip); }, 1000, &endReadyAt, 60000);
    const double rssAfterScroll = residentMegabytes();

    std::sort(frames.begin(), frames.end());
    const double p95 = frames.empty() ? 0 : frames.at(std::min(frames.size() - 1, size_t(frames.size() * 0.95)));
    const double worst = frames.empty() ? 0 : frames.back();
    std::printf("photographs=%d registry_ms=%lld window_ms=%lld usable_ms=%lld usable_after_window_ms=%lld "
                "longest_block_ms=%.1f rss_mb=%.0f "
                "scroll_p95_ms=%.2f scroll_worst_frame_ms=%.2f scroll_longest_block_ms=%.1f end_ready_ms=%lld "
                "rss_after_scroll_mb=%.0f\n",
                count, registryUp, windowUp, usableAt, usableAt < 0 ? -1 : usableAt - windowUp, startBlock, rss, p95,
                worst, scrollGap, endReadyAt < 0 ? -1 : endReadyAt - scrollEnd, rssAfterScroll);
    std::fflush(stdout);
    host.reset();
    KXDialogContentView::setPresentHook({});
    return 0;
}
