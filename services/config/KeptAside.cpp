#include "KeptAside.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

// More files kept in one second than any start makes; the bound only keeps the search for a free name finite.
constexpr int maxNamesPerSecond = 1000;

// Renames without ever replacing what stands at the new name, and without the copy QFile::rename falls back to
// (which would read a pipe for ever, or a huge file whole).
bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot promise it: the name was free a moment ago, and this program is alone in its
    // data folder.
    if (errno == EINVAL || errno == ENOSYS)
        return ::rename(source.constData(), target.constData()) == 0;
    return false;
}

bool nameTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString KeptAside::keptName(const QString& path, const QDateTime& moment, int n) {
    QString name = path + QStringLiteral(".kept-") + moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) +
                   QLatin1Char('Z');
    if (n > 1)
        name += QLatin1Char('-') + QString::number(n);
    return name;
}

QString KeptAside::moveAside(const QString& path) {
    const QDateTime moment = QDateTime::currentDateTimeUtc();
    for (int n = 1; n <= maxNamesPerSecond; ++n) {
        const QString aside = keptName(path, moment, n);
        // A link is a name of its own: an existing one, even a dangling one, takes the name.
        if (nameTaken(aside))
            continue;
        if (renameNoReplace(path, aside))
            return aside;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString KeptAside::copyAside(const QString& path, const QByteArray& bytes) {
    const QDateTime moment = QDateTime::currentDateTimeUtc();
    for (int n = 1; n <= maxNamesPerSecond; ++n) {
        const QString aside = keptName(path, moment, n);
        QFile file(aside);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (nameTaken(aside))
                continue;
            return QString();
        }
        const bool written = file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
        file.close();
        if (written && file.error() == QFileDevice::NoError)
            return aside;
        QFile::remove(aside);
        return QString();
    }
    return QString();
}
