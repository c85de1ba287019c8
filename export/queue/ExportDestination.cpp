#include "ExportDestination.h"

#include "MiscServices.h"
#include "writing/FileInUse.h"
#include "writing/StagedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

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

// The move and the durable entry in the folder, as one step: a name whose entry could not be put on the disk is
// given up again (the file goes back to where it came from), so that nothing reported as failed stays under it.
bool syncOrUndo(const QString& placed, const QByteArray& from) {
    if (StagedFile::syncFolder(QFileInfo(placed).absolutePath())) {
        return true;
    }
    std::rename(QFile::encodeName(placed).constData(), from.constData());
    return false;
}

// What a claim's record holds. Written before the empty file is made (the path and the time alone), and again once
// it is made (which file it is), so that there is never an empty file of a claim without a record of it.
struct ClaimRecord {
    QString path;
    qint64 recordedMs = 0; // when the first record was written, UTC milliseconds
    bool made = false;     // the file is made and described below
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0; // the empty file's modification time, which nothing but a write or a new file changes

    QByteArray toJson() const {
        QJsonObject object{{QStringLiteral("path"), path}, {QStringLiteral("recorded"), QString::number(recordedMs)}};
        if (made) {
            object.insert(QStringLiteral("device"), QString::number(device));
            object.insert(QStringLiteral("inode"), QString::number(inode));
            object.insert(QStringLiteral("modified"), QString::number(modifiedNs));
        }
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // False for anything that is not a whole record of ours (a record cut short by a power loss included).
    bool fromJson(const QByteArray& bytes) {
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        bool ok = false;
        path = object.value(QStringLiteral("path")).toString();
        recordedMs = object.value(QStringLiteral("recorded")).toString().toLongLong(&ok);
        if (path.isEmpty() || !ok || !QFileInfo(path).isAbsolute()) {
            return false;
        }
        made = object.contains(QStringLiteral("inode"));
        if (!made) {
            return true;
        }
        bool okDevice = false, okInode = false, okModified = false;
        device = object.value(QStringLiteral("device")).toString().toULongLong(&okDevice);
        inode = object.value(QStringLiteral("inode")).toString().toULongLong(&okInode);
        modifiedNs = object.value(QStringLiteral("modified")).toString().toLongLong(&okModified);
        return okDevice && okInode && okModified;
    }
};

qint64 modifiedNs(const struct stat& status) {
    return qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
}

// Replaces the record in one step, on the disk before it returns: the empty file is made only after that.
bool writeRecord(const QString& recordPath, const ClaimRecord& record) {
    StagedFile staged(recordPath);
    if (staged.temporaryPath().isEmpty()) {
        return false;
    }
    QFile file(staged.temporaryPath());
    const QByteArray bytes = record.toJson();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        return false;
    }
    file.close();
    return file.error() == QFileDevice::NoError && staged.commit();
}

constexpr const char* kRecordSuffix = ".claim";

// How long after its first record an unrecorded file may have been made: the process was killed between making
// the file and recording which file it is, a matter of milliseconds. A file of that name made at any other
// time is not the claim's, and a clock of a network share that is this far off keeps the file rather than
// removing something that may not be ours.
constexpr qint64 kMakingWindowMs = 10000;
constexpr qint64 kClockGrainMs = 2000;

