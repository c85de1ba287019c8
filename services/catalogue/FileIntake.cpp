#include "FileIntake.h"

#include "RegularFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtDebug>

#include <cerrno>
#include <sys/stat.h>
#include <utility>

namespace {

// Gathers records into pieces: one is handed on when it is full, or when records have waited long enough (the first
// photographs of a drop show at once, not after the first 2,000).
class Gatherer {
public:
    explicit Gatherer(const FileIntake::Deliver& deliver)
        : deliver(deliver) {
        sinceHanded.start();
    }

    void add(const QString& path) {
        if (std::optional<AssetData> record = FileIntake::recordOf(path))
            piece.assets.append(std::move(*record));
        if (piece.assets.size() >= FileIntake::pieceSize)
            hand();
    }
    void addUnnamed(QList<FolderWalk::Unnamed> unnamed) { piece.unnamed.append(std::move(unnamed)); }
    // After each folder: what waited long enough goes.
    void handIfDue() {
        if ((!piece.assets.isEmpty() || !piece.unnamed.isEmpty()) &&
            sinceHanded.elapsed() >= FileIntake::pieceMilliseconds)
            hand();
    }
    void finish() {
        piece.last = true;
        hand();
    }

private:
    void hand() {
        deliver(std::exchange(piece, {}));
        piece.assets.reserve(FileIntake::pieceSize);
        sinceHanded.restart();
    }

    const FileIntake::Deliver& deliver;
    FileIntake::Piece piece;
    QElapsedTimer sinceHanded;
};

} // namespace

std::optional<AssetData> FileIntake::recordOf(const QString& path) {
    AssetData asset;
    asset.path = path;
    // One look at the file gives all three: whether it is a regular file, its size and its time.
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (!name.isEmpty() && ::stat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            qWarning().noquote() << "[AssetDB] Not added:" << path << "-" << RegularFile::notRegular(path);
            return std::nullopt;
        }
        // In UTC: database.json then holds times that are read back without the time zone's rules (a local time
        // costs some microseconds to read, and a catalogue holds 100,000 of them). To the millisecond, as the file
        // system's time is read everywhere else.
        asset.lastModified = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec) / 1000000, Qt::UTC);
        asset.fileSize = qint64(info.st_size);
    }
    asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return asset;
}

void FileIntake::takePaths(const QStringList& paths, const Stop& stopped, const Deliver& deliver) {
    Gatherer gatherer(deliver);
    for (const QString& path : paths) {
        if (stopped())
            break;
        gatherer.add(path);
    }
    gatherer.finish();
}

void FileIntake::takeUrls(const QList<QUrl>& urls, const QStringList& extensions, const Stop& stopped,
                          const Deliver& deliver) {
    Gatherer gatherer(deliver);
    for (const QUrl& url : urls) {
        if (stopped())
            break;
        if (!url.isLocalFile())
            continue;
        // The path's bytes as the file system holds them: a name that is not UTF-8 text comes percent-encoded.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        const QString path = url.toLocalFile();
        if (path.isEmpty() || bytes.isEmpty())
            continue;
        struct stat status {};
        if (const QString why = FolderWalk::unnamedReason(bytes); !why.isEmpty()) {
            if (::stat(bytes.constData(), &status) == 0 || errno == ENAMETOOLONG)
                if (S_ISDIR(status.st_mode) || extensions.contains(FolderWalk::suffixOf(bytes)))
                    gatherer.addUnnamed({{QString::fromUtf8(bytes), why}});
            continue;
        }
        const QFileInfo info(path);
        if (info.isDir()) {
            // The walk lists links by their own names; one to a pipe, a device or a folder named like an image is
            // refused when its record is made. Files it cannot name are reported, not left out without a word.
            FolderWalk::walk(path, extensions, [&](FolderWalk::Result& found) {
                for (const QString& file : std::as_const(found.paths)) {
                    if (stopped())
                        return false;
                    gatherer.add(file);
                }
                found.paths.clear();
                gatherer.addUnnamed(std::exchange(found.unnamed, {}));
                gatherer.handIfDue();
                return !stopped();
            });
        } else if (info.exists() && extensions.contains(info.suffix().toLower())) {
            gatherer.add(path);
        }
    }
    gatherer.finish();
}
