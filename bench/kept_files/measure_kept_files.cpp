// What damaged kept files, and names that stand for no regular file, cost the program and what of the user's data
// survives them. Each case makes a data folder of its own (HOME and XDG_DATA_HOME inside a temporary folder), puts
// the damage in it, runs one road of the program in a child process (under /usr/bin/time, an address-space cap, and
// a deadline after which the child is killed), and then looks at what the data folder holds: the photographs
// database.json still lists, the settings config.json still holds, and whether the damaged file is still there,
// byte for byte, under any name.
//
//   measure_kept_files [--cap-mb N] [--deadline-s S] [--case NAME]   the cases (or one), a table in Markdown
//   measure_kept_files --road NAME [--cap-mb N] [ARGUMENT]            one road in this process (the children)
//
// Roads, each as the program takes it: "start" (the services start, as the application's start makes them, then the
// user changes one setting and adds one photograph, and the program ends as a closed window ends it), "thumbnails"
// (the start, then the catalogue's thumbnails, then the end), "add" (the start, then the folder ARGUMENT is dropped,
// then the end), "sign" (the content-credential service every export and preview check makes), "load" (the preview's
// load of the file ARGUMENT), "export" (an Export of the file ARGUMENT, then Cancel after 3 s).
#include "AssetDatabaseService.h"
#include "C2paService.h"
#include "ExportJob.h"
#include "ExportManager.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "SettingsService.h"
#include "StartUp.h"

#if __has_include("KeptFilesNotice.h")
#include "AppConfig.h"
#include "KeptFilesNotice.h"
#define VD_HAS_NOTICE 1
#endif

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

