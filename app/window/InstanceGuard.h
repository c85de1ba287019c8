#pragma once

#include <QAtomicInt>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QThread;

// One running program per data folder, from its start until it has finished with the folder. The first start holds
// a lock file in the folder and listens on a local socket in the user's own runtime folder ($XDG_RUNTIME_DIR, or the
// data folder itself where there is none), never in a folder other users share: there another user could take the
// name and learn of each start, or leave a file that keeps later starts waiting. Where that name would be longer
// than a socket address may be (a deep data or runtime folder), or would lie in a data folder that cannot be
// written, it lies in a folder of the user's alone under /tmp instead, which every start derives alike. A later start
// finds the lock held and asks the running program for its window; it then ends without cleaning, reading or writing
// anything in the folder, since two programs would empty each other's export working folder and write over each other's
// settings and catalogue. A program that is ending (its window closed, its work still being drained) answers that it is
// closing, and the later start waits for it to let go of the folder. A lock whose program is gone (killed, crashed, the
// machine switched off) is taken over, and so is one that names no program at all (empty, cut short or garbled, as a
// power cut or a damaged disk leaves it) while nothing answers at the name. What stands at the lock's name is judged
// before anything reads it: a folder, a link to anything but a lock record, a pipe, a device, a file too large to be a
// record or one this user may not read and write can be no lock of a program, and reading some of them would keep the
// start waiting for good; such a start ends saying which file to remove. Where no lock can be made in the data folder
// (it cannot be written), the lock is made in the user's own runtime folder (or short folder) under a name derived from
// the data folder, so that a second start is still kept out.
//
// The socket is answered on a thread of the guard's own, so that a later start hears at once whether the window
// comes up or the program is closing, however busy the GUI thread is with starting or ending.
class InstanceGuard : public QObject {
    Q_OBJECT

public:
    explicit InstanceGuard(const QString& dataFolder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Whether this process holds the folder. Also true, with a warning, when no lock can be made for it anywhere
    // (a data folder that cannot be written, and no folder of the user's alone to hold its lock instead): the
    // program then runs as it would without the guard.
    bool ownsDataFolder() const { return owner; }

    // What came of a start that found the folder held.
    enum class Settled {
        Owner,        // the folder is this process's: it was free, or the program that held it has ended
        Activated,    // the running program brings its window up; this start ends
        StillClosing, // the program that held it is still ending after closingWaitMs; this start ends
        NoAnswer,     // the name does not answer within answerMs (a program that hangs, a stale or foreign file)
        NotALock,     // what stands at the lock's name cannot be a lock and nothing answers: unusableLock() says what
    };
    // For a start that found the folder held: asks the holder for its window, waiting at most answerMs for its
    // answer; a holder that is closing is waited for at most closingWaitMs, and once it has let go, the folder is
    // this start's (Owner: the program goes on as a first start), unless another start took it first, whose window
    // this start then brings up. StillClosing, NoAnswer and NotALock are logged as warnings that say what happened.
    Settled settle(int answerMs = answerWaitMs, int closingWaitMs = closingWaitMsDefault);

    // The program is ending: later starts are told so and wait for it. The lock and the socket stay until the guard
    // is destroyed, which comes after the last of the program's work in the folder.
    void beginClosing();

    // The file a user must remove before the program can start, when a start settled as NotALock.
    QString unusableLock() const { return unusablePath; }

    // The local socket of a data folder's owner (a full path): the same for every path of that folder and different
    // for different folders, in the runtime folder when it is the user's own, else inside the data folder; in
    // shortNameFolder() when that path would not fit in a socket address, or the data folder cannot be written.
    static QString serverName(const QString& dataFolder);
    // $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may enter; empty otherwise.
    static QString privateRuntimeFolder();
    // The folder for names that would be too long elsewhere: /tmp/vistrel-<user id>.
    static QString shortNameFolder();
    // Whether the folder at `path` itself (not a link to one) is this user's and nobody else may enter it; with
    // `make`, a missing one is made so first, and one of this user's that others may enter is closed to them.
    static bool privateFolder(const QString& path, bool make);
    // Where a data folder's lock is made when none can be made in the folder itself: in the private runtime folder,
    // else in shortNameFolder(), under a name that says which data folder it stands for.
    static QString fallbackLockPath(const QString& dataFolder);

    static constexpr int answerWaitMs = 1500;
    static constexpr int closingWaitMsDefault = 15000;

signals:
    // A later start asked for the window; emitted on the thread that made the guard.
    void activationRequested();

private:
    enum class Take {
        Taken,     // this start holds the folder now
        Held,      // a lock record stands at heldPath: a program may hold the folder
        Unusable,  // what stands at unusablePath cannot be a lock
        Impossible // no lock can be made for the folder at all
    };
    Take tryTake();
    Take tryLock(QLockFile& candidate, const QString& path);
    bool takeOverUnreadableLock(const QString& path);
    void listen();
    void answer(QLocalServer* listening);

    QString folder;
    QString lockPath;
    QLockFile lock;
    std::unique_ptr<QLockFile> fallbackLock;
    QString heldPath;
    QString unusablePath;
    QThread* listenerThread = nullptr;
    QLocalServer* server = nullptr;
    QAtomicInt closing = 0;
    bool owner = false;
};
