// What a file costs on each road that reads one: the catalogue's thumbnail task (one, and five copies at once through
// the catalogue's pool), the preview (the loading task, then the original half's conversion) and the export (to a
// TIFF on sRGB). Each kind of file (ImageKinds: photographs of today's cameras, and every crafted kind the image limits
// are about) goes down each road in a child process of its own, under an address-space cap, and the child reports the
// outcome, its wall time on the road and its peak resident size (VmHWM), and the resident size it had before the road
// (the program and its services), so that what the file cost shows as the difference.
//
//   measure_image_limits [--kinds a,b,...] [--roads thumbnail,catalogue5,preview,export,proof,export-to,dcp-preview,
//                        startup,startup9,startup6] [--cap-mb 8000]
//                        [--timeout-s 600] [--files DIR]
// --files keeps the written files in DIR (and reuses them on the next run); by default they are written to a
// temporary folder. A table in Markdown goes to standard output.
#include "../BenchMeasuring.h"
#include "AssetData.h"
#include "AssetDatabaseService.h"
#include "ColorServicesWrapper.h"
#include "DisplayData.h"
#include "ExportResult.h"
#include "ExportTask.h"
#include "Global.h"
#include "ImageData.h"
#include "ImageKinds.h"
#include "ImageProcessRequest.h"
#include "ImageProcessResult.h"
#include "ImageProcessTask.h"
#include "ImageTask.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "ThumbnailTask.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QUuid>

#include <sys/resource.h>

#include <cstdio>

namespace {

const QStringList kRoads = {"thumbnail", "catalogue5", "preview", "export"};
// The roads of the profile kinds: a profile as the preview's and the export's output, a camera profile as the input of
// a 12 MP preview, a folder of profiles as the user's at start-up.
const QStringList kProfileRoads = {"proof", "export-to", "dcp-preview", "startup"};

struct Outcome {
    bool ok = false;
    QString message;
};

AssetData newAsset(const QString& path) {
    AssetData asset;
    asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    asset.path = path;
    return asset;
}

Outcome thumbnail(const QString& path) {
    ThumbnailTask task(newAsset(path));
    task.setAutoDelete(false);
    Outcome outcome;
    QObject::connect(&task, &ThumbnailTask::resultReady, [&](const QString&, const QImage& image) {
        outcome = {true, QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())};
    });
    QObject::connect(&task, &ThumbnailTask::loadFailed, [&](const QString&) { outcome = {false, "no thumbnail"}; });
    task.run();
    return outcome;
}

// Five copies of the file added at once: the catalogue's pool makes their thumbnails side by side.
Outcome catalogue(const QString& path, const QString& folder) {
    QList<QString> copies;
    for (int i = 0; i < 5; ++i) {
        const QString copy = QDir(folder).filePath(QStringLiteral("copy%1.%2").arg(i).arg(QFileInfo(path).suffix()));
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return {false, "cannot copy"};
        copies.append(copy);
    }
    AssetDatabaseService* assets = Global::shared()->assetDatabaseService;
    QEventLoop loop;
    Outcome outcome;
    QObject::connect(
        assets, &AssetDatabaseService::batchCompleted,
        [&](const QUuid&, const QList<AssetData>& good, const QList<AssetData>& bad) {
            outcome = {bad.isEmpty(), QStringLiteral("%1 made, %2 failed").arg(good.size()).arg(bad.size())};
            loop.quit();
        });
    assets->addFilePaths(copies);
    loop.exec();
    return outcome;
}

Outcome preview(const QString& path) {
    ImageTask load(path);
    load.setAutoDelete(false);
    Outcome outcome;
    ImageData data;
    QObject::connect(&load, &ImageTask::resultReady, [&](const ImageData& d) { data = d; });
    QObject::connect(&load, &ImageTask::loadFailed, [&](const QString&, const QString& error) {
        outcome = {false, error};
    });
    load.run();
    if (data.image.isNull())
        return outcome.message.isEmpty() ? Outcome{false, "no image"} : outcome;
    ImageProcessRequest request;
    request.requestId = 1;
    request.sourcePath = path;
    request.image = data.image;
    request.inputProfile = data.profile;
    request.targetProfile = Global::shared()->profileService->getProfileByName(QStringLiteral("sRGB"));
    request.display = DisplayData();
    data = ImageData();
    ImageProcessTask convert(request, ImageProcessTask::OriginalOnly);
    convert.setAutoDelete(false);
    request = ImageProcessRequest();
    QObject::connect(&convert, &ImageProcessTask::originalReady, [&](const ImageProcessResult& r) {
        outcome = {true, QStringLiteral("%1 x %2 shown").arg(r.originalImage.width()).arg(r.originalImage.height())};
    });
    QObject::connect(&convert, &ImageProcessTask::processFailed, [&](const QString&, qint64) {
        outcome = {false, "conversion failed"};
    });
    convert.run();
    return outcome;
}

