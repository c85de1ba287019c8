#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QString>
#include <QStringList>

class QThreadPool;

// Empties a cache folder without pulling files from under running work. Every file below the folder goes, but for
// those below the kept folders; a file that a load, a thumbnail or an export is writing or reading at that moment
// (FileInUse) goes once that work lets go of it. The folders themselves stay, so that work about to write into one
// still finds it. Symbolic links are removed as links: nothing outside the folder is ever touched.
//
// Tens of thousands of files take seconds to delete, so start() does it on a thread of the cleaner's own and reports
// finished() on the GUI thread. A cleaner that goes while its cleaning runs leaves it to finish; the end of the
// program stops it between two files.
class CacheCleaner : public QObject {
    Q_OBJECT
public:
    explicit CacheCleaner(QObject* parent = nullptr);
    ~CacheCleaner() override;

    // The cleaning itself, on the calling thread; it stops between two files once stop (when given) is not 0.
    static void clean(const QString& folder, const QStringList& keptFolders, const QAtomicInt* stop = nullptr);

    // Starts the cleaning of folder on the cleaner's thread; false (and nothing started) while one still runs.
    bool start(const QString& folder, const QStringList& keptFolders);
    bool isRunning() const { return running; }

signals:
    // The cleaning start() began is done.
    void finished();

private:
    QThreadPool* pool = nullptr;
    bool running = false;
};
