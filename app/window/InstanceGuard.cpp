#include "InstanceGuard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr const char* kLockFileName = "instance.lock";
constexpr const char* kSocketFileName = "instance.socket";
constexpr const char* kActivate = "activate\n";
// The answers of the program that holds the folder.
constexpr const char* kShown = "shown\n";
constexpr const char* kClosing = "closing\n";
// No request is longer; a peer that sends more without a line's end is not one of ours.
constexpr qint64 kLongestRequest = 64;
// How often a start that waits looks again.
constexpr int kRetryMs = 50;
// A start that has just made its lock file writes its record into it at once; one still without a record this long
// after its last change is nobody's.
constexpr int kUnwrittenLockMs = 500;
// A lock record is some hundred bytes; a larger file is none of ours.
constexpr qint64 kLongestLockRecord = 4096;

QString folderIdentity(const QString& dataFolder) {
    const QFileInfo info(dataFolder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(1, deadline.remainingTime()));
}

// The name of a data folder's socket in a folder that serves every data folder of the user.
QString digestName(const QString& identity) {
    const QByteArray digest = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("vistrel-%1").arg(QString::fromLatin1(digest));
}

bool fitsSocketAddress(const QString& name) {
    return QFile::encodeName(name).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

bool inShortNameFolder(const QString& name) {
    return QFileInfo(name).absolutePath() == InstanceGuard::shortNameFolder();
}

// Whether a lock file's content names a process as a lock writes it: a first line that holds a process id, in a
// record that ends with its line's end. A record cut short names no program, whatever its first line says.
bool namesAProcess(const QByteArray& content) {
    const qsizetype firstEnd = content.indexOf('\n');
    if (firstEnd < 0 || !content.endsWith('\n'))
        return false;
    bool ok = false;
    const qint64 pid = content.left(firstEnd).toLongLong(&ok);
    return ok && pid > 0;
}

// The lock file's content from its start, or null when it is no regular file of a lock record's size.
QByteArray lockRecord(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kLongestLockRecord)
        return {};
    QByteArray content(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t got = ::pread(fd, content.data() + done, size_t(content.size() - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    content.truncate(done);
    return content;
}

bool sameFile(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Whether what stands at a lock's name may be handed to QLockFile, which reads an existing lock with a blocking
// open and reads it whole, and removes a stale one by opening it for writing: true when nothing stands there, or a
// regular file of a record's size that this user may read and write; a link only when it leads to such a file that
// holds a record (a lock whose program has gone, which QLockFile replaces by a lock of its own). Nothing at the name
// is read before its kind is known: a pipe or a device is never opened, and the file that is opened is opened
// without waiting and checked to be the one that was looked at.
bool mayBeALock(const QByteArray& path) {
    struct stat named {};
    if (::lstat(path.constData(), &named) != 0)
        return true; // nothing there (or nothing this start can see): QLockFile only tries to make the file
    const bool link = S_ISLNK(named.st_mode);
    struct stat target = named;
    if (link && ::stat(path.constData(), &target) != 0)
        return false; // a link that leads nowhere
    if (!S_ISREG(target.st_mode) || target.st_size > kLongestLockRecord)
        return false;
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat opened {};
    bool usable = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == target.st_dev &&
                  opened.st_ino == target.st_ino;
    if (usable && link)
        usable = namesAProcess(lockRecord(fd));
    ::close(fd);
    return usable;
}

} // namespace

InstanceGuard::InstanceGuard(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , folder(dataFolder)
    , lockPath(QDir(dataFolder).filePath(QLatin1String(kLockFileName)))
    , lock(lockPath) {
    // Held for the whole run, however long: only a lock whose program is gone is stale.
    lock.setStaleLockTime(0);
    if (!QDir().mkpath(dataFolder)) {
        qWarning() << "Cannot make the data folder" << dataFolder;
    }
    if (tryTake() != Take::Impossible)
        return;
    qWarning() << "Cannot lock the data folder" << dataFolder << "- another start of the program would not be kept out";
    owner = true;
}

InstanceGuard::~InstanceGuard() {
    if (!listenerThread)
        return;
    // The server goes on its own thread; closing it removes the socket.
    QLocalServer* listening = server;
    server = nullptr;
    QMetaObject::invokeMethod(
        listening, [listening] { delete listening; }, Qt::BlockingQueuedConnection);
    listenerThread->quit();
    listenerThread->wait();
    delete listenerThread;
}

QString InstanceGuard::privateRuntimeFolder() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    if (!path.startsWith('/'))
        return {};
    struct stat status {};
    // A folder that others may enter or that is not ours would put the name where another user can reach it.
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return QDir::cleanPath(QFile::decodeName(path));
}

QString InstanceGuard::shortNameFolder() {
    return QStringLiteral("/tmp/vistrel-%1").arg(::getuid());
}

bool InstanceGuard::privateFolder(const QString& path, bool make) {
    const QByteArray encoded = QFile::encodeName(path);
    if (make && ::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    // Not followed through a link: in a folder that everyone shares, a link could lead anywhere.
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) == 0)
        return true;
    return make && ::chmod(encoded.constData(), 0700) == 0;
}

QString InstanceGuard::serverName(const QString& dataFolder) {
    const QString identity = folderIdentity(dataFolder);
    const QString runtime = privateRuntimeFolder();
    // One runtime folder serves every data folder of the user: the name says which one. A data folder that cannot
    // be written cannot hold the name either.
    const QString name = !runtime.isEmpty() ? QDir(runtime).filePath(digestName(identity))
                         : ::access(QFile::encodeName(identity).constData(), W_OK | X_OK) == 0
                             ? QDir(identity).filePath(QLatin1String(kSocketFileName))
                             : QString();
    if (!name.isEmpty() && fitsSocketAddress(name))
        return name;
    // A socket's path longer than its address may be cannot be listened on, nor reached.
    return QDir(shortNameFolder()).filePath(digestName(identity));
}

QString InstanceGuard::fallbackLockPath(const QString& dataFolder) {
    const QString runtime = privateRuntimeFolder();
    return QDir(runtime.isEmpty() ? shortNameFolder() : runtime)
        .filePath(digestName(folderIdentity(dataFolder)) + QLatin1String(".lock"));
}

InstanceGuard::Take InstanceGuard::tryLock(QLockFile& candidate, const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // QLockFile makes this file beside the lock while it removes a stale one, and reads it as it reads the lock.
    for (const QByteArray& name : {encoded, encoded + ".rmlock"}) {
        if (!mayBeALock(name)) {
            unusablePath = QFile::decodeName(name);
            return Take::Unusable;
        }
    }
    if (candidate.tryLock(0)) {
        owner = true;
        listen();
        return Take::Taken;
    }
    if (candidate.error() != QLockFile::LockFailedError)
        return Take::Impossible;
    heldPath = path;
    return Take::Held;
}

InstanceGuard::Take InstanceGuard::tryTake() {
    const Take inFolder = tryLock(lock, lockPath);
    if (inFolder != Take::Impossible)
        return inFolder;
    // No lock can be made in the data folder (it cannot be written, or is missing): the user's own folder holds it.
    const QString path = fallbackLockPath(folder);
    if (inShortNameFolder(path) && !privateFolder(shortNameFolder(), true))
        return Take::Impossible;
    if (!fallbackLock) {
        fallbackLock = std::make_unique<QLockFile>(path);
        fallbackLock->setStaleLockTime(0);
    }
    return tryLock(*fallbackLock, path);
}

// A holder keeps its lock file locked (flock) from the moment it has made it, and writes its record right after. A
// file that holds no record a moment after its last change, and that nobody keeps locked, is removed under that
// lock, and only while its name still stands for the file that was locked: of starts that find it at once, one
// removes it, and the others find the lock of the start that follows, with its record.
bool InstanceGuard::takeOverUnreadableLock(const QString& lockName) {
    const QByteArray path = QFile::encodeName(lockName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    bool removed = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && !namesAProcess(lockRecord(fd))) {
        const qint64 changed = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
        const qint64 age = QDateTime::currentMSecsSinceEpoch() - changed;
        // A time ahead of the clock says nothing of the file's age: it gets the whole moment.
        if (age < kUnwrittenLockMs)
            QThread::msleep(ulong(age < 0 ? kUnwrittenLockMs : kUnwrittenLockMs - age));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, path) && !namesAProcess(lockRecord(fd)))
            removed = ::unlink(path.constData()) == 0;
    }
    ::close(fd);
    if (removed)
        qWarning().noquote() << "The lock file" << lockName << "of the data folder" << folder
                             << "named no program and nothing answered for it; this start takes the folder.";
    return removed;
}