Outcome exportTo(const QString& path, const QString& folder) {
    ExportJob job;
    job.sourcePath = path;
    job.exportFolder = folder;
    job.exportFormat = QStringLiteral("TIFF");
    job.targetProfile = Global::shared()->profileService->getProfileByName(QStringLiteral("sRGB"));
    job.intent = RenderingIntent::Perceptual;
    job.cancelFlag.reset(new QAtomicInt(0));
    ExportTask task(job);
    task.setAutoDelete(false);
    Outcome outcome;
    QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) {
        outcome = {r.success, r.success ? QStringLiteral("exported") : r.errorMessage};
    });
    task.run();
    // What was written, and it goes: the next road starts from an empty folder.
    for (const QFileInfo& written : QDir(folder).entryInfoList(QDir::Files)) {
        outcome.message += QStringLiteral(" (%1 MB)").arg(written.size() / 1e6, 0, 'f', 1);
        QFile::remove(written.filePath());
    }
    return outcome;
}

// The photograph a profile road converts: 2000 x 1500 (12 MP for a camera profile) of smooth gradients.
QImage roadPhoto(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / (width - 1), y * 255 / (height - 1), (x / 7 + y / 5) % 256);
    }
    return image;
}

// Both halves of the preview of the request.
Outcome bothHalves(const ImageProcessRequest& request) {
    ImageProcessTask convert(request, ImageProcessTask::Both);
    convert.setAutoDelete(false);
    Outcome outcome{false, "no result"};
    int halves = 0;
    const auto ready = [&](const ImageProcessResult&) {
        outcome = {++halves == 2, QStringLiteral("%1 halves shown").arg(halves)};
    };
    QObject::connect(&convert, &ImageProcessTask::originalReady, ready);
    QObject::connect(&convert, &ImageProcessTask::previewReady, ready);
    QObject::connect(&convert, &ImageProcessTask::processFailed, [&](const QString&, qint64) {
        outcome = {false, "conversion failed"};
    });
    convert.run();
    return outcome;
}

// The preview of a photograph (sRGB) with the profile as the output, gamut warning on.
Outcome proof(const QString& profilePath) {
    ProfileService* profiles = Global::shared()->profileService;
    ImageProcessRequest request;
    request.requestId = 1;
    request.sourcePath = QStringLiteral("photo");
    request.image = roadPhoto(2000, 1500);
    request.inputProfile = profiles->getProfileByName(QStringLiteral("sRGB"));
    request.targetProfile = profiles->getProfileByName(profilePath);
    request.intent = RenderingIntent::Perceptual;
    request.gamutWarning = true;
    request.gamutWarningColor = Qt::magenta;
    return bothHalves(request);
}

// A camera profile as the input of a 12 MP preview, to sRGB.
Outcome cameraPreview(const QString& profilePath) {
    ProfileService* profiles = Global::shared()->profileService;
    ImageProcessRequest request;
    request.requestId = 1;
    request.sourcePath = QStringLiteral("camera");
    request.image = roadPhoto(4000, 3000);
    request.inputProfile = profiles->getProfileByName(profilePath);
    request.targetProfile = profiles->getProfileByName(QStringLiteral("sRGB"));
    return bothHalves(request);
}

// The export of a photograph to the profile (a TIFF of it, the profile embedded).
Outcome exportToProfile(const QString& profilePath, const QString& folder) {
    const QString source = QDir(folder).filePath(QStringLiteral("photo.png"));
    if (!roadPhoto(2000, 1500).save(source))
        return {false, "cannot write the photograph"};
    ExportJob job;
    job.sourcePath = source;
    job.exportFolder = QDir(folder).filePath(QStringLiteral("exported"));
    QDir().mkpath(job.exportFolder);
    job.exportFormat = QStringLiteral("TIFF");
    job.targetProfile = Global::shared()->profileService->getProfileByName(profilePath);
    job.intent = RenderingIntent::Perceptual;
    job.cancelFlag.reset(new QAtomicInt(0));
    ExportTask task(job);
    task.setAutoDelete(false);
    Outcome outcome;
    QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) {
        outcome = {r.success, r.success ? QStringLiteral("exported") : r.errorMessage};
    });
    task.run();
    return outcome;
}

