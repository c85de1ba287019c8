#include "CacheCleaner.h"

#include "FileInUse.h"

#include <QDir>
#include <QDirIterator>

namespace {

bool isBelow(const QString& path, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

void CacheCleaner::clean(const QString& folder, const QStringList& keptFolders) {
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    QStringList doomed;
    while (files.hasNext()) {
        const QString path = QDir::cleanPath(files.next());
        if (!isBelow(path, keptFolders))
            doomed.append(path);
    }
    // A RAW working file that a load or an export is developing and reading goes once that work is done with it.
    for (const QString& path : std::as_const(doomed))
        FileInUse::removeWhenUnused(path);
    QDir().mkpath(folder);
}
