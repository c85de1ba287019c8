// What a killed program leaves in its data folder, and what of it the next start leaves. Each case makes a data
// folder of its own (HOME and XDG_DATA_HOME inside a temporary folder), runs one road of the program in a child
// process, kills it (SIGKILL) at the moment the case names, counts what is left, then runs a start of the program in
// another child (the services as the application makes them, until their work is done, then the end as a closed
// window ends it) and counts again:
//  - staged: the staged files of the kept files in config/ (".<name>.<32 hex digits>.part<suffix>"), and their MB;
//  - orphans: the cached thumbnails that are not those of a photograph database.json holds.
// Cases:
//  - save: a catalogue of --photos photographs (104-byte paths) saved over and over; killed while it writes a
//    database.json (once its staged file is there);
//  - clear: Clear all of --photos photographs with their cached thumbnails (flushed to the disk); killed once the
//    cleared catalogue is saved and a tenth of the thumbnails are gone;
//  - drop: a folder of 300 photographs dropped on a catalogue of --photos; killed once its first thumbnails are
//    in the cache.
// The start prints how long the services took to start (what the window waits for) and how long after that the
// leftovers were gone (or nothing changed for 2 s).
//
//   measure_kill_leftovers [--photos N] [--case NAME]   the cases (or one), a table in Markdown
//   measure_kill_leftovers --road NAME [--photos N]       one road in this process (the children)
#include "AssetDatabaseService.h"
#include "Global.h"
#include "MiscServices.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

QString configFolder() {
    return MiscServices::vistrelLocation(VT_Config);
}

QString thumbnailFolder() {
    return MiscServices::vistrelLocation(VT_ImageThumbnails);
}

