#include "AdditionIntake.h"

#include "Global.h"

#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>

AdditionIntake::AdditionIntake(QThreadPool* thread, MakeRoom makeRoom, Arrived arrived, QObject* parent)
    : QObject(parent)
    , thread(thread)
    , makeRoom(std::move(makeRoom))
    , arrived(std::move(arrived)) {}

void AdditionIntake::start(Take take) {
    Intake intake;
    intake.number = ++nextIntake;
    intake.cancelled = std::make_shared<std::atomic<bool>>(false);
    intakes.push_back(intake);
    thread->start(QRunnable::create([this, number = intake.number, cancelled = intake.cancelled, take] {
        const FileIntake::Stop stopped = [&cancelled] {
            return cancelled->load(std::memory_order_relaxed) || Global::shared()->isEnding();
        };
        take(stopped, [this, number](FileIntake::Piece&& piece) { queuePiece(number, std::move(piece)); });
    }));
}

AdditionIntake::Intake* AdditionIntake::find(quint64 number) {
    const auto at = std::find_if(intakes.begin(), intakes.end(),
                                 [number](const Intake& intake) { return intake.number == number; });
    return at == intakes.end() ? nullptr : &*at;
}

void AdditionIntake::finish(quint64 number) {
    const auto at = std::find_if(intakes.begin(), intakes.end(),
                                 [number](const Intake& intake) { return intake.number == number; });
    if (at != intakes.end())
        intakes.erase(at);
}

QList<QUuid> AdditionIntake::cancelAll() {
    QList<QUuid> ended;
    for (const Intake& intake : intakes) {
        intake.cancelled->store(true);
        if (!intake.batchId.isNull())
            ended.append(intake.batchId);
    }
    intakes.clear();
    // What they sent and is still queued is dropped now rather than a turn at a time.
    QMutexLocker queued(&queuedPiecesMutex);
    queuedPieces.clear();
    return ended;
}

void AdditionIntake::stopAll() {
    for (const Intake& intake : intakes)
        intake.cancelled->store(true);
}

void AdditionIntake::queuePiece(quint64 number, FileIntake::Piece&& piece) {
    QMutexLocker lock(&queuedPiecesMutex);
    queuedPieces.emplace_back(number, std::move(piece));
    if (std::exchange(pieceTurnPosted, true))
        return;
    QMetaObject::invokeMethod(this, &AdditionIntake::takeQueuedPiece, Qt::QueuedConnection);
}

void AdditionIntake::takeQueuedPiece() {
    QMutexLocker lock(&queuedPiecesMutex);
    if (queuedPieces.empty()) {
        pieceTurnPosted = false;
        return;
    }
    const quint64 number = queuedPieces.front().first;
    const qsizetype size = queuedPieces.front().second.assets.size();
    lock.unlock();
    // An index about to grow grows in a turn of its own, one index a turn, before the piece that needs the room:
    // each growth rehashes every key the index holds, and all of them at once kept the window waiting.
    if (makeRoom(number, size)) {
        QMetaObject::invokeMethod(this, &AdditionIntake::takeQueuedPiece, Qt::QueuedConnection);
        return;
    }
    lock.relock();
    if (queuedPieces.empty()) { // dropped by a clearing meanwhile
        pieceTurnPosted = false;
        return;
    }
    FileIntake::Piece piece = std::move(queuedPieces.front().second);
    const quint64 pieceNumber = queuedPieces.front().first;
    queuedPieces.pop_front();
    // Posted before this piece is handled, so that timers and input run before the next one.
    if (queuedPieces.empty())
        pieceTurnPosted = false;
    else
        QMetaObject::invokeMethod(this, &AdditionIntake::takeQueuedPiece, Qt::QueuedConnection);
    lock.unlock();
    arrived(pieceNumber, piece);
}
