#include "InstanceGuard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace {

constexpr const char* kLockFileName = "instance.lock";
constexpr const char* kActivate = "activate\n";

QString folderIdentity(const QString& dataFolder) {
    const QFileInfo info(dataFolder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

InstanceGuard::InstanceGuard(const QString& dataFolder, QObject* parent)
    : QObject(parent)
    , folder(dataFolder)
    , lock(QDir(dataFolder).filePath(QLatin1String(kLockFileName))) {
    // Held for the whole run, however long: only a lock whose program is gone is stale.
    lock.setStaleLockTime(0);
    if (!QDir().mkpath(dataFolder)) {
        qWarning() << "Cannot make the data folder" << dataFolder;
    }
    if (lock.tryLock(0)) {
        owner = true;
        listen();
        return;
    }
    if (lock.error() == QLockFile::LockFailedError) {
        return;
    }
    qWarning() << "Cannot lock the data folder" << dataFolder << "- another start of the program would not be kept out";
    owner = true;
}

InstanceGuard::~InstanceGuard() {
    if (server) {
        server->close();
    }
}

QString InstanceGuard::serverName(const QString& dataFolder) {
    const QByteArray digest =
        QCryptographicHash::hash(folderIdentity(dataFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    // The user's number too: the name lies in the shared temporary folder.
    return QStringLiteral("vistrel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

void InstanceGuard::listen() {
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(folder);
    if (!server->listen(name)) {
        // A socket left by a killed owner of this folder: the lock is ours now, so no running program listens there.
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            qWarning() << "Later starts cannot reach this one:" << server->errorString();
            return;
        }
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto readRequest = [this, socket] {
                if (!socket->canReadLine()) {
                    return;
                }
                const QByteArray request = socket->readLine(64);
                if (request == kActivate) {
                    emit activationRequested();
                }
                socket->disconnectFromServer();
            };
            connect(socket, &QLocalSocket::readyRead, this, readRequest);
            readRequest();
        }
    });
}

bool InstanceGuard::activateRunningInstance(int timeoutMs) {
    if (owner) {
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    const QString name = serverName(folder);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivate);
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) {
                socket.waitForDisconnected(1000);
            }
            return sent;
        }
        if (deadline.hasExpired()) {
            qWarning() << "The program that holds the data folder" << folder << "does not answer";
            return false;
        }
        QThread::msleep(100);
    }
}