namespace {

QElapsedTimer& clock() {
    static QElapsedTimer timer;
    return timer;
}

void say(const char* key, const QString& value) {
    std::printf("%s\t%s\n", key, qPrintable(QString(value).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    std::fflush(stdout);
}

QString seconds(qint64 ms) {
    return QString::number(double(ms) / 1000.0, 'f', 2);
}

// Runs the event loop until done() holds or the time is up; whether it held.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// --- the roads (in the child) ---

void startServices() {
    QElapsedTimer timer;
    timer.start();
    Global::shared()->initialize();
    say("started", seconds(timer.elapsed()));
    say("catalogue", QString::number(Global::shared()->assetDatabaseService->getAssets().size()));
#ifdef VD_HAS_NOTICE
    const QString notice =
        KeptFilesNotice::message(Global::shared()->assetDatabaseService->keptFileNotice(),
                                 Global::shared()->settingsService->keptFileNotice(), AppConfig::shared()->strings);
    say("shown", notice.isEmpty() ? QStringLiteral("nothing") : notice);
#else
    say("shown", QStringLiteral("nothing"));
#endif
}

void changeSomething() {
    SettingsService* settings = Global::shared()->settingsService;
    settings->backgroundColor = QColor(QStringLiteral("#123456"));
    settings->save();
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString added = QDir::home().filePath(QStringLiteral("added.png"));
    photo.save(added);
    Global::shared()->assetDatabaseService->addFilePaths({added});
    Global::shared()->assetDatabaseService->waitForWrites();
    say("changed", seconds(clock().elapsed()));
}

// The end of the program, as a closed window ends it: main returns, and the services' end follows.
int end() {
    say("ending", seconds(clock().elapsed()));
    return 0;
}

int roadStart() {
    startServices();
    changeSomething();
    return end();
}

int waitForBatch(const std::function<void()>& start) {
    AssetDatabaseService* catalogue = Global::shared()->assetDatabaseService;
    QSignalSpy batches(catalogue, &AssetDatabaseService::batchCompleted);
    start();
    const bool completed = waitFor([&] { return !batches.isEmpty(); }, 5000);
    say("thumbnails", completed ? QStringLiteral("done after %1 s").arg(seconds(clock().elapsed()))
                                : QStringLiteral("still waiting after 5 s"));
    if (completed)
        say("catalogue", QString::number(catalogue->getAssets().size()) + QStringLiteral(" assets, ") +
                             QString::number(batches.first().at(2).value<QList<AssetData>>().size()) +
                             QStringLiteral(" failed"));
    return end();
}

int roadThumbnails() {
    startServices();
    return waitForBatch([] { Global::shared()->assetDatabaseService->initializeAndLoad(); });
}

int roadAdd(const QString& folder) {
    startServices();
    return waitForBatch([&] { Global::shared()->assetDatabaseService->addUrls({QUrl::fromLocalFile(folder)}); });
}

int roadSign() {
    QElapsedTimer timer;
    timer.start();
    {
        C2paService service;
        say("service", QStringLiteral("made after %1 s").arg(seconds(timer.elapsed())));
    }
    timer.restart();
    C2paService second;
    say("again", QStringLiteral("made after %1 s").arg(seconds(timer.elapsed())));
    return end();
}

int roadLoad(const QString& path) {
    Global::shared()->initialize();
    bool raw = false;
    ProfileData profile;
    const QImage image = ImageServicesWrapper().loadImage(path, raw, profile);
    say("load", QStringLiteral("%1 after %2 s").arg(image.isNull() ? "failed" : "read", seconds(clock().elapsed())));
    return end();
}

int roadExport(const QString& path) {
    Global::shared()->initialize();
    ExportManager queue;
    int failures = 0;
    QString message;
    bool finished = false;
    QObject::connect(&queue, &ExportManager::exportFailed, [&](const QString&, const QString& error) {
        ++failures;
        message = error;
    });
    QObject::connect(&queue, &ExportManager::exportFinished, [&] { finished = true; });
    ExportJob job;
    job.sourcePath = path;
    job.exportFolder = QDir::home().filePath(QStringLiteral("out"));
    QDir().mkpath(job.exportFolder);
    job.exportFormat = QStringLiteral("TIFF");
    job.targetProfile = Global::shared()->settingsService->exportColorSpace;
    queue.startExport({job});
    if (!waitFor([&] { return finished; }, 3000)) {
        say("export", QStringLiteral("still running after 3 s: Cancel"));
        queue.cancelExport();
        waitFor([&] { return finished; }, 3000);
    }
    say("export", finished ? QStringLiteral("ended after %1 s, %2 failure(s): %3")
                                 .arg(seconds(clock().elapsed()))
                                 .arg(failures)
                                 .arg(message.left(90))
                           : QStringLiteral("still running 3 s after Cancel"));
    const int leftInOut = int(QDir(job.exportFolder).entryList(QDir::Files).size());
    say("written", QString::number(leftInOut) + QStringLiteral(" file(s) in the export folder"));
    return end();
}

int runRoad(const QString& road, const QString& argument) {
    // The translator goes in before the configuration record's texts are made, as at the application's start.
    StartUp::installTranslator(qApp, QStringLiteral("English"));
    clock().start();
    if (road == QLatin1String("start"))
        return roadStart();
    if (road == QLatin1String("thumbnails"))
        return roadThumbnails();
    if (road == QLatin1String("add"))
        return roadAdd(argument);
    if (road == QLatin1String("sign"))
        return roadSign();
    if (road == QLatin1String("load"))
        return roadLoad(argument);
    if (road == QLatin1String("export"))
        return roadExport(argument);
    std::fprintf(stderr, "unknown road\n");
    return 2;
}

// --- the cases (in the parent) ---

struct Folder {
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/measure-kept-XXXXXX")};
    QString config() const { return home.path() + QStringLiteral("/data/Korvix/Vistrel/config/"); }
    QString path(const QString& name) const { return home.path() + QLatin1Char('/') + name; }
};

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path) {
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.read(64 << 20) : QByteArray();
}

void fifo(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
}

void link(const QString& target, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::link(target, path);
}

void sparse(const QString& path, const QByteArray& start, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(start);
    file.resize(size);
}

QStringList makePhotos(const Folder& folder, int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 60, 200, 200));
        paths.append(folder.path(QStringLiteral("photos/IMG_%1.png").arg(i + 1)));
        QDir().mkpath(QFileInfo(paths.last()).absolutePath());
        photo.save(paths.last());
    }
    return paths;
}

QJsonObject entry(const QJsonValue& id, const QString& path) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("lastModified"), QStringLiteral("2024-03-01T10:20:30Z")}};
}

