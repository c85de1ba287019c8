#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QThreadPool;

// Removes what a program that was killed left in the data folder, at the next start, on a thread of its own:
//  - the staged files of the kept files (database.json and config.json, in the configuration folder): a save cut
//    short leaves one of the whole file's size. Only a writer of this program makes them and one program at a time
//    runs in a data folder, so one that no running writer holds (FileInUse) is a leftover. Only the names their
//    writers give them are taken for one, to the digit: the folder is the user's to keep notes in as well;
//  - the cached thumbnails of photographs the catalogue no longer holds (a Clear all, a removal or an addition cut
//    short): every file of the thumbnail folder that is not the thumbnail of a catalogued id, once the catalogue has
//    been read. One made since then (a photograph added meanwhile) is kept, and so is one that work holds.
// Tens of thousands of files take seconds to delete: the removal never holds up the window, stops between two files
// once the program ends, and gives up after removingFor; what is left goes at the next start.
class LeftoverCleaner : public QObject {
    Q_OBJECT
public:
    static constexpr int removingForMs = 60000;
    // The files the program keeps in the configuration folder, each written through a staged file.
    static const QStringList& keptFiles();

    explicit LeftoverCleaner(QObject* parent = nullptr);
    // Stops a removal that runs at its next file, and waits for that file.
    ~LeftoverCleaner() override;
    LeftoverCleaner(const LeftoverCleaner&) = delete;
    LeftoverCleaner& operator=(const LeftoverCleaner&) = delete;

    // Starts the removal. catalogued: the ids of the catalogue as it was read from its file; without them (the file
    // could not be read, or there is none) no thumbnail is removed, since they may belong to a catalogue the user
    // restores. Thumbnails last changed from now on stay.
    void start(const QString& keptFolder, const QString& thumbnailFolder, const std::optional<QStringList>& catalogued);
    // Returns once the removals started so far are done.
    void waitForDone();

    struct Removed {
        int stagedFiles = 0;
        int thumbnails = 0;
    };
    // The removal itself, on the calling thread: thumbnails only when catalogued is given, and only those last
    // changed before `before`. It stops between two files once stop is not 0, the deadline has passed or the program
    // is ending.
    static Removed clean(const QString& keptFolder, const QString& thumbnailFolder,
                         std::optional<QStringList> catalogued, const QDateTime& before, const QAtomicInt& stop,
                         const QDeadlineTimer& deadline);

signals:
    // A removal start() began is done (or stopped); emitted on the removal's thread.
    void finished(int stagedFiles, int thumbnails);

private:
    QThreadPool* pool = nullptr;
    QAtomicInt stopping = 0;
};
