#pragma once

// Names that stand for something other than a regular file, for the tests of every road that must refuse them
// within a bounded time, and a watchdog that frees a reader caught by a pipe, so that a road that waits fails its
// test instead of hanging it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace NonRegularFiles {

enum class Kind { Pipe, LinkToPipe, LinkToEndlessDevice, LinkToEmptyDevice, Folder, LinkToFolder };

struct Case {
    const char* name;
    Kind kind;
};

// Every kind, with a name for the test's messages.
inline const std::vector<Case>& kinds() {
    static const std::vector<Case> all = {
        {"a pipe", Kind::Pipe},
        {"a link to a pipe", Kind::LinkToPipe},
        {"a link to /dev/zero", Kind::LinkToEndlessDevice},
        {"a link to /dev/null", Kind::LinkToEmptyDevice},
        {"a folder", Kind::Folder},
        {"a link to a folder", Kind::LinkToFolder},
    };
    return all;
}

// Makes the kind at path (whatever stood there is removed first); the pipe behind it, when there is one, for the
// watchdog. The things a link points to are made beside path.
inline QString make(Kind kind, const QString& path) {
    QFile::remove(path);
    QDir(path).removeRecursively();
    const QByteArray name = QFile::encodeName(path);
    const QString target = path + QStringLiteral(".target");
    const QByteArray targetName = QFile::encodeName(target);
    QFile::remove(target);
    QDir(target).removeRecursively();
    switch (kind) {
    case Kind::Pipe:
        ::mkfifo(name.constData(), 0600);
        return path;
    case Kind::LinkToPipe:
        ::mkfifo(targetName.constData(), 0600);
        QFile::link(target, path);
        return target;
    case Kind::LinkToEndlessDevice:
        QFile::link(QStringLiteral("/dev/zero"), path);
        return QString();
    case Kind::LinkToEmptyDevice:
        QFile::link(QStringLiteral("/dev/null"), path);
        return QString();
    case Kind::Folder:
        QDir().mkpath(path + QStringLiteral("/inside"));
        return QString();
    case Kind::LinkToFolder:
        QDir().mkpath(target);
        QFile::link(target, path);
        return QString();
    }
    return QString();
}

// Removes what make() left at path and beside it.
inline void remove(const QString& path) {
    for (const QString& name : {path, path + QStringLiteral(".target")}) {
        if (QFileInfo(name).isDir() && !QFileInfo(name).isSymLink())
            QDir(name).removeRecursively();
        else
            QFile::remove(name);
    }
}

// From the given moment on, keeps opening each pipe for writing and closing it again: a reader whose open waits on
// one is let go (it reads an empty file), so that the code under test returns, late, and its test can fail on the
// time it took. Stops when it goes.
class PipeWatchdog {
public:
    PipeWatchdog(const QStringList& pipes, int afterMs)
        : thread([this, pipes, afterMs] {
            std::unique_lock<std::mutex> lock(mutex);
            if (wake.wait_for(lock, std::chrono::milliseconds(afterMs), [this] { return stopping; }))
                return;
            while (!stopping) {
                for (const QString& pipe : pipes) {
                    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        ::close(fd);
                        ++released;
                    }
                }
                wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping; });
            }
        }) {}
    ~PipeWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // How often a waiting reader was let go: more than none means the code under test waited on a pipe.
    int releases() const { return released.load(); }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<int> released{0};
    std::thread thread;
};

} // namespace NonRegularFiles