QString uuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A catalogue of five photographs, damaged by how: ids and entries as the damage makes them.
QByteArray damagedCatalogue(const QStringList& photos, const QString& how) {
    QList<QJsonValue> ids;
    for (int i = 0; i < photos.size(); ++i)
        ids.append(uuid());
    if (how == QLatin1String("repeated-id")) {
        ids[3] = ids[0];
        ids[4] = ids[1];
    } else if (how == QLatin1String("numeric-id")) {
        ids[2] = 42;
    } else if (how == QLatin1String("capital-id")) {
        ids[2] = ids[2].toString().toUpper();
    }
    QJsonArray list;
    QJsonObject byNumber;
    for (int i = 0; i < photos.size(); ++i) {
        list.append(entry(ids[i], photos[i]));
        byNumber.insert(QString::number(i), entry(ids[i], photos[i]));
    }
    const QJsonObject top{
        {QStringLiteral("version"), 1},
        {QStringLiteral("assets"), how == QLatin1String("assets-object") ? QJsonValue(byNumber) : QJsonValue(list)}};
    const QByteArray bytes = QJsonDocument(top).toJson();
    return how == QLatin1String("cut-short") ? bytes.left(bytes.size() / 2) : bytes;
}

// Settings of a user who changed a few things, and a device identifier the signing service knows.
const QByteArray kDeviceId = "5d1c6a04-7f1e-4d7e-9c8a-2b3f4e5d6c7b";
QByteArray userSettings(qint64 padTo = 0) {
    QJsonObject object{{QStringLiteral("gamutWarningEnabled"), true},
                       {QStringLiteral("exportFolder"), QStringLiteral("/home/user/Exports")},
                       {QStringLiteral("exportFormat"), QStringLiteral("PNG")},
                       {QStringLiteral("previewIntent"), QStringLiteral("Saturation")},
                       {QStringLiteral("deviceID"), QString::fromLatin1(kDeviceId)}};
    if (padTo > 0)
        object.insert(QStringLiteral("notes"), QString(int(padTo), QLatin1Char('x')));
    return QJsonDocument(object).toJson();
}

// Whether the bytes stand in the config folder under any name, and under which.
QString keptAs(const Folder& folder, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    QDirIterator it(folder.config(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() == bytes.size() && read(path) == bytes)
            return QFileInfo(path).fileName();
    }
    return QString();
}

// What the catalogue on the disk still lists of the photographs.
QString catalogueSurvival(const Folder& folder, const QStringList& photos, const QByteArray& original) {
    const QJsonArray stored = QJsonDocument::fromJson(read(folder.config() + QStringLiteral("database.json")))
                                  .object()
                                  .value(QStringLiteral("assets"))
                                  .toArray();
    int listed = 0;
    for (const QString& photo : photos)
        for (const QJsonValue& e : stored)
            if (e.toObject().value(QStringLiteral("path")).toString() == photo) {
                ++listed;
                break;
            }
    const QString kept = keptAs(folder, original);
    return QStringLiteral("database.json lists %1 of %2 photographs; the file as it was: %3")
        .arg(listed)
        .arg(photos.size())
        .arg(kept.isEmpty() ? QStringLiteral("lost") : QStringLiteral("kept as ") + kept);
}

QString settingsSurvival(const Folder& folder, const QList<QByteArray>& originals) {
    const QJsonObject stored = QJsonDocument::fromJson(read(folder.config() + QStringLiteral("config.json"))).object();
    const bool kept = stored.value(QStringLiteral("gamutWarningEnabled")).toBool() &&
                      stored.value(QStringLiteral("exportFolder")).toString() == QLatin1String("/home/user/Exports");
    QStringList copies;
    for (const QByteArray& original : originals) {
        const QString name = keptAs(folder, original);
        copies.append(name.isEmpty() ? QStringLiteral("lost") : QStringLiteral("kept as ") + name);
    }
    return QStringLiteral("config.json: the user's settings %1, device ID %2; the file(s) as they were: %3")
        .arg(kept ? QStringLiteral("in force") : QStringLiteral("gone"),
             stored.value(QStringLiteral("deviceID")).toString().toLatin1() == kDeviceId ? QStringLiteral("kept")
                                                                                         : QStringLiteral("new"),
             copies.join(QStringLiteral(", ")));
}

QString installationIni(const QString& rootsFile) {
    return QStringLiteral("[signing]\nserviceUrl=https://signing.example\ntimestampAuthorityUrl=http://tsa.example/\n"
                          "timestampRoots=%1\n")
        .arg(rootsFile);
}