void InstanceGuard::listen() {
    listenerThread = new QThread;
    listenerThread->setObjectName(QStringLiteral("InstanceGuard"));
    listenerThread->start();
    server = new QLocalServer;
    server->moveToThread(listenerThread);
    QLocalServer* listening = server;
    const QString name = serverName(folder);
    QMetaObject::invokeMethod(
        listening,
        [this, listening, name] {
            if (inShortNameFolder(name) && !privateFolder(shortNameFolder(), true)) {
                qWarning().noquote() << "Later starts cannot reach this one:" << shortNameFolder()
                                     << "is not this user's alone.";
                return;
            }
            listening->setSocketOptions(QLocalServer::UserAccessOption);
            if (!listening->listen(name)) {
                // A socket left by a killed owner of this folder: the lock is ours now, so no running program
                // listens there, and the folder it lies in is this user's alone.
                QLocalServer::removeServer(name);
                if (!listening->listen(name)) {
                    qWarning() << "Later starts cannot reach this one:" << listening->errorString();
                    return;
                }
            }
            connect(listening, &QLocalServer::newConnection, listening, [this, listening] { answer(listening); });
        },
        Qt::BlockingQueuedConnection);
}

// On the listener's thread.
void InstanceGuard::answer(QLocalServer* listening) {
    while (QLocalSocket* socket = listening->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto readRequest = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLongestRequest)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(kLongestRequest);
            if (request == kActivate) {
                if (closing.loadAcquire()) {
                    socket->write(kClosing);
                } else {
                    socket->write(kShown);
                    QMetaObject::invokeMethod(
                        this, [this] { emit activationRequested(); }, Qt::QueuedConnection);
                }
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, socket, readRequest);
        readRequest();
    }
}

