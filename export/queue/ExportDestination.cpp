#include "ExportDestination.h"

#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

enum class Move { Done, Taken, OtherFileSystem, Failed };

// One attempt to give the file the target's name, which succeeds only while that name is free.
Move moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return Move::Done;
    }
    if (errno == EEXIST) {
        return Move::Taken;
    }
    if (errno == EXDEV) {
        return Move::OtherFileSystem;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return Move::Failed;
    }
#endif
    // A file system without that rename: a hard link, too, is made only under a free name.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return Move::Done;
    }
    if (errno == EEXIST) {
        return Move::Taken;
    }
    if (errno == EXDEV) {
        return Move::OtherFileSystem;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) {
        return Move::Failed;
    }
    // Nor hard links (FAT and some network shares): look, then rename. Only another program writing the same name
    // at the same instant can still meet this file there.
    if (QFileInfo::exists(QFile::decodeName(to))) {
        return Move::Taken;
    }
    return std::rename(from.constData(), to.constData()) == 0 ? Move::Done : Move::Failed;
}

} // namespace

QString ExportDestination::checkedFormat(const QString& format) {
    const QString upper = format.toUpper();
    for (const char* known : {"TIFF", "PNG", "JPEG"}) {
        if (upper == QLatin1String(known)) {
            return upper;
        }
    }
    return QString();
}

QString ExportDestination::fileName(const QString& sourcePath, const QDateTime& time, const QString& format) {
    const QString stamp = time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")) + QLatin1Char('Z');
    return QStringLiteral("%1_%2.%3").arg(QFileInfo(sourcePath).completeBaseName(), stamp, format.toLower());
}

QString ExportDestination::numberedName(const QString& name, int n) {
    if (n <= 1) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral("-%1").arg(n);
    return dot < 0 ? name + number : name.left(dot) + number + name.mid(dot);
}

int ExportDestination::firstFreeNumber(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (int n = 1; n <= kMaxNumber; ++n) {
        if (!QFileInfo::exists(dir.filePath(numberedName(name, n)))) {
            return n;
        }
    }
    return 0;
}

ExportDestination::Claim ExportDestination::claim(const QString& folder, const QString& name) {
    Claim claimed;
    if (!QFileInfo(folder).isDir() || name.isEmpty()) {
        return claimed;
    }
    const QDir dir(folder);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString target = dir.filePath(numberedName(name, n));
        // O_EXCL makes the file only where no file of that name stands, whoever else tries at the same time.
        const int descriptor =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return claimed;
        }
        struct stat made {};
        const bool known = ::fstat(descriptor, &made) == 0;
        ::close(descriptor);
        if (!known) {
            ::unlink(QFile::encodeName(target).constData());
            return claimed;
        }
        claimed.target = target;
        claimed.device = quint64(made.st_dev);
        claimed.inode = quint64(made.st_ino);
        return claimed;
    }
    return claimed;
}

ExportDestination::Claim::~Claim() {
    release();
}

ExportDestination::Claim::Claim(Claim&& other) noexcept
    : target(std::exchange(other.target, QString()))
    , device(other.device)
    , inode(other.inode) {}

ExportDestination::Claim& ExportDestination::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        release();
        target = std::exchange(other.target, QString());
        device = other.device;
        inode = other.inode;
    }
    return *this;
}

QString ExportDestination::Claim::fileName() const {
    return QFileInfo(target).fileName();
}

bool ExportDestination::Claim::stillOurs() const {
    struct stat now {};
    return ::lstat(QFile::encodeName(target).constData(), &now) == 0 && quint64(now.st_dev) == device &&
           quint64(now.st_ino) == inode && now.st_size == 0;
}

void ExportDestination::Claim::release() {
    if (!target.isEmpty() && stillOurs()) {
        ::unlink(QFile::encodeName(target).constData());
    }
    target.clear();
}

QString ExportDestination::Claim::commit(const QString& file) {
    if (!isValid() || !QFileInfo(file).isFile() || !stillOurs()) {
        release();
        return QString();
    }
    const QString placed = target;
    // The rename replaces this claim's own empty file and nothing else: the check just before it found it there.
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(placed).constData()) == 0) {
        target.clear();
        return placed;
    }
    if (errno != EXDEV) {
        release();
        return QString();
    }
    StagedFile copy(placed);
    if (copy.temporaryPath().isEmpty() || !QFile::copy(file, copy.temporaryPath()) || !stillOurs() || !copy.commit()) {
        release();
        return QString();
    }
    target.clear();
    return placed;
}

QString ExportDestination::place(const QString& file, const QString& folder, const QString& name, int from) {
    if (!QFileInfo(folder).isDir() || !QFileInfo(file).isFile() || name.isEmpty()) {
        return QString();
    }
    const QDir dir(folder);
    QByteArray source = QFile::encodeName(file);
    // The copy on the export folder's file system, removed unless it was moved into place.
    std::unique_ptr<StagedFile> copy;
    for (int n = qMax(1, from); n <= kMaxNumber;) {
        const QString target = dir.filePath(numberedName(name, n));
        switch (moveWithoutReplacing(source, QFile::encodeName(target))) {
        case Move::Done:
            return target;
        case Move::Taken:
            ++n;
            break;
        case Move::OtherFileSystem:
            if (copy) {
                return QString();
            }
            copy = std::make_unique<StagedFile>(target);
            if (copy->temporaryPath().isEmpty() || !QFile::copy(file, copy->temporaryPath())) {
                return QString();
            }
            source = QFile::encodeName(copy->temporaryPath());
            break;
        case Move::Failed:
            return QString();
        }
    }
    return QString();
}