struct Run {
    QString outcome;
    QString wall;
    QString peak;
};

Run runChild(const Folder& folder, const QString& road, const QString& argument, qint64 capMb, int deadlineS) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder.home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.path(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("-f"),
                          QStringLiteral("time\t%e\t%M"),
                          QStringLiteral("timeout"),
                          QStringLiteral("-s"),
                          QStringLiteral("KILL"),
                          QString::number(deadlineS),
                          QCoreApplication::applicationFilePath(),
                          QStringLiteral("--road"),
                          road,
                          QStringLiteral("--cap-mb"),
                          QString::number(capMb)};
    if (!argument.isEmpty())
        arguments.append(argument);
    child.start(QStringLiteral("/usr/bin/time"), arguments);
    child.waitForFinished((deadlineS + 30) * 1000);
    Run run;
    QStringList said;
    bool crashed = false;
    bool killed = false;
    for (const QString& line :
         QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.value(0) == QLatin1String("time")) {
            run.wall = fields.value(1);
            run.peak = QString::number(fields.value(2).toLongLong() / 1024);
        } else if (line.contains(QLatin1String("bad_alloc")) || line.contains(QLatin1String("terminate called"))) {
            if (!crashed)
                said.append(QStringLiteral("crash: ") + line.trimmed().left(80));
            crashed = true;
        } else if (line.startsWith(QLatin1String("Command terminated by signal 9")) ||
                   line.startsWith(QLatin1String("Command exited with non-zero status 137"))) {
            said.append(QStringLiteral("**hung: killed after %1 s**").arg(deadlineS));
            killed = true;
        } else if (line.startsWith(QLatin1String("Command terminated by signal")) ||
                   line.startsWith(QLatin1String("Command exited with non-zero status"))) {
            if (!crashed)
                said.append(line.trimmed());
        } else if (fields.size() == 2 && fields.value(0) != QLatin1String("ending")) {
            said.append(fields.value(0) + QLatin1String(": ") + fields.value(1));
        } else if (fields.size() == 2) {
            said.append(QStringLiteral("main returned at %1 s").arg(fields.value(1)));
        }
    }
    // What a killed child held is not reported to its parent.
    if (killed)
        run.peak = QStringLiteral("n/a");
    // The case's folder is a new temporary one each time: the paths shown are read from HOME on.
    run.outcome = said.join(QStringLiteral("; ")).replace(folder.home.path(), QStringLiteral("$HOME"));
    return run;
}

struct Case {
    const char* name;
    const char* what;
    // Puts the damage in the folder and runs the road; what survives.
    std::function<QString(const Folder&, const std::function<Run(const QString&, const QString&)>&, Run&)> run;
};

QString catalogueCase(const Folder& folder, const std::function<Run(const QString&, const QString&)>& child, Run& run,
                      const QString& how) {
    const QStringList photos = makePhotos(folder, 5);
    const QByteArray bytes = damagedCatalogue(photos, how);
    write(folder.config() + QStringLiteral("database.json"), bytes);
    run = child(QStringLiteral("start"), QString());
    return catalogueSurvival(folder, photos, bytes);
}