void say(const char* key, const QString& value) {
    std::printf("%s\t%s\n", key, qPrintable(value));
    std::fflush(stdout);
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// A catalogue of `count` photographs whose paths are 104 bytes long, and, with thumbnails, a cached thumbnail of each
// (a distinct file of 20 KB, flushed to the disk as the catalogue leaves them).
void makeCatalogue(int count, bool thumbnails) {
    QJsonArray entries;
    QByteArray thumbnail(20 * 1024, 'j');
    for (int i = 0; i < count; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString path = QStringLiteral("/home/photographer/Pictures/2024/2024-03-01 A long trip to the coast/"
                                            "camera one/DSC_%1.NEF")
                                 .arg(i, 7, 10, QLatin1Char('0'));
        entries.append(QJsonObject{
            {"id", id}, {"path", path}, {"lastModified", "2024-03-01T10:20:30Z"}, {"fileSize", 24000000.0 + i}});
        if (thumbnails) {
            QFile file(thumbnailFolder() + id + QStringLiteral(".JPG"));
            thumbnail[0] = char(i);
            if (file.open(QIODevice::WriteOnly))
                file.write(thumbnail);
        }
    }
    QFile file(QDir(configFolder()).filePath("database.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(QJsonObject{{"version", 1}, {"assets", entries}}).toJson());
    file.close();
    ::sync();
}

// The children's roads.

int roadSave() {
    AssetDatabaseService catalogue;
    say("ready", QString::number(catalogue.getAssets().size()));
    for (;;)
        catalogue.saveDatabase();
}

int roadClear() {
    AssetDatabaseService catalogue;
    catalogue.initializeAndLoad();
    waitFor([] { return false; }, 300);
    say("ready", QString::number(catalogue.getAssets().size()));
    catalogue.removeAllAssets();
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

int roadDrop(const QString& folder) {
    AssetDatabaseService catalogue;
    catalogue.initializeAndLoad();
    waitFor([] { return false; }, 300);
    say("ready", QString::number(catalogue.getAssets().size()));
    catalogue.addUrls({QUrl::fromLocalFile(folder)});
    for (;;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The next start: the services as the application makes them, until what they do at start is done, then the end.
int roadStart() {
    QElapsedTimer timer;
    timer.start();
    Global::shared()->initialize();
    say("services_ms", QString::number(timer.elapsed()));
    Global::shared()->assetDatabaseService->waitForWrites();
    // Until nothing changes in the folders for 2 s (a start that removes nothing gives no sign of being done).
    qsizetype files = -1;
    qint64 settledAt = timer.elapsed();
    while (timer.elapsed() - settledAt < 2000 && timer.elapsed() < 300000) {
        const qsizetype now =
            QDir(thumbnailFolder()).count() + QDir(configFolder(), {}, QDir::Name, QDir::Hidden | QDir::Files).count();
        if (now != files) {
            files = now;
            settledAt = timer.elapsed();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    say("settled_ms", QString::number(settledAt));
    Global::shared()->beginEnd();
    Global::shared()->endProgram(QDeadlineTimer(Global::exitWaitMs));
    return 0;
}

// The parent.

struct Count {
    int staged = 0;
    double stagedMb = 0;
    int orphans = 0;
    int catalogued = 0;
};

Count countLeftovers(const QString& home, bool thumbnailsToo = true) {
    const QString config = home + "/Korvix/Vistrel/config/";
    const QString thumbnails = home + "/Korvix/Vistrel/cache/image_thumbnails/";
    Count count;
    static const QRegularExpression staged(QStringLiteral("^\\..+\\.[0-9a-f]{32}\\.part(\\.[^.]*)?$"));
    for (const QFileInfo& file : QDir(config).entryInfoList(QDir::Files | QDir::Hidden))
        if (staged.match(file.fileName()).hasMatch()) {
            ++count.staged;
            count.stagedMb += double(file.size()) / 1048576.0;
        }
    if (!thumbnailsToo)
        return count;
    QFile database(config + "database.json");
    QSet<QString> ids;
    if (database.open(QIODevice::ReadOnly))
        for (const QJsonValue& entry : QJsonDocument::fromJson(database.readAll())["assets"].toArray())
            ids.insert(entry["id"].toString() + ".JPG");
    count.catalogued = int(ids.size());
    QDirIterator files(thumbnails, QDir::Files | QDir::Hidden);
    while (files.hasNext()) {
        files.next();
        if (!ids.contains(files.fileName()))
            ++count.orphans;
    }
    return count;
}

QProcessEnvironment environmentFor(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(name, home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

QStringList run(const QString& home, const QStringList& arguments, const std::function<bool(QProcess&)>& killWhen) {
    QProcess child;
    child.setProcessEnvironment(environmentFor(home));
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForStarted(30000);
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (child.state() == QProcess::Running && timer.elapsed() < 600000) {
        child.waitForReadyRead(10);
        output += child.readAllStandardOutput();
        if (killWhen && output.contains("ready\t") && killWhen(child)) {
            child.kill();
            break;
        }
    }
    child.waitForFinished(60000);
    output += child.readAllStandardOutput();
    return QString::fromUtf8(output).split(QLatin1Char('\n'));
}

QString field(const QStringList& lines, const QString& key) {
    for (const QString& line : lines)
        if (line.startsWith(key + QLatin1Char('\t')))
            return line.mid(key.size() + 1);
    return QStringLiteral("-");
}

void measureCase(const QString& name, int photos) {
    QTemporaryDir home(QDir::tempPath() + "/vistrel-kill-XXXXXX");
    const QString root = home.path();
    // The data folder of the children, made here once.
    qputenv("XDG_DATA_HOME", root.toUtf8());
    qputenv("HOME", root.toUtf8());
    QString photoFolder;
    if (name == "save")
        makeCatalogue(photos, false);
    else if (name == "clear")
        makeCatalogue(photos, true);
    else {
        makeCatalogue(photos, false);
        photoFolder = root + "/dropped";
        QDir().mkpath(photoFolder);
        QImage image(640, 480, QImage::Format_RGB32);
        for (int i = 0; i < 300; ++i) {
            image.fill(QColor::fromHsv(i % 360, 200, 200));
            image.save(photoFolder + QStringLiteral("/photo%1.jpg").arg(i), "JPG", 90);
        }
    }

    Count killed;
    {
        QElapsedTimer sinceReady;
        bool ready = false;
        const auto killWhen = [&](QProcess&) {
            if (!ready) {
                ready = true;
                sinceReady.start();
            }
            if (name == "save")
                return countLeftovers(root, false).staged > 0 || sinceReady.elapsed() > 30000;
            if (name == "clear") {
                // Once the cleared catalogue is on the disk and its thumbnails have begun to go.
                if (sinceReady.elapsed() < 100 || sinceReady.elapsed() % 100 > 15)
                    return sinceReady.elapsed() > 120000;
                return QFileInfo(root + "/Korvix/Vistrel/config/database.json").size() < 200 &&
                       QDir(root + "/Korvix/Vistrel/cache/image_thumbnails/").count() < qsizetype(photos) * 9 / 10;
            }
            return countLeftovers(root).orphans > 0 || sinceReady.elapsed() > 30000;
        };
        QStringList arguments = {"--road", name, "--photos", QString::number(photos)};
        if (!photoFolder.isEmpty())
            arguments << photoFolder;
        run(root, arguments, killWhen);
        killed = countLeftovers(root);
    }
    // The user starts the program again some seconds later.
    QThread::sleep(2);
    const QStringList start = run(root, {"--road", "start"}, {});
    const Count after = countLeftovers(root);
    std::printf("| %s | %d | %d (%.1f MB) | %d | %d (%.1f MB) | %d | %s | %s |\n", qPrintable(name), photos,
                killed.staged, killed.stagedMb, killed.orphans, after.staged, after.stagedMb, after.orphans,
                qPrintable(field(start, "services_ms")), qPrintable(field(start, "settled_ms")));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QString road, caseName, folder;
    int photos = 100000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument = argv[i];
        if (argument == "--road" && i + 1 < argc)
            road = QString::fromUtf8(argv[++i]);
        else if (argument == "--case" && i + 1 < argc)
            caseName = QString::fromUtf8(argv[++i]);
        else if (argument == "--photos" && i + 1 < argc)
            photos = QByteArray(argv[++i]).toInt();
        else
            folder = QString::fromUtf8(argument);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (road == "save")
        return roadSave();
    if (road == "clear")
        return roadClear();
    if (road == "drop")
        return roadDrop(folder);
    if (road == "start")
        return roadStart();

    std::printf("| case | photographs | staged after the kill | orphaned thumbnails after the kill | staged after the "
                "next start | orphaned thumbnails after the next start | services up (ms) | leftovers settled (ms) "
                "|\n|---|---|---|---|---|---|---|---|\n");
    for (const QString& name : {QStringLiteral("save"), QStringLiteral("clear"), QStringLiteral("drop")})
        if (caseName.isEmpty() || caseName == name)
            measureCase(name, photos);
    return 0;
}
