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
    if (takeFolder())
        return;
    if (lock.error() == QLockFile::LockFailedError) {
        return;
    }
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
    // One runtime folder serves every data folder of the user: the name says which one.
    const QString name = runtime.isEmpty() ? QDir(identity).filePath(QLatin1String(kSocketFileName))
                                           : QDir(runtime).filePath(digestName(identity));
    if (fitsSocketAddress(name))
        return name;
    // A socket's path longer than its address may be cannot be listened on, nor reached.
    return QDir(shortNameFolder()).filePath(digestName(identity));
}

bool InstanceGuard::takeFolder() {
    if (!lock.tryLock(0))
        return false;
    owner = true;
    listen();
    return true;
}

// A holder keeps its lock file locked (flock) from the moment it has made it, and writes its record right after. A
// file that holds no record a moment after its last change, and that nobody keeps locked, is removed under that
// lock, and only while its name still stands for the file that was locked: of starts that find it at once, one
// removes it, and the others find the lock of the start that follows, with its record.
bool InstanceGuard::takeOverUnreadableLock() {
    const QByteArray path = QFile::encodeName(lockPath);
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
        qWarning().noquote() << "The lock file of the data folder" << folder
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

InstanceGuard::Settled InstanceGuard::settle(int answerMs, int closingWaitMs) {
    if (owner)
        return Settled::Owner;
    const QDeadlineTimer deadline(answerMs);
    const QString name = serverName(folder);
    // In a folder that is not this user's alone, whoever answers is not the program that holds the folder.
    const bool reachable = !inShortNameFolder(name) || privateFolder(shortNameFolder(), false);
    while (true) {
        QLocalSocket socket;
        if (reachable)
            socket.connectToServer(name);
        if (reachable && socket.waitForConnected(remainingMs(deadline))) {
            socket.write(kActivate);
            while (!socket.canReadLine() && !deadline.hasExpired() && socket.state() == QLocalSocket::ConnectedState)
                socket.waitForReadyRead(remainingMs(deadline));
            const QByteArray reply = socket.canReadLine() ? socket.readLine(kLongestRequest) : QByteArray();
            socket.abort();
            if (reply == kShown)
                return Settled::Activated;
            if (reply == kClosing)
                break;
            qWarning().noquote() << "The program that holds the data folder" << folder
                                 << "does not answer; this start ends without opening it.";
            return Settled::NoAnswer;
        }
        // Nobody listens: the holder may have ended just now, or be a moment from listening, or the lock may name
        // no program at all.
        if (takeFolder() || (takeOverUnreadableLock() && takeFolder()))
            return Settled::Owner;
        if (deadline.hasExpired()) {
            qWarning().noquote() << "The program that holds the data folder" << folder << "does not answer at" << name
                                 << "; this start ends without opening it.";
            return Settled::NoAnswer;
        }
        QThread::msleep(kRetryMs);
    }
    // The holder is ending: the folder is this start's once it has let go.
    const QDeadlineTimer closed(closingWaitMs);
    while (!takeFolder()) {
        if (closed.hasExpired()) {
            qWarning().noquote() << "The program that holds the data folder" << folder << "is still closing after"
                                 << closingWaitMs / 1000 << "s; start it again once it has ended.";
            return Settled::StillClosing;
        }
        QThread::msleep(kRetryMs);
    }
    return Settled::Owner;
}
