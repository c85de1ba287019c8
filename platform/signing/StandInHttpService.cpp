#include "StandInHttpService.h"

#include "StandInListener.h"

#include <QMetaObject>

StandInHttpService::StandInHttpService(const Limits& limits)
    : bounds(limits) {}

StandInHttpService::~StandInHttpService() {
    stopListening();
}

bool StandInHttpService::startListening(const QString& threadName, const StandInCertificate* tlsCertificate) {
    if (listener)
        return listeningPort != 0;
    tls = tlsCertificate;
    listener = new StandInListener(this);
    listener->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, listener, &QObject::deleteLater);
    thread.setObjectName(threadName);
    thread.start();
    QMetaObject::invokeMethod(listener, &StandInListener::listen, Qt::BlockingQueuedConnection, &listeningPort);
    return listeningPort != 0;
}

void StandInHttpService::stopListening() {
    if (!listener)
        return;
    if (thread.isRunning()) {
        QMetaObject::invokeMethod(listener, &StandInListener::shutdown, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    listener = nullptr; // deleted on the thread's finish
}

QString StandInHttpService::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(listeningPort);
}

QList<StandInRecord> StandInHttpService::requests() const {
    QMutexLocker lock(&mutex);
    return received;
}

int StandInHttpService::requestCount() const {
    QMutexLocker lock(&mutex);
    return int(received.size());
}

bool StandInHttpService::hasStoppedListening() const {
    QMutexLocker lock(&mutex);
    return stoppedListening;
}

bool StandInHttpService::record(const StandInRecord& record) {
    QMutexLocker lock(&mutex);
    received.append(record);
    return received.size() < bounds.maxRequests;
}

void StandInHttpService::markStoppedListening() {
    QMutexLocker lock(&mutex);
    stoppedListening = true;
}
