#include "StandInSigningServer.h"

#include "StandInAuthority.h"
#include "StandInListener.h"

#include <QMetaObject>

StandInSigningServer::StandInSigningServer(const Options& options)
    : settings(options) {}

StandInSigningServer::~StandInSigningServer() {
    stop();
}

bool StandInSigningServer::start() {
    if (listener)
        return listeningPort != 0;
    authority = std::make_unique<StandInAuthority>();
    StandInAuthority::Request signing;
    signing.notBefore = settings.leafValidFrom;
    signing.notAfter = settings.leafValidUntil;
    leaf = authority->issue(signing);
    if (settings.tls)
        tls = authority->issue({StandInAuthority::Use::TlsServer, "127.0.0.1"});
    if (!leaf || (settings.tls && !tls))
        return false;
    listener = new StandInListener(this);
    listener->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, listener, &QObject::deleteLater);
    thread.setObjectName(QStringLiteral("stand-in signing service"));
    thread.start();
    QMetaObject::invokeMethod(listener, &StandInListener::listen, Qt::BlockingQueuedConnection, &listeningPort);
    return listeningPort != 0;
}

void StandInSigningServer::stop() {
    if (!listener)
        return;
    if (thread.isRunning()) {
        QMetaObject::invokeMethod(listener, &StandInListener::shutdown, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    listener = nullptr; // deleted on the thread's finish
}

QString StandInSigningServer::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(settings.tls ? "https" : "http").arg(listeningPort);
}

QByteArray StandInSigningServer::chainPem() const {
    return leaf ? leaf->chainPem() : QByteArray();
}

QByteArray StandInSigningServer::authorityPem() const {
    return authority ? authority->rootPem() : QByteArray();
}

QByteArray StandInSigningServer::leafPem() const {
    return leaf ? leaf->pem() : QByteArray();
}

void StandInSigningServer::setChainReply(ChainReply reply) {
    QMutexLocker lock(&mutex);
    current.chain = reply;
}

void StandInSigningServer::setSignReply(SignReply reply, int httpStatus) {
    QMutexLocker lock(&mutex);
    current.sign = reply;
    current.signStatus = httpStatus;
}

QList<StandInRecord> StandInSigningServer::requests() const {
    QMutexLocker lock(&mutex);
    return received;
}

int StandInSigningServer::requestCount() const {
    QMutexLocker lock(&mutex);
    return int(received.size());
}

bool StandInSigningServer::hasStoppedListening() const {
    QMutexLocker lock(&mutex);
    return stoppedListening;
}

StandInSigningServer::Behaviour StandInSigningServer::behaviour() const {
    QMutexLocker lock(&mutex);
    return current;
}

bool StandInSigningServer::record(const StandInRecord& record) {
    QMutexLocker lock(&mutex);
    received.append(record);
    return received.size() < settings.maxRequests;
}

void StandInSigningServer::markStoppedListening() {
    QMutexLocker lock(&mutex);
    stoppedListening = true;
}
