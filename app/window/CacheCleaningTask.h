#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QStringList>

// One cleaning of the cache folder (CacheCleaner::clean) on the cleaner's pool; created on the GUI thread, run and
// deleted by the pool, it reports done() when every file it listed is removed or left to the work that uses it. It
// stops between two files when the application begins to quit.
class CacheCleaningTask : public QObject, public QRunnable {
    Q_OBJECT
public:
    CacheCleaningTask(const QString& folder, const QStringList& keptFolders);

    void run() override;

    // Raised when the application begins to quit: a cleaning then running stops at its next file.
    static QAtomicInt& quitting();

signals:
    void done();

private:
    QString folder;
    QStringList keptFolders;
};