// Whether the file at the record's path is still the claim's empty file, and nothing the user made or filled.
bool abandonedPlaceholder(const ClaimRecord& record) {
    struct stat now {};
    if (::lstat(QFile::encodeName(record.path).constData(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_size != 0 ||
        now.st_nlink != 1 || now.st_uid != ::getuid()) {
        return false;
    }
    if (record.made) {
        // File numbers are reused once a file is gone; with an unchanged time to the nanosecond it is the same file.
        return quint64(now.st_dev) == record.device && quint64(now.st_ino) == record.inode &&
               modifiedNs(now) == record.modifiedNs;
    }
    const qint64 madeMs = modifiedNs(now) / 1000000;
    return madeMs >= record.recordedMs - kClockGrainMs && madeMs <= record.recordedMs + kMakingWindowMs;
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
    const QString pattern = QStringLiteral("%1_%2.%3");
    // The base name gives way to the time stamp, the extension and the highest number a taken name may get.
    const qsizetype added =
        pattern.arg(QString(), stamp, format.toLower()).toUtf8().size() + QStringLiteral("-%1").arg(kMaxNumber).size();
    const QString base =
        MiscServices::truncatedToUtf8Bytes(QFileInfo(sourcePath).completeBaseName(), kMaxNameBytes - added);
    return pattern.arg(base, stamp, format.toLower());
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
    return claim(folder, name, MiscServices::vistrelLocation(VT_Export));
}

ExportDestination::Claim ExportDestination::claim(const QString& folder, const QString& name,
                                                  const QString& recordFolder) {
    Claim claimed;
    if (!QFileInfo(folder).isDir() || name.isEmpty() || !QFileInfo(recordFolder).isDir()) {
        return claimed;
    }
    const QDir dir(folder);
    const QString recordPath =
        QDir(recordFolder).filePath(QUuid::createUuid().toString(QUuid::Id128) + QLatin1String(kRecordSuffix));
    const auto forget = [&recordPath] { QFile::remove(recordPath); };
    auto recordInUse = std::make_unique<FileInUse>(recordPath);
    ClaimRecord record;
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString target = QFileInfo(dir.filePath(numberedName(name, n))).absoluteFilePath();
        struct stat existing {};
        if (::lstat(QFile::encodeName(target).constData(), &existing) == 0) {
            continue; // taken: no record needs to name it
        }
        record.path = target;
        record.recordedMs = QDateTime::currentMSecsSinceEpoch();
        if (!writeRecord(recordPath, record)) {
            forget();
            return claimed;
        }
        // O_EXCL makes the file only where no file of that name stands, whoever else tries at the same time.
        const int descriptor =
            ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno == EEXIST) {
                continue;
            }
            forget();
            return claimed;
        }
        struct stat made {};
        const bool known = ::fstat(descriptor, &made) == 0;
        const bool closed = ::close(descriptor) == 0;
        record.made = true;
        record.device = quint64(made.st_dev);
        record.inode = quint64(made.st_ino);
        record.modifiedNs = modifiedNs(made);
        if (!known || !closed || !writeRecord(recordPath, record)) {
            ::unlink(QFile::encodeName(target).constData());
            forget();
            return claimed;
        }
        claimed.target = target;
        claimed.record = recordPath;
        claimed.recordInUse = std::move(recordInUse);
        claimed.device = record.device;
        claimed.inode = record.inode;
        return claimed;
    }
    forget();
    return claimed;
}

int ExportDestination::removeAbandonedClaims(const QString& recordFolder) {
    if (recordFolder.isEmpty()) {
        return 0;
    }
    int removed = 0;
    const QFileInfoList records =
        QDir(recordFolder)
            .entryInfoList({QLatin1String("*") + QLatin1String(kRecordSuffix)}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : records) {
        QFile file(entry.absoluteFilePath());
        ClaimRecord record;
        // A record larger than any path is none of ours.
        if (file.open(QIODevice::ReadOnly) && file.size() < 65536 && record.fromJson(file.readAll()) &&
            abandonedPlaceholder(record) && ::unlink(QFile::encodeName(record.path).constData()) == 0) {
            ++removed;
            StagedFile::syncFolder(QFileInfo(record.path).absolutePath());
        }
        file.close();
        QFile::remove(entry.absoluteFilePath());
    }
    return removed;
}

ExportDestination::Claim::~Claim() {
    release();
}

ExportDestination::Claim::Claim(Claim&& other) noexcept
    : target(std::exchange(other.target, QString()))
    , record(std::exchange(other.record, QString()))
    , recordInUse(std::move(other.recordInUse))
    , device(other.device)
    , inode(other.inode) {}