std::vector<Case> cases() {
    using Child = std::function<Run(const QString&, const QString&)>;
    std::vector<Case> all;
    for (const char* how : {"assets-object", "repeated-id", "numeric-id", "capital-id", "cut-short"})
        all.push_back(
            {how, "database.json of five photographs, damaged so",
             [how](const Folder& f, const Child& c, Run& r) { return catalogueCase(f, c, r, QLatin1String(how)); }});
    all.push_back({"database-20GB", "database.json of 20 GB (sparse)", [](const Folder& f, const Child& c, Run& r) {
                       sparse(f.config() + QStringLiteral("database.json"), "{\"assets\": [", 20LL << 30);
                       r = c(QStringLiteral("start"), QString());
                       QString kept = QStringLiteral("lost");
                       for (const QFileInfo& file : QDir(f.config()).entryInfoList(QDir::Files))
                           if (file.size() == 20LL << 30)
                               kept = QStringLiteral("kept as ") + file.fileName();
                       return QStringLiteral("database.json now %1 bytes; the 20 GB file: %2")
                           .arg(QFileInfo(f.config() + QStringLiteral("database.json")).size())
                           .arg(kept);
                   }});
    all.push_back({"database-fifo", "database.json is a pipe", [](const Folder& f, const Child& c, Run& r) {
                       fifo(f.config() + QStringLiteral("database.json"));
                       r = c(QStringLiteral("start"), QString());
                       return QString();
                   }});
    all.push_back(
        {"database-dev-zero", "database.json is a link to /dev/zero", [](const Folder& f, const Child& c, Run& r) {
             link(QStringLiteral("/dev/zero"), f.config() + QStringLiteral("database.json"));
             r = c(QStringLiteral("start"), QString());
             return QString();
         }});
    all.push_back(
        {"config-over-cap", "config.json of the user's settings, 5 MB", [](const Folder& f, const Child& c, Run& r) {
             const QByteArray bytes = userSettings(5 << 20);
             write(f.config() + QStringLiteral("config.json"), bytes);
             r = c(QStringLiteral("start"), QString());
             return settingsSurvival(f, {bytes});
         }});
    all.push_back({"config-damaged-twice", "config.json cut short, then cut short again after a start",
                   [](const Folder& f, const Child& c, Run& r) {
                       const QByteArray first = userSettings();
                       const QByteArray firstDamage = first.left(first.size() / 2);
                       write(f.config() + QStringLiteral("config.json"), firstDamage);
                       c(QStringLiteral("start"), QString());
                       const QByteArray secondDamage = "{\"gamutWarningEnabled\": tr";
                       write(f.config() + QStringLiteral("config.json"), secondDamage);
                       r = c(QStringLiteral("start"), QString());
                       return settingsSurvival(f, {firstDamage, secondDamage});
                   }});
    all.push_back({"config-fifo", "config.json is a pipe", [](const Folder& f, const Child& c, Run& r) {
                       fifo(f.config() + QStringLiteral("config.json"));
                       r = c(QStringLiteral("start"), QString());
                       return QString();
                   }});
    all.push_back({"catalogued-fifo", "a catalogued photograph is a pipe; thumbnails, then the end",
                   [](const Folder& f, const Child& c, Run& r) {
                       const QStringList photos = makePhotos(f, 2);
                       const QString pipe = f.path(QStringLiteral("photos/IMG_pipe.jpg"));
                       fifo(pipe);
                       const QJsonArray list{entry(uuid(), photos[0]), entry(uuid(), pipe), entry(uuid(), photos[1])};
                       write(f.config() + QStringLiteral("database.json"),
                             QJsonDocument(QJsonObject{{QStringLiteral("assets"), list}}).toJson());
                       r = c(QStringLiteral("thumbnails"), QString());
                       return QString();
                   }});
    all.push_back({"dropped-links", "a dropped folder holds links to a pipe, /dev/zero and a folder, named .jpg",
                   [](const Folder& f, const Child& c, Run& r) {
                       makePhotos(f, 1);
                       fifo(f.path(QStringLiteral("elsewhere/pipe")));
                       link(f.path(QStringLiteral("elsewhere/pipe")), f.path(QStringLiteral("photos/pipe.jpg")));
                       link(QStringLiteral("/dev/zero"), f.path(QStringLiteral("photos/zero.jpg")));
                       QDir().mkpath(f.path(QStringLiteral("elsewhere/folder")));
                       link(f.path(QStringLiteral("elsewhere/folder")), f.path(QStringLiteral("photos/folder.jpg")));
                       r = c(QStringLiteral("add"), f.path(QStringLiteral("photos")));
                       return QString();
                   }});
    // The preview's load and an Export of a photograph that is a pipe or a link to /dev/zero.
    const struct {
        const char* name;
        const char* what;
        const char* road;
        bool pipe;
    } sources[] = {
        {"load-fifo", "the preview loads a photograph that is a pipe", "load", true},
        {"load-dev-zero", "the preview loads a photograph that is a link to /dev/zero", "load", false},
        {"export-fifo", "Export of a photograph that is a pipe, Cancel after 3 s", "export", true},
        {"export-dev-zero", "Export of a photograph that is a link to /dev/zero, Cancel after 3 s", "export", false},
    };
    for (const auto& source : sources)
        all.push_back({source.name, source.what,
                       [road = source.road, pipe = source.pipe](const Folder& f, const Child& c, Run& r) {
                           const QString path = f.path(QStringLiteral("photos/IMG.tif"));
                           pipe ? fifo(path) : link(QStringLiteral("/dev/zero"), path);
                           r = c(QLatin1String(road), path);
                           return QString();
                       }});
    const struct {
        const char* name;
        const char* what;
        int kind; // 0 sparse 20 GB, 1 300 MB, 2 pipe
    } inis[] = {{"installation-20GB", "installation.ini of 20 GB (sparse)", 0},
                {"installation-300MB", "installation.ini of 300 MB", 1},
                {"installation-fifo", "installation.ini is a pipe", 2}};
    for (const auto& ini : inis)
        all.push_back({ini.name, ini.what, [kind = ini.kind](const Folder& f, const Child& c, Run& r) {
                           const QString path = f.config() + QStringLiteral("installation.ini");
                           if (kind == 0) {
                               sparse(path, "[signing]\nserviceUrl=https://signing.example\n", 20LL << 30);
                           } else if (kind == 1) {
                               // One long value: what a file grown by mistake (a log, a paste) holds.
                               write(path, installationIni(QString()).toUtf8() +
                                               "[pages]\nnotes=" + QByteArray(300 << 20, 'x') + '\n');
                           } else {
                               fifo(path);
                           }
                           r = c(QStringLiteral("sign"), QString());
                           return QString();
                       }});
    for (const bool pipe : {true, false})
        all.push_back({pipe ? "roots-fifo" : "roots-dev-zero",
                       pipe ? "the time-stamp roots file is a pipe" : "the time-stamp roots file is /dev/zero",
                       [pipe](const Folder& f, const Child& c, Run& r) {
                           QString roots = QStringLiteral("/dev/zero");
                           if (pipe) {
                               roots = f.path(QStringLiteral("roots.pem"));
                               fifo(roots);
                           }
                           write(f.config() + QStringLiteral("installation.ini"), installationIni(roots).toUtf8());
                           r = c(QStringLiteral("sign"), QString());
                           return QString();
                       }});
    return all;
}

