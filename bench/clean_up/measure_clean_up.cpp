// Clean up at a photographer's scale: the Settings dialog's Clean up with 20,000 cached thumbnails of 20 KB each (a
// 320 x 240 JPEG of a photograph) on the disk, written and flushed before, as the catalogue leaves them. While it
// deletes them, a timer on the GUI thread ticks as often as the event loop lets it; the longest gap between two ticks,
// from the click until the "Cache Cleared" notice, is how long the window stood without answering. Printed: the files,
// the time from the click to the notice, the longest gap, and how many gaps were longer than 100 ms; and, as a
// control, the longest gap of the same timer for as long again with nothing to do, after the notice.
//
// Run: build/measure/measure_clean_up [--files N] (20,000 by default). It needs a disk of the kind the data folder is
// on: the files are written below $TMPDIR (or /tmp) unless --folder DIR names another place.
#include "Global.h"
#include "KXDialogContentView.h"
#include "MiscServices.h"
#include "SettingsDialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    int files = 20000;
    QString place;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--files") == 0)
            files = std::max(1, atoi(argv[i + 1]));
        else if (qstrcmp(argv[i], "--folder") == 0)
            place = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir home(place.isEmpty() ? QDir::tempPath() + QStringLiteral("/clean_up-XXXXXX")
                                       : place + QStringLiteral("/clean_up-XXXXXX"));
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Global::shared()->initialize();

    std::fprintf(stderr, "Writing %d thumbnails...\n", files);
    const QString folder = MiscServices::vistrelLocation(VT_ImageThumbnails);
    QByteArray bytes(20 * 1024, 'j');
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("%1.JPG").arg(i, 8, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the thumbnails\n");
            return 1;
        }
    }
    ::sync(); // on the disk, as the catalogue's flushed files are

    // The notice is recorded, not shown: its window would wait for a click.
    bool notified = false;
    KXDialogContentView::setPresentHook([&](KXDialogContentView*, QWidget*, const QString&) { notified = true; });
    QElapsedTimer clock;
    qint64 lastTick = 0, longest = 0;
    int longGaps = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = now - lastTick;
        longest = std::max(longest, gap);
        if (gap > 100'000'000) {
            ++longGaps;
            std::fprintf(stderr, "  a block of %.1f ms ending %.2f s after the click\n", double(gap) / 1e6,
                         double(now) / 1e9);
        }
        lastTick = now;
    });
    SettingsDialog dialog;
    clock.start();
    timer.start();
    QTimer::singleShot(0, &dialog, [&] { dialog.clearAllCache(); });
    while (!notified)
        app.processEvents(QEventLoop::AllEvents, 5);
    const qint64 total = clock.nsecsElapsed();
    // The gap the notice ended: the click's own, when the deleting was done in it.
    longest = std::max(longest, total - lastTick);
    timer.stop();
    // The same timer for as long again with nothing to do: on a busy machine the GUI thread also waits for a core, and
    // the gaps it sees then are the machine's, not Clean up's.
    {
        QElapsedTimer idle;
        qint64 last = 0, idleLongest = 0;
        QTimer control;
        control.setInterval(0);
        QObject::connect(&control, &QTimer::timeout, [&] {
            const qint64 now = idle.nsecsElapsed();
            idleLongest = std::max(idleLongest, now - last);
            last = now;
        });
        idle.start();
        control.start();
        while (idle.nsecsElapsed() < total)
            app.processEvents(QEventLoop::AllEvents, 5);
        std::printf("the same time with nothing to do: longest gap %.1f ms\n", double(idleLongest) / 1e6);
    }
    const int left = int(QDir(folder).entryList(QDir::Files).size());
    std::printf("files %d  click to notice %.2f s  longest GUI block %.1f ms  blocks over 100 ms %d  left %d\n", files,
                double(total) / 1e9, double(longest) / 1e6, longGaps, left);
    KXDialogContentView::setPresentHook({});
    return 0;
}
