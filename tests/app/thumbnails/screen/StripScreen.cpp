// A folder of generated photographs dropped on the thumbnail strip in a real window. The strip must fill with
// every thumbnail; meanwhile a 1 ms timer on the GUI thread records the longest time the event loop did not come
// round to it, and the figures are printed with the machine's load average. Screenshots of the empty strip, of
// the filled strip and of the strip dragged back go to VD_STRIP_SCREENSHOTS (default: the build folder); one of the
// strip while it loads as well when VD_STRIP_LOADING_SHOT is set (its grab then counts among the stalls).
#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "DropGroupBox.h"
#include "Global.h"
#include "KXPageView.h"
#include "PannableListView.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QRunnable>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2) : QString("?");
}

// A photograph stand-in: a smooth two-colour gradient with its number written large across it.
QImage photograph(int number, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const QColor a = QColor::fromHsv((number * 37) % 360, 160, 230);
    const QColor b = QColor::fromHsv((number * 37 + 140) % 360, 200, 90);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, a);
    gradient.setColorAt(1, b);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(height / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    return image;
}

// The longest pause between two rounds of the GUI thread's event loop, seen by a 1 ms timer.
class LoopProbe : public QObject {
public:
    explicit LoopProbe(const QElapsedTimer& clock)
        : clock(clock) {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start() {
        last = clock.nsecsElapsed();
        lastCpu = threadCpuNs();
        lastWait = threadWaitNs();
        timer.start();
    }
    void stop() { timer.stop(); }

    double longestMs = 0;
    double longestCpuMs = 0;  // of the longest pause, the time the GUI thread was running
    double longestWaitMs = 0; // and the time it was ready to run but had no processor
    double longestBusyMs = 0; // the most processor time the GUI thread spent between two rounds
    double longestAtMs = 0;   // when the longest pause ended, on the clock
    int over16 = 0;
    int over50 = 0;
    qint64 ticks = 0;

private:
    // Time this thread spent on a processor: on a shared machine a pause may be the scheduler's, not the code's.
    static qint64 threadCpuNs() {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }

    // Time this thread spent runnable but waiting for a processor (the kernel's schedstat), in ns; -1 unknown.
    static qint64 threadWaitNs() {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        return fields.size() >= 2 ? fields.at(1).toLongLong() : -1;
    }

    void tick() {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const qint64 wait = threadWaitNs();
        const double gap = (now - last) / 1e6;
        const double cpuGap = (cpu - lastCpu) / 1e6;
        const double waitGap = wait >= 0 && lastWait >= 0 ? (wait - lastWait) / 1e6 : -1;
        last = now;
        lastCpu = cpu;
        lastWait = wait;
        ++ticks;
        if (gap > longestMs) {
            longestMs = gap;
            longestCpuMs = cpuGap;
            longestWaitMs = waitGap;
            longestAtMs = now / 1e6;
        }
        longestBusyMs = std::max(longestBusyMs, cpuGap);
        over16 += gap > 16;
        over50 += gap > 50;
    }

    const QElapsedTimer& clock;
    QTimer timer;
    qint64 last = 0;
    qint64 lastCpu = 0;
    qint64 lastWait = -1;
};

// Which delivery came before the longest pause: every event passes this filter when its delivery begins, so the
// time to the next one is what the previous delivery (and whatever it started) cost.
class DeliveryTracer : public QObject {
public:
    explicit DeliveryTracer(const QElapsedTimer& clock)
        : clock(clock) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const qint64 now = clock.nsecsElapsed();
        if (previousStart >= 0) {
            const qint64 gap = now - previousStart;
            if (gap > longest) {
                longest = gap;
                culprit = previous;
            }
            if (gap > 8'000'000)
                slow.append(QStringLiteral("%1 ms at %2 ms: %3")
                                .arg(gap / 1e6, 0, 'f', 1)
                                .arg(previousStart / 1e6, 0, 'f', 0)
                                .arg(previous));
        }
        previousStart = now;
        previous = QStringLiteral("%1 to %2 \"%3\"")
                       .arg(int(event->type()))
                       .arg(QString::fromLatin1(watched->metaObject()->className()), watched->objectName());
        return false;
    }

