#pragma once

#include "AssetData.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QThreadPool;

// Writes database.json and removes the catalogue's files on a thread of its own, so that the window never waits
// for the disk: a catalogue of thousands is written in one piece, and a slow or full disk holds up nothing but this
// thread. The work is done in the order it was asked for. Saves are coalesced: a save asked for while another
// waits replaces it, so the catalogue on the disk is always the newest one that was asked for, and a save asked
// for while one runs follows it.
//
// Every save reports on the thread that owns the writer (through the event loop) whether its bytes are on the
// disk. Nothing asked for is ever dropped: the destructor waits until it is done.
class CatalogueWriter : public QObject {
    Q_OBJECT
public:
    explicit CatalogueWriter(const QString& databasePath, QObject* parent = nullptr);
    ~CatalogueWriter() override;
    CatalogueWriter(const CatalogueWriter&) = delete;
    CatalogueWriter& operator=(const CatalogueWriter&) = delete;

    // Writes this catalogue (a copy; lists of records share their data, so the copy costs nothing here).
    void save(const QList<AssetData>& assets);
    // Removes the files, if they exist. With giveBackMemory, the memory the process no longer uses is given back
    // to the system afterwards (after a clearing, which frees the thumbnails of every row at once).
    void removeFiles(const QStringList& paths, bool giveBackMemory = false);
    // Removes the files of the folder (hidden ones too) that were last changed before the given moment: what a
    // clearing leaves of earlier sessions, and not what work begun after it writes.
    void removeFilesOlderThan(const QString& folder, const QDateTime& moment);
    // Runs the work after what was asked for before, on the writer's thread, and lets go of what it holds there: a
    // clearing hands over the catalogue it took, so that freeing 200,000 records never holds up the window.
    void run(std::function<void()> work);
    // Returns once everything asked for so far is done.
    void waitForDone();

    // database.json's content for a catalogue: "version" 1 and "assets" in catalogue order, indented.
    static QByteArray databaseBytes(const QList<AssetData>& assets);
    // Writes database.json for a catalogue, in place of the old one in one step; refused (error says why) when a
    // start would not read it back whole (CatalogueCapacity).
    static bool writeDatabase(const QString& path, const QList<AssetData>& assets, QString* error);

signals:
    // After each save; error says why it failed. Emitted on the writer's thread, received through the event loop.
    void saved(bool succeeded, const QString& error);

private:
    void writeNewest();

    const QString databasePath;
    QThreadPool* thread = nullptr;
    QMutex mutex;
    QList<AssetData> newest; // the catalogue of the save that waits, when saveWaiting
    bool saveWaiting = false;
};
