#include "ExportDestination.h"

#include "StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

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