    qint64 longest = 0;
    QString culprit;
    QStringList slow; // every gap over 8 ms

private:
    const QElapsedTimer& clock;
    qint64 previousStart = -1;
    QString previous;
};

QString screenshotFolder() {
    const QString folder = qEnvironmentVariable("VD_STRIP_SCREENSHOTS", QStringLiteral(SCREENSHOT_DIR));
    QDir().mkpath(folder);
    return folder;
}

// What the X server shows of the window.
bool saveScreenshot(QWidget& window, const QString& name) {
    QScreen* screen = window.screen();
    const QRect area = window.frameGeometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(QDir(screenshotFolder()).filePath(name));
}

// Hands a drag to the widget under the point as Qt does: the widget there, or its nearest ancestor taking drops.
QWidget* dropTargetAt(QPoint global) {
    QWidget* widget = QApplication::widgetAt(global);
    while (widget && !widget->isWindow() && !widget->acceptDrops())
        widget = widget->parentWidget();
    return widget && widget->acceptDrops() ? widget : nullptr;
}

// Runs the event loop itself (QTest's waits sleep between rounds, which the probe would count as stalls) until
// the condition holds, checked on every round, or the time is up.
bool runLoopUntil(const std::function<bool()>& done, int milliseconds) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(0);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return done();
}

void runLoopFor(int milliseconds) {
    runLoopUntil([] { return false; }, milliseconds);
}

// The cells on view that show their thumbnail, and how many cells are on view. (Only those hold a decoded one.)
std::pair<int, int> readyRowsOnView(const PannableListView* list, const ThumbnailModel* model) {
    const auto [first, last] = list->rowsOnView();
    int ready = 0;
    for (int row = first; row <= last; ++row) {
        const ThumbnailData data = model->index(row, 0).data(ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>();
        ready += data.status == qint32(ThumbnailStatus::Ready) && !data.thumbnail.isNull();
    }
    return {ready, last - first + 1};
}

} // namespace