ExportDestination::Claim& ExportDestination::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        release();
        target = std::exchange(other.target, QString());
        record = std::exchange(other.record, QString());
        recordInUse = std::move(other.recordInUse);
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
    // A claim is given back after a failure whose cause the caller reads from errno.
    const int cause = errno;
    if (!target.isEmpty() && stillOurs() && ::unlink(QFile::encodeName(target).constData()) == 0) {
        // As on commit: the removal is on the disk before the record that could repeat it goes.
        StagedFile::syncFolder(QFileInfo(target).absolutePath());
    }
    target.clear();
    forgetRecord();
    errno = cause;
}

void ExportDestination::Claim::forgetRecord() {
    if (!record.isEmpty()) {
        QFile::remove(record);
        record.clear();
    }
    recordInUse.reset();
}

QString ExportDestination::Claim::commit(const QString& file) {
    const auto refused = [this] {
        release();
        return QString();
    };
    // The bytes reach the disk before the name does: else a power loss could leave the name on an empty file.
    if (!isValid() || !QFileInfo(file).isFile() || !StagedFile::syncFile(file) || !stillOurs()) {
        return refused();
    }
    const QString placed = target;
    // The rename replaces this claim's own empty file and nothing else: the check just before it found it there.
    if (std::rename(QFile::encodeName(file).constData(), QFile::encodeName(placed).constData()) == 0) {
        target.clear();
        // The record goes only once the folder's new entry is on the disk: until then a power loss may bring the
        // empty file back, and the record is what lets the next start take it away.
        const bool durable = syncOrUndo(placed, QFile::encodeName(file));
        forgetRecord();
        return durable ? placed : QString();
    }
    if (errno != EXDEV) {
        return refused();
    }
    StagedFile copy(placed);
    if (!copy.copyFrom(file) || !stillOurs()) {
        return refused();
    }
    if (!copy.commit()) {
        if (QFileInfo::exists(copy.temporaryPath())) {
            return refused(); // not renamed: the empty file is given back
        }
        // Renamed over the claim but its entry is not on the disk: the copy goes, the file is still where it was.
        const int cause = errno;
        ::unlink(QFile::encodeName(placed).constData());
        target.clear();
        forgetRecord();
        errno = cause;
        return QString();
    }
    target.clear();
    forgetRecord();
    return placed;
}

QString ExportDestination::place(const QString& file, const QString& folder, const QString& name, int from) {
    if (!QFileInfo(folder).isDir() || !QFileInfo(file).isFile() || name.isEmpty()) {
        errno = QFileInfo(folder).exists() && !QFileInfo(folder).isDir() ? ENOTDIR : ENOENT;
        return QString();
    }
    // The bytes reach the disk before the name does: else a power loss could leave the name on an empty file.
    if (!StagedFile::syncFile(file)) {
        return QString();
    }
    const QDir dir(folder);
    QByteArray source = QFile::encodeName(file);
    // The copy on the export folder's file system, removed unless it was moved into place.
    std::unique_ptr<StagedFile> copy;
    // The copy goes, and with it (as it keeps errno) why the system refused.
    const auto refused = [&copy] {
        copy.reset();
        return QString();
    };
    for (int n = qMax(1, from); n <= kMaxNumber;) {
        const QString target = dir.filePath(numberedName(name, n));
        switch (moveWithoutReplacing(source, QFile::encodeName(target))) {
        case Move::Done:
            return syncOrUndo(target, source) ? target : refused();
        case Move::Taken:
            ++n;
            break;
        case Move::OtherFileSystem:
            if (copy) {
                return refused();
            }
            copy = std::make_unique<StagedFile>(target);
            if (copy->temporaryPath().isEmpty()) {
                errno = ENOENT;
                return refused();
            }
            if (!copy->copyFrom(file)) {
                return refused();
            }
            source = QFile::encodeName(copy->temporaryPath());
            break;
        case Move::Failed:
            return refused();
        }
    }
    errno = EEXIST;
    return QString();
}
