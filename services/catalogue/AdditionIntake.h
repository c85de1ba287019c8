#pragma once

#include "FileIntake.h"
#include "FolderWalk.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class QThreadPool;

// The additions on their way: each one's files are found on the intake's thread (FileIntake), in the order the
// additions were asked for, and its pieces are handed to the GUI thread one a turn of the event loop, from one queue
// in the order they were made: a walk outpaces the window, and pieces posted one an event would all be handled in
// one go. Before a piece is handed on, the receiver may make room for it in a turn of its own. Lives on the GUI
// thread; only the queue of pieces is shared with the intake's thread, under its lock.
class AdditionIntake : public QObject {
    Q_OBJECT
public:
    // One addition on its way: pieces from the intake's thread, under its number.
    struct Intake {
        quint64 number = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
        QUuid batchId; // null until a piece brought a new asset
        bool addedAny = false;
        QList<FolderWalk::Unnamed> unnamed;
        // Files the catalogue had no room for, in order.
        QStringList refused;
    };
    // Finds an addition's files on the intake's thread, handing them on in pieces until `stopped` holds.
    using Take = std::function<void(const FileIntake::Stop& stopped, const FileIntake::Deliver& deliver)>;
    // Asked before a piece of `more` assets of the addition is handed on: true when it made room for them, and the
    // piece then waits for the next turn.
    using MakeRoom = std::function<bool(quint64 number, qsizetype more)>;
    // Takes a piece of the addition.
    using Arrived = std::function<void(quint64 number, const FileIntake::Piece& piece)>;

    // The additions run on `thread` (one thread), after whatever it was given before.
    AdditionIntake(QThreadPool* thread, MakeRoom makeRoom, Arrived arrived, QObject* parent = nullptr);

    // Starts an addition; `take` finds its files.
    void start(Take take);
    bool isEmpty() const { return intakes.empty(); }
    // The addition of this number still on its way, or null.
    Intake* find(quint64 number);
    // The addition's last piece has arrived.
    void finish(quint64 number);
    // Ends every addition still on its way (Clear all): what they still send is dropped. Returns the batches they
    // had begun.
    QList<QUuid> cancelAll();
    // Stops every addition still being walked at its next file (the program ends).
    void stopAll();

private:
    // Queues a piece from the intake's thread; the event loop takes the queue's pieces one a turn.
    void queuePiece(quint64 number, FileIntake::Piece&& piece);
    // Takes the first queued piece, and asks for another turn while more wait.
    void takeQueuedPiece();

    QThreadPool* thread;
    const MakeRoom makeRoom;
    const Arrived arrived;
    // The additions on their way, in order; the first is the one arriving.
    std::deque<Intake> intakes;
    quint64 nextIntake = 0;
    // The pieces the intake's thread has made and the event loop has not taken, with their addition's number, in
    // the order they were made.
    QMutex queuedPiecesMutex;
    std::deque<std::pair<quint64, FileIntake::Piece>> queuedPieces;
    bool pieceTurnPosted = false;
};