int runAll(qint64 capMb, int deadlineS, const QString& only) {
    std::printf("| case | what | outcome | what survives | wall s | peak RSS MB |\n|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const Case& c : cases()) {
        if (!only.isEmpty() && only != QLatin1String(c.name))
            continue;
        Folder folder;
        Run run;
        const auto child = [&](const QString& road, const QString& argument) {
            return runChild(folder, road, argument, capMb, deadlineS);
        };
        const QString survives = c.run(folder, child, run);
        std::printf("| %s | %s | %s | %s | %s | %s |\n", c.name, c.what, qPrintable(run.outcome),
                    qPrintable(survives.isEmpty() ? QStringLiteral("-") : survives), qPrintable(run.wall),
                    qPrintable(run.peak));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const qsizetype capAt = arguments.indexOf(QStringLiteral("--cap-mb"));
    const qint64 capMb = capAt < 0 ? 6000 : arguments.value(capAt + 1).toLongLong();
    const qsizetype roadAt = arguments.indexOf(QStringLiteral("--road"));
    if (roadAt >= 0) {
        // Nothing a damaged file does may take the machine with it.
        const rlimit cap{rlim_t(capMb) << 20, rlim_t(capMb) << 20};
        setrlimit(RLIMIT_AS, &cap);
        QApplication app(argc, argv);
        const QString road = arguments.value(roadAt + 1);
        const qsizetype last = arguments.size() - 1;
        const QString argument = last > roadAt + 1 && last != capAt + 1 ? arguments.value(last) : QString();
        return runRoad(road, argument);
    }
    QCoreApplication app(argc, argv);
    const qsizetype deadlineAt = arguments.indexOf(QStringLiteral("--deadline-s"));
    const int deadlineS = deadlineAt < 0 ? 20 : arguments.value(deadlineAt + 1).toInt();
    const qsizetype caseAt = arguments.indexOf(QStringLiteral("--case"));
    if (capMb <= 0 || deadlineS <= 0) {
        std::fprintf(stderr, "usage: measure_kept_files [--cap-mb N] [--deadline-s S] [--case NAME]\n");
        return 2;
    }
    return runAll(capMb, deadlineS, caseAt < 0 ? QString() : arguments.value(caseAt + 1));
}