// A catalogue of `copies` copies of the file, as database.json holds it at start-up: the catalogue loads it, then
// makes their thumbnails on its pool, until the batch completes.
bool writeCatalogueOfCopies(const QString& path, const QString& folder, int copies) {
    QJsonArray assets;
    for (int i = 0; i < copies; ++i) {
        const QString copy = QDir(folder).filePath(QStringLiteral("copy%1.%2").arg(i).arg(QFileInfo(path).suffix()));
        QFile::remove(copy);
        if (!QFile::copy(path, copy))
            return false;
        assets.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"path", copy}});
    }
    QFile database(QDir(MiscServices::vistrelLocation(VT_Config)).filePath(QStringLiteral("database.json")));
    return database.open(QIODevice::WriteOnly) &&
           database.write(QJsonDocument(QJsonObject{{"version", 1}, {"assets", assets}}).toJson()) > 0;
}

Outcome startUpWithCopies() {
    AssetDatabaseService* assets = Global::shared()->assetDatabaseService;
    // The catalogue as it was left, read again as the start reads it (the data folder is known once the services
    // are).
    assets->loadDatabase();
    QEventLoop loop;
    QStringList ids;
    int made = 0;
    int failed = 0;
    const auto done = [&] {
        if (made + failed == ids.size())
            loop.quit();
    };
    QObject::connect(assets, &AssetDatabaseService::assetAdded,
                     [&](const AssetData& asset, bool) { ids.append(asset.id); });
    // Once every asset is announced, the strip asks for the thumbnails of the rows on view: all of them.
    QObject::connect(
        assets, &AssetDatabaseService::batchCompleted,
        [&](const QUuid&, const QList<AssetData>&, const QList<AssetData>&) { assets->requestThumbnails(ids); });
    QObject::connect(assets, &AssetDatabaseService::assetUpdated, [&](const QString&, const QPixmap&) {
        ++made;
        done();
    });
    QObject::connect(assets, &AssetDatabaseService::thumbnailFailed, [&](const QString&) {
        ++failed;
        done();
    });
    QTimer::singleShot(0, assets, &AssetDatabaseService::initializeAndLoad);
    loop.exec();
    return {failed == 0, QStringLiteral("%1 made, %2 failed").arg(made).arg(failed)};
}

