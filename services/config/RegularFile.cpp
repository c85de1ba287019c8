#include "RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a regular file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

QString systemReason(const char* what, int error) {
    return QString::fromLatin1(what) + QString::fromLocal8Bit(std::strerror(error));
}

QString tooLarge(qint64 size, qint64 maxBytes) {
    return QStringLiteral("it holds %1 bytes, more than such a file may hold (%2)").arg(size).arg(maxBytes);
}

} // namespace

RegularFile::RegularFile(const QString& path, qint64 maxBytes)
    : m_maxBytes(maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat byName {};
    if (name.isEmpty() || ::stat(name.constData(), &byName) != 0) {
        const int error = name.isEmpty() ? ENOENT : errno;
        m_status = error == ENOENT || error == ENOTDIR ? Status::Absent : Status::Unreadable;
        m_reason = m_status == Status::Absent ? QStringLiteral("it does not exist")
                                              : systemReason("it cannot be read: ", error);
        return;
    }
    // Judged by the name first, so that a device is never opened at all (opening one may do something).
    if (!S_ISREG(byName.st_mode)) {
        m_status = Status::NotRegular;
        m_reason = kindOf(byName.st_mode);
        return;
    }
    if (maxBytes >= 0 && byName.st_size > maxBytes) {
        m_status = Status::TooLarge;
        m_size = byName.st_size;
        m_reason = tooLarge(m_size, maxBytes);
        return;
    }
    // Without blocking: had the name become a pipe since, the open would wait for a writer that never comes.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        m_status = error == ENOENT ? Status::Absent : Status::Unreadable;
        m_reason = systemReason("it cannot be opened: ", error);
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        m_status = Status::Unreadable;
        m_reason = systemReason("it cannot be read: ", errno);
    } else if (!S_ISREG(opened.st_mode)) {
        m_status = Status::NotRegular;
        m_reason = kindOf(opened.st_mode);
    } else if (maxBytes >= 0 && opened.st_size > maxBytes) {
        m_status = Status::TooLarge;
        m_size = opened.st_size;
        m_reason = tooLarge(m_size, maxBytes);
    }
    if (!m_reason.isEmpty()) {
        ::close(fd);
        return;
    }
    m_size = opened.st_size;
    // Reading a regular file never blocks; whoever takes the descriptor on gets it as an ordinary one.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    descriptor = fd;
    m_status = Status::Open;
}

RegularFile::~RegularFile() {
    if (descriptor >= 0)
        ::close(descriptor);
}

QString RegularFile::descriptorPath() const {
    return descriptor >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(descriptor) : QString();
}

QByteArray RegularFile::readAll() {
    if (descriptor < 0)
        return QByteArray();
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        m_reason = systemReason("it cannot be read: ", errno);
        m_status = Status::Unreadable;
        return QByteArray();
    }
    // One byte past the bound tells a file that grew since it was opened.
    const qint64 limit = m_maxBytes >= 0 ? m_maxBytes + 1 : std::numeric_limits<qsizetype>::max();
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<qint64>(m_size + 1, limit)));
    char chunk[65536];
    for (;;) {
        const qint64 wanted = std::min<qint64>(qint64(sizeof chunk), limit - bytes.size());
        if (wanted <= 0)
            break;
        const ssize_t got = ::read(descriptor, chunk, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            m_reason = systemReason("it cannot be read: ", errno);
            m_status = Status::Unreadable;
            return QByteArray();
        }
        if (got == 0)
            break;
        bytes.append(chunk, qsizetype(got));
    }
    if (m_maxBytes >= 0 && bytes.size() > m_maxBytes) {
        m_status = Status::TooLarge;
        m_reason = tooLarge(bytes.size(), m_maxBytes);
        return QByteArray();
    }
    // An empty file is read: its contents are no bytes, which is not a failure.
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

QString RegularFile::refusal(const QString& path) {
    const RegularFile file(path);
    return file.status() == Status::NotRegular ? file.reason() : QString();
}

QString RegularFile::notRegular(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || S_ISREG(info.st_mode))
        return QString();
    return kindOf(info.st_mode);
}
