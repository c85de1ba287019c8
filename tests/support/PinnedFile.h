#pragma once

// A file that cannot be moved nor replaced: another file bind-mounted over it, so that renaming it fails (EBUSY)
// as it would on a file system that refuses. Mounting needs root (as in CI); elsewhere unavailable() says why.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

class PinnedFile {
public:
    // Writes the bytes at path and pins them there.
    PinnedFile(const QString& path, const QByteArray& bytes)
        : m_path(path)
        , m_source(path + QStringLiteral(".pinned-source")) {
        for (const QString& name : {m_path, m_source}) {
            QFile file(name);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(bytes);
        }
        if (geteuid() != 0) {
            m_why = QStringLiteral("pinning a file needs root");
            return;
        }
        if (::mount(QFile::encodeName(m_source).constData(), QFile::encodeName(m_path).constData(), nullptr, MS_BIND,
                    nullptr) != 0) {
            m_why = QStringLiteral("the bind mount failed");
            return;
        }
        m_mounted = true;
    }
    ~PinnedFile() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        QFile::remove(m_source);
    }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

    // Why the file could not be pinned; empty when it is.
    const QString& unavailable() const { return m_why; }

private:
    QString m_path;
    QString m_source;
    QString m_why;
    bool m_mounted = false;
};