TEST(ThumbnailStripScreen, DroppedFolderFillsTheStripWhileTheWindowResponds) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run with QT_QPA_PLATFORM=xcb";
    const int count =
        qEnvironmentVariableIsSet("VD_STRIP_IMAGES") ? qEnvironmentVariableIntValue("VD_STRIP_IMAGES") : 200;
    ASSERT_GT(count, 0);
    QApplication::setStyle(QStringLiteral("Fusion"));

    // The photographs: 3000 x 2000 JPEGs, made on every core before the window opens.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dropped = folder.filePath(QStringLiteral("Holiday"));
    QDir().mkpath(dropped);
    QElapsedTimer making;
    making.start();
    QThreadPool makers;
    QAtomicInt written = 0;
    for (int i = 1; i <= count; ++i) {
        makers.start(QRunnable::create([&, i] {
            const QString path = QDir(dropped).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            if (photograph(i, 3000, 2000).save(path, "JPEG", 85))
                written.ref();
        }));
    }
    makers.waitForDone();
    ASSERT_EQ(written.loadRelaxed(), count);
    std::printf("made %d images of 3000 x 2000 in %lld ms\n", count, static_cast<long long>(making.elapsed()));

    Global::shared()->initialize();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Thumbnail strip"));
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::black, Qt::white));
    window.resize(1280, 200);
    window.move(40, 40);
    auto* strip = new ThumbnailsWidget;
    strip->setStyle(&AppConfig::shared()->style);
    strip->addToQWidget(&window);
    strip->setFrame(QRectF(10, 10, 1260, 180));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    strip->initialize();
    runLoopFor(300);
    ASSERT_EQ(strip->pageView->currentIndex(), 1);
    EXPECT_TRUE(saveScreenshot(window, QStringLiteral("strip-empty.png")));

    QElapsedTimer clock;
    clock.start();
    LoopProbe probe(clock);
    AssetDatabaseService* catalogue = Global::shared()->assetDatabaseService;
    double lastThumbnailMs = -1, batchMs = -1, dropMs = -1, dropStartMs = -1;
    int thumbnails = 0;
    // A screenshot while the cells load blocks the loop for its own time: only when asked for, not when measuring.
    const bool loadingShot = qEnvironmentVariableIsSet("VD_STRIP_LOADING_SHOT");
    QObject::connect(catalogue, &AssetDatabaseService::assetUpdated, &window, [&] {
        if (++thumbnails == count)
            lastThumbnailMs = clock.nsecsElapsed() / 1e6;
        if (loadingShot && thumbnails == 4)
            QTimer::singleShot(30, &window, [&] { saveScreenshot(window, QStringLiteral("strip-loading.png")); });
    });
    QObject::connect(catalogue, &AssetDatabaseService::batchCompleted, &window,
                     [&] { batchMs = clock.nsecsElapsed() / 1e6; });

    // The drop, in the middle of the empty page's drop area, with the folder's URL as a file manager gives it.
    const QPoint point = strip->emptyDropBox->mapToGlobal(strip->emptyDropBox->rect().center());
    QWidget* target = dropTargetAt(point);
    ASSERT_NE(target, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(dropped)});
    DeliveryTracer tracer(clock);
    qApp->installEventFilter(&tracer);
    probe.start();
    QTimer::singleShot(20, &window, [&] {
        dropStartMs = clock.nsecsElapsed() / 1e6;
        const QPoint local = target->mapFromGlobal(point);
        QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        move.setAccepted(enter.isAccepted());
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        dropMs = clock.nsecsElapsed() / 1e6 - dropStartMs;
    });
    EXPECT_TRUE(runLoopUntil([&] { return lastThumbnailMs >= 0 && batchMs >= 0; }, 240000));
    runLoopFor(200); // the last selection, its scroll and its repaint
    probe.stop();
    qApp->removeEventFilter(&tracer);

    std::printf("strip: %d images dropped as one folder; load average before %s\n", count, qPrintable(loadAverage()));
    std::printf("  the drop itself (walk, %d catalogue entries, database.json) took %.1f ms on the GUI thread\n", count,
                dropMs);
    std::printf("  last thumbnail %.0f ms after the drop, batch complete after %.0f ms\n",
                lastThumbnailMs - dropStartMs, batchMs - dropStartMs);
    std::printf(
        "  longest event-loop stall %.1f ms, ended %.0f ms after the drop: the GUI thread ran %.1f ms of it and "
        "waited %.1f ms for a processor, the rest it slept (on the X server, a lock or the loop's poll)\n",
        probe.longestMs, probe.longestAtMs - dropStartMs, probe.longestCpuMs, probe.longestWaitMs);
    std::printf("  pauses over 16 ms: %d, over 50 ms: %d; %lld ticks of the 1 ms probe\n", probe.over16, probe.over50,
                static_cast<long long>(probe.ticks));
    std::printf("  most processor time the GUI thread spent between two rounds of its loop: %.1f ms\n",
                probe.longestBusyMs);
    std::printf("  longest gap between two event deliveries %.1f ms, after event %s\n", tracer.longest / 1e6,
                qPrintable(tracer.culprit));
    for (const QString& line : std::as_const(tracer.slow))
        std::printf("    %s\n", qPrintable(line));
    std::printf("  load average after %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);

    EXPECT_EQ(strip->pageView->currentIndex(), 0);
    ASSERT_EQ(strip->thumbnailModel->rowCount(), count);
    // Every thumbnail was made (those of the cells on view may come twice: read again ahead of the addition's).
    EXPECT_GE(thumbnails, count);
    const auto [ready, onView] = readyRowsOnView(strip->listView, strip->thumbnailModel);
    EXPECT_GT(onView, 0);
    EXPECT_EQ(ready, onView);
    EXPECT_EQ(strip->thumbnailModel->currentIndex().row(), count - 1); // the last one the drop added
    EXPECT_TRUE(saveScreenshot(window, QStringLiteral("strip-filled.png")));

    // Dragged back a little towards the start, the strip glides and stops.
    PannableListView* list = strip->listView;
    const int before = list->horizontalScrollBar()->value();
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 60));
    for (int x = 620; x <= 700; x += 20)
        QTest::mouseMove(list->viewport(), QPoint(x, 60));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(700, 60));
    EXPECT_TRUE(runLoopUntil([&] { return !list->isGliding(); }, 5000));
    EXPECT_LT(list->horizontalScrollBar()->value(), before - 100);
    runLoopFor(100);
    EXPECT_TRUE(saveScreenshot(window, QStringLiteral("strip-dragged.png")));
}