void InstanceGuard::beginClosing() {
    closing.storeRelease(1);
}

namespace {

enum class Answer {
    Shown,   // the holder brings its window up
    Closing, // the holder is ending
    Silent,  // something listens at the name but gives no answer of ours in time
    Dropped, // the listener let go of the question unanswered: a holder that is going away as it was asked
    Nobody,  // nothing listens at the name
};

Answer askForWindow(const QString& name, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(waitMs))
        return Answer::Nobody;
    const QDeadlineTimer deadline(waitMs);
    socket.write(kActivate);
    while (!socket.canReadLine() && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(remainingMs(deadline));
    const QByteArray reply = socket.canReadLine() ? socket.readLine(kLongestRequest) : QByteArray();
    const bool dropped = reply.isEmpty() && socket.state() != QLocalSocket::ConnectedState;
    socket.abort();
    if (reply == kShown)
        return Answer::Shown;
    if (reply == kClosing)
        return Answer::Closing;
    return dropped ? Answer::Dropped : Answer::Silent;
}

} // namespace

InstanceGuard::Settled InstanceGuard::settle(int answerMs, int closingWaitMs) {
    if (owner)
        return Settled::Owner;
    QDeadlineTimer deadline(answerMs);
    bool closingHeard = false;
    const QString name = serverName(folder);
    // In a folder that is not this user's alone, whoever answers is not the program that holds the folder.
    const bool reachable = !inShortNameFolder(name) || privateFolder(shortNameFolder(), false);
    while (true) {
        // Each question gets the answer bound, within what is left of the wait.
        const Answer answer = reachable ? askForWindow(name, qMin(answerMs, remainingMs(deadline))) : Answer::Nobody;
        if (answer == Answer::Shown)
            return Settled::Activated;
        if (answer == Answer::Closing && !closingHeard) {
            // The holder is ending: the folder is this start's once it has let go, or the window of the start that
            // takes it first is brought up.
            closingHeard = true;
            deadline = QDeadlineTimer(closingWaitMs);
        }
        if (answer == Answer::Silent && !closingHeard) {
            qWarning().noquote() << "The program that holds the data folder" << folder
                                 << "does not answer; this start ends without opening it.";
            return Settled::NoAnswer;
        }
        // Nobody listens, or the listener went as it was asked: the holder may have ended just now, or be a moment
        // from listening, or the lock may name no program at all.
        if (answer == Answer::Nobody || answer == Answer::Dropped) {
            Take taken = tryTake();
            if (taken == Take::Held && takeOverUnreadableLock(heldPath))
                taken = tryTake();
            switch (taken) {
            case Take::Taken:
                return Settled::Owner;
            case Take::Unusable:
                qWarning().noquote() << "What stands at" << unusablePath
                                     << "cannot be a lock (a folder, a link, a pipe or device, or a file this user "
                                        "may not read and write) and nothing answers for the data folder"
                                     << folder << "; this start ends without opening it. Remove it and start again.";
                return Settled::NotALock;
            case Take::Impossible:
                qWarning() << "Cannot lock the data folder" << folder
                           << "- another start of the program would not be kept out";
                owner = true;
                return Settled::Owner;
            case Take::Held:
                break;
            }
        }
        if (deadline.hasExpired()) {
            if (closingHeard) {
                qWarning().noquote() << "The program that holds the data folder" << folder << "is still closing after"
                                     << closingWaitMs / 1000 << "s; start it again once it has ended.";
                return Settled::StillClosing;
            }
            qWarning().noquote() << "The program that holds the data folder" << folder << "does not answer at" << name
                                 << "; this start ends without opening it.";
            return Settled::NoAnswer;
        }
        QThread::msleep(kRetryMs);
    }
}
