#include "FileInUse.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, int> users;
    QSet<QString> removals;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Both sides name a file through the same helpers, but one spelling per file keeps them from missing each other.
QString key(const QString& path) {
    return QDir::cleanPath(path);
}

} // namespace

FileInUse::FileInUse(const QString& filePath)
    : path(key(filePath)) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    ++r.users[path];
}

FileInUse::~FileInUse() {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto found = r.users.find(path);
    if (found == r.users.end())
        return;
    if (--found.value() > 0)
        return;
    r.users.erase(found);
    // Removed under the lock: a new user cannot begin writing the file between the check and the removal.
    if (r.removals.remove(path))
        QFile::remove(path);
}

bool FileInUse::removeWhenUnused(const QString& filePath) {
    const QString path = key(filePath);
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    if (r.users.value(path) > 0) {
        r.removals.insert(path);
        return false;
    }
    QFile::remove(path);
    return true;
}

bool FileInUse::isInUse(const QString& filePath) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.users.value(key(filePath)) > 0;
}