int child(const QString& road, const QString& path, qint64 capMb) {
    if (capMb > 0) {
        rlimit cap{rlim_t(capMb) << 20, rlim_t(capMb) << 20};
        setrlimit(RLIMIT_AS, &cap);
    }
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "measure_image_limits";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The messages in English, as the user reads them.
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/translations_English.qm")))
        QCoreApplication::installTranslator(&english);
    // The road's own log lines would only get in the way of the table.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The start-up road: the folder of profiles is the user's profile folder, and the road is the start itself.
    qint64 before = BenchMeasuring::statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    if (road == "startup" &&
        (!QDir().mkpath(home.filePath(".color")) || !QFile::link(path, home.filePath(".color/icc"))))
        return 1;
    Global::shared()->initialize();
    QDir().mkpath(home.filePath("out"));
    // The start-up with nine (six) such files: their catalogue is written, and the road is the start itself, up to
    // the last thumbnail.
    const bool withCopies = road == "startup9" || road == "startup6";
    if (withCopies && !writeCatalogueOfCopies(path, home.filePath("out"), road == "startup9" ? 9 : 6))
        return 1;
    if (road != "startup" && !withCopies) {
        before = BenchMeasuring::statusKilobytes("VmRSS:");
        timer.start();
    }
    Outcome outcome;
    if (road == "startup")
        outcome = {true, QStringLiteral("%1 profiles listed, %2 MB resident after it")
                             .arg(Global::shared()->profileService->profiles.size())
                             .arg(BenchMeasuring::statusKilobytes("VmRSS:") / 1024)};
    else if (road == "proof")
        outcome = proof(path);
    else if (road == "export-to")
        outcome = exportToProfile(path, home.filePath("out"));
    else if (road == "dcp-preview")
        outcome = cameraPreview(path);
    else if (withCopies)
        outcome = startUpWithCopies();
    else if (road == "thumbnail")
        outcome = thumbnail(path);
    else if (road == "catalogue5")
        outcome = catalogue(path, home.filePath("out"));
    else if (road == "preview")
        outcome = preview(path);
    else if (road == "export")
        outcome = exportTo(path, home.filePath("out"));
    const double seconds = timer.elapsed() / 1000.0;
    std::printf("RESULT\t%d\t%.2f\t%lld\t%lld\t%s\n", outcome.ok ? 1 : 0, seconds, before / 1024,
                BenchMeasuring::statusKilobytes("VmHWM:") / 1024, qPrintable(outcome.message.simplified()));
    std::fflush(stdout);
    // Leave at once, the private folder gone: the registry's shutdown is not part of the road.
    home.remove();
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                     QByteArray(argv[4]).toLongLong());

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption kindsOption("kinds", "Kinds to measure (all when not given).", "list");
    const QCommandLineOption roadsOption(
        "roads",
        "Roads: thumbnail, catalogue5, preview, export, proof, export-to, dcp-preview, startup, startup9, startup6.",
        "list");
    const QCommandLineOption capOption("cap-mb", "Address-space cap of each child in MB (0: none).", "mb", "8000");
    const QCommandLineOption timeoutOption("timeout-s", "Time a child may take.", "s", "600");
    const QCommandLineOption filesOption("files", "Folder to keep the files in.", "dir");
    parser.addOptions({kindsOption, roadsOption, capOption, timeoutOption, filesOption});
    parser.process(app);

    QTemporaryDir scratch;
    const QString folder = parser.isSet(filesOption) ? parser.value(filesOption) : scratch.path();
    QDir().mkpath(folder);
    QStringList kinds;
    for (const ImageKinds::Kind& kind : ImageKinds::all())
        kinds.append(QLatin1String(kind.name));
    if (parser.isSet(kindsOption))
        kinds = parser.value(kindsOption).split(',', Qt::SkipEmptyParts);
    const QStringList roads = parser.isSet(roadsOption) ? parser.value(roadsOption).split(',', Qt::SkipEmptyParts)
                                                        : kRoads + kProfileRoads + QStringList{"startup9"};

    std::printf("| kind | file | road | outcome | time s | peak MB | before MB | what it said |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (const QString& name : std::as_const(kinds)) {
        const ImageKinds::Kind* kind = ImageKinds::find(name);
        if (!kind) {
            std::fprintf(stderr, "measure_image_limits: no kind %s\n", qPrintable(name));
            return 2;
        }
        const QString path = QDir(folder).filePath(name + '.' + QLatin1String(kind->suffix));
        if (!QFileInfo::exists(path) && !kind->write(path)) {
            std::fprintf(stderr, "measure_image_limits: cannot write %s\n", qPrintable(path));
            return 1;
        }
        const qint64 size = QFileInfo(path).size();
        const QString fileSize =
            size >= 1000000 ? QStringLiteral("%1 MB").arg(size / 1e6, 0, 'f', 1) : QStringLiteral("%1 bytes").arg(size);
        const QStringList kindRoads = kind->roads ? QString::fromLatin1(kind->roads).split(',') : QStringList(kRoads);
        for (const QString& road : roads) {
            if (!kindRoads.contains(road))
                continue;
            QProcess process;
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.start(QCoreApplication::applicationFilePath(), {"--child", road, path, parser.value(capOption)});
            QElapsedTimer wall;
            wall.start();
            const bool finished = process.waitForFinished(parser.value(timeoutOption).toInt() * 1000);
            if (!finished) {
                process.kill();
                process.waitForFinished();
            }
            const QList<QByteArray> fields = [&] {
                for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
                    if (line.startsWith("RESULT\t"))
                        return line.split('\t');
                return QList<QByteArray>();
            }();
            QString outcome, seconds, peak, before, said;
            if (fields.size() >= 6) {
                outcome = fields[1] == "1" ? "ok" : "failed";
                seconds = QString::fromLatin1(fields[2]);
                before = QString::fromLatin1(fields[3]);
                peak = QString::fromLatin1(fields[4]);
                said = QString::fromUtf8(fields.mid(5).join('\t'));
            } else {
                outcome = finished ? QStringLiteral("died (exit %1%2)")
                                         .arg(process.exitCode())
                                         .arg(process.exitStatus() == QProcess::CrashExit ? ", crashed" : "")
                                   : QStringLiteral("killed after %1 s").arg(parser.value(timeoutOption));
                seconds = QString::number(wall.elapsed() / 1000.0, 'f', 1);
                said = QString::fromLocal8Bit(process.readAllStandardError()).simplified().left(120);
            }
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(name), qPrintable(fileSize),
                        qPrintable(road), qPrintable(outcome), qPrintable(seconds), qPrintable(peak),
                        qPrintable(before), qPrintable(said.replace('|', '/')));
            std::fflush(stdout);
        }
    }
    return 0;
}
