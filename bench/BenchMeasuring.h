#pragma once

#include "AssetData.h"
#include "AssetDatabaseService.h"
#include "ThumbnailTask.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What the benchmarks and measuring programs measure with: the process's own memory figures, and the catalogue's
// thumbnail tasks started on a pool of the program's own.
namespace BenchMeasuring {

// A line of /proc/self/status in kilobytes ("VmRSS:" the resident size, "VmHWM:" its peak); 0 where it cannot be read.
inline qint64 statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Sets the peak resident size (VmHWM) back to the resident size now, so that a peak read later is that of what ran
// since (Linux: 5 written to clear_refs).
inline void resetPeak() {
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

// Makes `name` a hard link of `original` (a copy where the file system has no links); nothing when it exists.
inline void linkTo(const QString& original, const QString& name) {
    if (QFile::exists(name))
        return;
    if (::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()) != 0)
        QFile::copy(original, name);
}

// The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them ("11.26 7.44 3.32").
inline QString loadAverages() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() < 3 ? QStringLiteral("?")
                             : QString::fromLatin1(fields.at(0) + '/' + fields.at(1) + '/' + fields.at(2));
}

// Another program that keeps cores busy beside the one measured: as many processes of their own, each spinning in a
// loop at the same priority, from construction until destruction (or the end of the process that started them).
// Processes rather than threads, so that neither the measured process's memory nor its threads count them.
class BusyCores {
public:
    explicit BusyCores(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                children.push_back(child);
        }
    }
    ~BusyCores() {
        for (const pid_t child : children)
            ::kill(child, SIGKILL);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    int count() const { return int(children.size()); }

private:
    std::vector<pid_t> children;
};

// Starts the catalogue's thumbnail task for each file on the pool, under a new id each, so that none is served from
// the cache; each failure counts one in `failed`. Returns the ids, for removeThumbnails.
inline QStringList startThumbnails(QThreadPool& pool, const QStringList& files, std::atomic<int>& failed) {
    QStringList ids;
    for (const QString& path : files) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        ids << asset.id;
        auto* task = new ThumbnailTask(asset);
        QObject::connect(task, &ThumbnailTask::loadFailed, [&failed](const QString&) { ++failed; });
        pool.start(task);
    }
    return ids;
}

// Removes the cached thumbnails the tasks wrote, so that the cache does not grow from run to run.
inline void removeThumbnails(const QStringList& ids) {
    for (const QString& id : ids)
        QFile::remove(AssetDatabaseService::thumbnailCachePath(id));
}

} // namespace BenchMeasuring
