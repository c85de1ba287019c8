// The resident size of a day's work, compressed into minutes: the real main window, driven through its widgets, with
// a catalogue of photographs of every kind the program reads (JPEG, 16-bit TIFF, PNG, DNG, HEIC, made here at a
// camera's sizes). The user clicks through the photographs, changes the output profile now and then, exports the
// photograph on screen, and starts Export all and cancels it. The resident size is sampled every second; at the end
// the program prints it by two-minute medians, the medians of the four quarters, the last quarter's against the
// second's, and the peak.
//
//   measure_soak --make-photos DIR [--count N]      writes N photographs (default 200, a fifth of each kind) once
//   measure_soak --photos DIR [--minutes M] [--seed S] [--out FILE] [--untuned]
//                                                    the session (default 20 minutes); FILE gets one "seconds rss-MB"
//                                                    line per sample
//
// Run it under a display (xvfb-run -a -s "-screen 0 1920x1080x24") with a home of its own (HOME and XDG_DATA_HOME
// in a temporary folder), so that the session's catalogue and settings are nobody else's.
#include "ExportManager.h"
#include "ExportSettingsWidget.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "MainWindow.h"
#include "PannableListView.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitView.h"
#include "StartUp.h"
#include "ThumbnailModel.h"
#include "ThumbnailsWidget.h"
#include "WaitUntil.h"

#if __has_include("ProcessMemory.h")
#include "ProcessMemory.h"
#define VD_HAS_PROCESS_MEMORY 1
#else
#include <unistd.h>
#endif

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

double residentMb() {
#ifdef VD_HAS_PROCESS_MEMORY
    return double(ProcessMemory::residentBytes()) / (1024.0 * 1024.0);
#else
    // A tree from before the allocator's tuning has no ProcessMemory: the resident pages straight from the kernel.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
#endif
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A photograph-like picture: gradients in every channel, a pattern of fine detail and a few saturated patches,
// different for each number so that no two files are alike.
QImage picture(int width, int height, int number) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255 / width + number * 7) & 255;
            const int g = (y * 255 / height + ((x ^ y) & 15)) & 255;
            const int b = (255 - (x + y) * 255 / (width + height) + number * 13) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&image);
    painter.fillRect(QRect(width / 8, height / 8, width / 5, height / 5), QColor(0, 200, 40));
    painter.fillRect(QRect(width / 2, height / 3, width / 6, height / 4), QColor(230, 20, 90));
    return image;
}

