#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <sys/resource.h>

// What reading a file from outside may cost the process, held while one lives: its data segment may grow by at most
// `mapped` bytes (an allocation beyond fails, as it would on a machine without the room), and the peak resident
// size it reports counts from its start, so that memory a reader wrote for a size it never read shows.
class ReadingBudget {
public:
    explicit ReadingBudget(qint64 mapped) {
        // "5" starts the peak resident size again from the current one.
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        if (peak.open(QIODevice::WriteOnly))
            peak.write("5");
        startResident = statusField("VmRSS:");
        getrlimit(RLIMIT_DATA, &saved);
        rlimit held = saved;
        const rlim_t wanted = rlim_t(statusField("VmData:") + mapped);
        if (saved.rlim_cur == RLIM_INFINITY || wanted < saved.rlim_cur)
            held.rlim_cur = wanted;
        limited = statusField("VmData:") > 0 && setrlimit(RLIMIT_DATA, &held) == 0;
    }
    ~ReadingBudget() { setrlimit(RLIMIT_DATA, &saved); }
    ReadingBudget(const ReadingBudget&) = delete;
    ReadingBudget& operator=(const ReadingBudget&) = delete;

    // False where the limit could not be set (the resident growth is still measured).
    bool isLimited() const { return limited; }
    // How far the peak resident size rose above the resident size at the start, in bytes.
    qint64 residentGrowth() const { return statusField("VmHWM:") - startResident; }

private:
    // A "kB" line of /proc/self/status, in bytes; 0 when it cannot be read.
    static qint64 statusField(const char* name) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name))
                return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return 0;
    }

    rlimit saved{};
    qint64 startResident = 0;
    bool limited = false;
};
