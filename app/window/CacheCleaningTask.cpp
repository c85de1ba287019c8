/*
 * Carries one cleaning to a pool thread and signals its end, even when quitting cut it short.
 */
#include "CacheCleaningTask.h"

#include "CacheCleaner.h"

CacheCleaningTask::CacheCleaningTask(const QString& folder, const QStringList& keptFolders)
    : folder(folder)
    , keptFolders(keptFolders) {
    setAutoDelete(true);
}

QAtomicInt& CacheCleaningTask::quitting() {
    // Shared by every task: while it is 1, a newly started run removes no file.
    static QAtomicInt flag = 0;
    return flag;
}

void CacheCleaningTask::run() {
    CacheCleaner::clean(folder, keptFolders, &quitting());
    emit done();
}