// A 16-bit RGB TIFF as a raw converter writes it, with the picture's 8 bits widened (v * 257).
bool writeTiff16(const QImage& image, const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> row(size_t(image.width()) * 3);
    bool ok = true;
    for (int y = 0; y < image.height() && ok; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[size_t(x) * 3] = uint16_t(qRed(line[x]) * 257);
            row[size_t(x) * 3 + 1] = uint16_t(qGreen(line[x]) * 257);
            row[size_t(x) * 3 + 2] = uint16_t(qBlue(line[x]) * 257);
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

int makePhotos(const QString& folder, int count) {
    QDir().mkpath(folder);
    struct Kind {
        const char* format;
        const char* suffix;
        int width, height;
    };
    // Sizes of the cameras and phones such files come from; 200 of them are some 2.7 GB.
    const Kind kinds[] = {{"JPEG", "jpg", 6000, 4000},
                          {"TIFF16", "tif", 3000, 2000},
                          {"PNG", "png", 4000, 3000},
                          {"DNG", "dng", 3000, 2000},
                          {"HEIC", "heic", 4032, 3024}};
    const ProfileData srgb = Global::shared()->profileService->getProfileByName(QStringLiteral("sRGB"));
    std::atomic<int> failed{0};
    std::atomic<int> next{0};
    const auto make = [&](int number) {
        const Kind& kind = kinds[number % 5];
        const QString path = QStringLiteral("%1/photo_%2.%3")
                                 .arg(folder)
                                 .arg(number, 3, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(kind.suffix));
        if (QFileInfo::exists(path))
            return;
        QImage image = picture(kind.width, kind.height, number);
        bool ok = false;
        const QString format = QLatin1String(kind.format);
        if (format == QLatin1String("TIFF16"))
            ok = writeTiff16(image, path);
        else
            ok = Global::shared()->imageServicesWrapper->saveImage(image, path, format, srgb);
        if (!ok) {
            ++failed;
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int number = next++; number < count; number = next++)
                make(number);
        });
    for (std::thread& worker : workers)
        worker.join();
    return failed.load() ? 1 : 0;
}

QList<KXDropdownItem*> leaves(const QList<KXDropdownItem*>& items) {
    QList<KXDropdownItem*> found;
    for (KXDropdownItem* item : items) {
        if (!item->children.isEmpty())
            found += leaves(item->children);
        else if (item->type == KXDropdownItem::Item && item->variant().isValid())
            found.append(item);
    }
    return found;
}

int session(const QString& photos, double minutes, quint32 seed, const QString& outPath) {
    Global::shared()->initialize();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(StartUp::applicationPalette());
    QTemporaryDir exports;
    SettingsService* settings = Global::shared()->settingsService;
    settings->exportFolder = exports.path();
    settings->save();

    auto window = std::make_unique<MainWindow>();
    window->show();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<double, double>> samples; // seconds, MB
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { samples.emplace_back(double(clock.elapsed()) / 1000.0, residentMb()); });
    sampler.start(1000);

    waitUntil([&] { return window->initialLoadStarted; }, 10000);
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    SplitView* split = window->splitView;
    ExportSettingsWidget* panel = window->exportSettingsWidget;
    ExportManager* queue = panel->exportManager();
    bool exportRunning = false;
    QObject::connect(queue, &ExportManager::exportFinished, [&](int, int) { exportRunning = false; });

    QDir folder(photos);
    strip->onUrlsDropped({QUrl::fromLocalFile(folder.absolutePath())});
    waitUntil([&] { return strip->thumbnailModel->rowCount(QModelIndex()) > 0; }, 60000);

    QRandomGenerator random(seed);
    const QList<KXDropdownItem*> profiles = leaves(split->outputProfileDropdown->items());
    const qint64 end = qint64(minutes * 60000.0);
    std::vector<double> clickMs; // from a click to both halves shown
    int clicks = 0, profileChanges = 0, singleExports = 0, cancelledRuns = 0;
    while (clock.elapsed() < end) {
        const int rows = strip->thumbnailModel->rowCount(QModelIndex());
        const int action = int(random.bounded(20));
        if (action < 14 && rows > 0) {
            // A click on a photograph; the next action follows once it is shown, or after ten seconds.
            const int row = int(random.bounded(rows));
            const QModelIndex index = strip->thumbnailModel->index(row, 0);
            strip->listView->scrollTo(index);
            QCoreApplication::processEvents();
            const QRect cell = strip->listView->visualRect(index);
            QElapsedTimer shown;
            shown.start();
            QTest::mouseClick(strip->listView->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            if (waitUntil([&] { return split->isImageLoaded() && !split->isPreviewPending(); }, 10000))
                clickMs.push_back(double(shown.elapsed()));
            ++clicks;
        } else if (action < 17 && !profiles.isEmpty()) {
            split->outputProfileDropdown->onPopupItemSelected(profiles.at(int(random.bounded(profiles.size()))));
            waitUntil([&] { return !split->isPreviewPending(); }, 10000);
            ++profileChanges;
        } else if (action < 19) {
            if (panel->exportImageButton->isEnabled() && !exportRunning) {
                exportRunning = true;
                panel->onExportImageButtonClicked();
                waitUntil([&] { return !exportRunning; }, 60000);
                ++singleExports;
            }
        } else if (panel->exportAllButton->isEnabled() && !exportRunning) {
            exportRunning = true;
            panel->onExportAllButtonClicked();
            waitUntil([&] { return !exportRunning; }, 3000);
            queue->cancelExport();
            waitUntil([&] { return !exportRunning; }, 60000);
            ++cancelledRuns;
        }
        // A user's pause between actions.
        waitUntil([] { return false; }, 300 + int(random.bounded(700)));
        // Exported files are not what is measured: they go, as a user's would move elsewhere.
        for (const QString& name : QDir(exports.path()).entryList(QDir::Files))
            QFile::remove(exports.filePath(name));
    }
    sampler.stop();

    if (!outPath.isEmpty()) {
        QFile out(outPath);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (const auto& [seconds, mb] : samples)
                out.write(QByteArray::number(seconds, 'f', 1) + ' ' + QByteArray::number(mb, 'f', 1) + '\n');
    }
    std::printf("actions: %d clicks, %d profile changes, %d single exports, %d cancelled Export all\n", clicks,
                profileChanges, singleExports, cancelledRuns);
    std::sort(clickMs.begin(), clickMs.end());
    std::printf("click to both halves shown, ms: median %.0f, p90 %.0f (%zu clicks)\n", median(clickMs),
                clickMs.empty() ? 0.0 : clickMs[size_t(double(clickMs.size() - 1) * 0.9)], clickMs.size());
    std::printf("resident MB by two-minute medians:");
    const double total = double(end) / 1000.0;
    for (double from = 0; from < total; from += 120) {
        std::vector<double> window;
        for (const auto& [seconds, mb] : samples)
            if (seconds >= from && seconds < from + 120)
                window.push_back(mb);
        std::printf(" %.0f", median(window));
    }
    std::printf("\n");
    double quarter[4] = {};
    for (int q = 0; q < 4; ++q) {
        std::vector<double> values;
        for (const auto& [seconds, mb] : samples)
            if (seconds >= total * q / 4 && seconds < total * (q + 1) / 4)
                values.push_back(mb);
        quarter[q] = median(values);
    }
    double peak = 0;
    for (const auto& sample : samples)
        peak = std::max(peak, sample.second);
    std::printf("quarter medians MB: %.0f %.0f %.0f %.0f\n", quarter[0], quarter[1], quarter[2], quarter[3]);
    std::printf("last quarter / second quarter: %.3f\n", quarter[1] > 0 ? quarter[3] / quarter[1] : 0.0);
    std::printf("peak MB: %.0f\n", peak);
    std::fflush(stdout);
    window.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#ifdef VD_HAS_PROCESS_MEMORY
    // As the program's main does; --untuned leaves the allocator as it is, to compare (GLIBC_TUNABLES then sets it).
    bool tuned = true;
    for (int i = 1; i < argc; ++i)
        tuned = tuned && std::strcmp(argv[i], "--untuned") != 0;
    if (tuned)
        ProcessMemory::tuneAllocator();
#endif
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto value = [&args](const char* name, const QString& fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    if (args.contains(QStringLiteral("--make-photos"))) {
        Global::shared()->initialize();
        return makePhotos(value("--make-photos", QString()), value("--count", QStringLiteral("200")).toInt());
    }
    const QString photos = value("--photos", QString());
    if (photos.isEmpty()) {
        std::fprintf(stderr, "usage: measure_soak --make-photos DIR [--count N] | --photos DIR [--minutes M] "
                             "[--seed S] [--out FILE]\n");
        return 2;
    }
    return session(photos, value("--minutes", QStringLiteral("20")).toDouble(),
                   value("--seed", QStringLiteral("1")).toUInt(), value("--out", QString()));
}
