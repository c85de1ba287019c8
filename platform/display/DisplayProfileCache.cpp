#include "DisplayProfileCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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
    const QString path =
        dir + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + ".icc";
    const QFileInfo existing(path);
    if (existing.isFile() && existing.size() == bytes.size())
        return path;

    // Flushed before the commit: Qt 6.4's commit() reports success, and puts a short file in place, when its
    // last buffered write failed (a full disk).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        file.error() != QFileDevice::NoError || !file.commit())
        return {};
    return path;
}
