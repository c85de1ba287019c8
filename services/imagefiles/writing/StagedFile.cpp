#include "StagedFile.h"

#include "FileInUse.h"
#include "MiscServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The longest name most file systems take, in bytes.
constexpr qsizetype kMaxNameBytes = 255;

// Flushes what the descriptor names and closes it; false when either fails. A file system that offers nothing to
// flush (EINVAL, ENOTSUP: some pseudo and network file systems) holds no bytes that a flush could still lose.
bool syncAndClose(int descriptor) {
    if (descriptor < 0) {
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL || errno == ENOTSUP;
    const bool closed = ::close(descriptor) == 0;
    return synced && closed;
}

// The temporary file's name: the target's name (shortened where it must be), a unique part and the target's suffix.
const QString kTemporaryPattern = QStringLiteral(".%1.%2.part%3");
// The unique part: a UUID's hex digits (QUuid::Id128).
constexpr qsizetype kUniqueDigits = 32;

} // namespace

namespace {

// The target's name as the temporary name holds it (shortened where the additions would make the name too long for
// the folder), and its suffix with its dot.
struct NameParts {
    QString name;
    QString suffix;
};

NameParts namePartsOf(const QString& targetName) {
    const QFileInfo target(targetName);
    NameParts parts;
    parts.suffix = target.suffix().isEmpty() ? QString() : QLatin1Char('.') + target.suffix();
    const qsizetype added =
        kTemporaryPattern.arg(QString(), QString(kUniqueDigits, QLatin1Char('0')), parts.suffix).toUtf8().size();
    parts.name = MiscServices::truncatedToUtf8Bytes(target.fileName(), kMaxNameBytes - added);
    return parts;
}

} // namespace

QString StagedFile::temporaryName(const QString& targetName, const QString& unique) {
    const NameParts parts = namePartsOf(targetName);
    return kTemporaryPattern.arg(parts.name, unique, parts.suffix);
}

bool StagedFile::isStagedNameOf(const QString& fileName, const QString& targetName) {
    // The name with every digit of its unique part in place, compared around that part.
    const NameParts parts = namePartsOf(targetName);
    const qsizetype uniqueAt = 1 + parts.name.size() + 1;
    const QString expected = kTemporaryPattern.arg(parts.name, QString(kUniqueDigits, QLatin1Char('0')), parts.suffix);
    if (fileName.size() != expected.size() ||
        QStringView(fileName).first(uniqueAt) != QStringView(expected).first(uniqueAt) ||
        QStringView(fileName).sliced(uniqueAt + kUniqueDigits) !=
            QStringView(expected).sliced(uniqueAt + kUniqueDigits))
        return false;
    for (const QChar c : QStringView(fileName).sliced(uniqueAt, kUniqueDigits))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

bool StagedFile::writeAll(int descriptor, const char* bytes, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size_t(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

bool StagedFile::commitSaveFile(QSaveFile& file) {
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

StagedFile::StagedFile(const QString& targetPath)
    : m_targetPath(targetPath) {
    const QFileInfo target(targetPath);
    if (!target.dir().exists() || target.fileName().isEmpty()) {
        return;
    }
    // A leading dot keeps the half-written file out of folder listings; the target's own suffix comes last
    // so that writers which choose their format by extension still see it.
    // The target's name is shortened where the additions would make the temporary name too long for the folder.
    m_temporaryPath =
        target.dir().filePath(temporaryName(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    // In use before it exists: a Clean up that lists it while it is filled leaves it to this writer.
    m_inUse = std::make_unique<FileInUse>(m_temporaryPath);
}

StagedFile::~StagedFile() {
    if (!m_committed && !m_temporaryPath.isEmpty()) {
        removeTemporary();
    }
}

void StagedFile::removeTemporary() {
    // A staged file is given up after a failure whose cause its caller reads from errno.
    const int cause = errno;
    QFile::remove(m_temporaryPath);
    errno = cause;
}

bool StagedFile::syncFile(const QString& path) {
    return syncAndClose(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

bool StagedFile::syncFolder(const QString& folder) {
    return syncAndClose(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool StagedFile::copyFrom(const QString& sourcePath) {
    if (m_committed || m_temporaryPath.isEmpty()) {
        return false;
    }
    const int source = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        return false;
    }
    // O_EXCL: the temporary name is this object's alone; whatever stands there is not ours to fill.
    const int target =
        ::open(QFile::encodeName(m_temporaryPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target < 0) {
        ::close(source);
        return false;
    }
    bool copied = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            copied = false;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(target, buffer, got)) {
            copied = false;
            break;
        }
    }
    ::close(source);
    // A full disk or a failing network share may report itself only at the flush or the close.
    copied = syncAndClose(target) && copied;
    if (!copied) {
        removeTemporary();
    }
    return copied;
}

bool StagedFile::write(const QByteArray& bytes) {
    if (m_committed || m_temporaryPath.isEmpty()) {
        return false;
    }
    const int target =
        ::open(QFile::encodeName(m_temporaryPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target < 0) {
        return false;
    }
    const bool written = writeAll(target, bytes.constData(), bytes.size());
    // A full disk may report itself only at the flush or the close.
    if (!(syncAndClose(target) && written)) {
        removeTemporary();
        return false;
    }
    return true;
}

bool StagedFile::commit(Durability durability) {
    if (m_committed || m_temporaryPath.isEmpty() || !QFileInfo(m_temporaryPath).isFile()) {
        return false;
    }
    const bool onDisk = durability == Durability::OnDisk;
    // The bytes first: a rename that reaches the disk before them would leave an empty or short file under the
    // target's name after a power loss.
    if (onDisk && !syncFile(m_temporaryPath)) {
        return false;
    }
    // POSIX rename replaces the target atomically; QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_targetPath).constData()) != 0) {
        return false;
    }
    m_committed = true;
    m_inUse.reset(); // the name is gone: nothing stands there any more to be left alone
    return !onDisk || syncFolder(QFileInfo(m_targetPath).absolutePath());
}
