#pragma once

// Two disks that fail while a file is written, for tests of what a failed write leaves behind:
//  - FileSizeLimit: a device that fails mid-write. Files of this process may grow to a given size; a write past it
//    fails (EFBIG) as it would on a failing device, wherever the file is.
//  - FullFileSystem: a real full file system: a 1 MiB tmpfs mounted over a folder and filled but for a given room,
//    so that writes there fail with ENOSPC. Mounting needs root (as in CI); elsewhere unavailable() says why.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// What a folder holds, hidden entries included, but for the filler of a full file system.
inline QStringList folderEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

class FullFileSystem {
public:
    // Mounts the file system over the folder (created if missing); what the folder held is hidden until the object
    // goes. Nothing is filled yet: files written now are the ones a later failed write must leave whole.
    explicit FullFileSystem(const QString& folder)
        : m_folder(QDir(folder).absolutePath()) {
        if (geteuid() != 0) {
            m_why = QStringLiteral("mounting a small file system needs root");
            return;
        }
        QDir().mkpath(m_folder);
        if (::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            m_why = QStringLiteral("tmpfs could not be mounted: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~FullFileSystem() {
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    // Empty when the file system is there.
    const QString& unavailable() const { return m_why; }

    // Takes up every free byte but about `room` (whole pages of it), with a hidden file of its own.
    bool fill(qint64 room = 0) {
        if (!m_mounted || m_filler >= 0)
            return false;
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
        m_filler = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_filler < 0)
            return false;
        const QByteArray block(4096, 'f');
        qint64 written = 0;
        for (;;) {
            const ssize_t n = ::write(m_filler, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            written += n;
        }
        if (errno != ENOSPC)
            return false;
        const qint64 pages = (room + 4095) / 4096;
        return pages == 0 || ::ftruncate(m_filler, qMax<qint64>(0, written - pages * 4096)) == 0;
    }

    // Gives the room back: the disk is no longer full.
    void empty() {
        if (m_filler >= 0)
            ::ftruncate(m_filler, 0);
    }

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
    int m_filler = -1;
};
