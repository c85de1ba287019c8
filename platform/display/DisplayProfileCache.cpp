#include "DisplayProfileCache.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString pathFor(const QString& dir, const QByteArray& md5) {
    return dir + QString::fromLatin1(md5.toHex()) + ".icc";
}

// A file of the digest's name and the profile's size is that profile: written whole, under the name of its bytes.
bool isThere(const QString& path, qint64 size) {
    const QFileInfo existing(path);
    return existing.isFile() && existing.size() == size;
}

} // namespace

QString DisplayProfileCache::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Korvix/Vistrel/cache/profiles/");
}

QString DisplayProfileCache::store(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return {};
    const QString path = pathFor(dir, QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    if (isThere(path, bytes.size()))
        return path;

    // Flushed before the commit: Qt 6.4's commit() reports success, and puts a short file in place, when its
    // last buffered write failed (a full disk).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError || !file.commit())
        return {};
    return path;
}

DisplayProfileCache::Writer::Writer() {
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        return;
    file = std::make_unique<QTemporaryFile>(dir + QStringLiteral("display-XXXXXX.part"));
    good = file->open();
}

DisplayProfileCache::Writer::~Writer() = default;

bool DisplayProfileCache::Writer::append(const char* data, qsizetype length) {
    if (!good || length <= 0)
        return good;
    good = file->write(data, length) == length;
    digest.addData(QByteArrayView(data, length));
    size += length;
    return good;
}

QString DisplayProfileCache::Writer::finish() {
    if (!good || size == 0)
        return {};
    good = false;
    const QString path = pathFor(folder(), digest.result());
    // As store(): a failed last write shows only at the flush.
    if (!file->flush() || file->error() != QFileDevice::NoError)
        return {};
    if (isThere(path, size))
        return path;
    // Once renamed the file is the profile's and stays. The rename does not replace a file another thread put there
    // meanwhile: that one is the same profile, and this one goes.
    file->close();
    if (file->rename(path)) {
        file->setAutoRemove(false);
        return path;
    }
    return isThere(path, size) ? path : QString();
}
