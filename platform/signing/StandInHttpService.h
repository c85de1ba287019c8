#pragma once

#include "StandInAnswer.h"
#include "StandInRecord.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

class StandInCertificate;
class StandInListener;

// A local HTTP (or HTTPS) service for tests, on 127.0.0.1 at a port the system picks, running on a thread of its
// own: it reads whole requests, records each, and answers as answer() says. It answers at most a bounded number
// of requests and lives a bounded time, then stops listening by itself. The stand-in services derive from it.
class StandInHttpService {
public:
    struct Limits {
        int maxRequests = 64;
        int lifetimeMs = 120000;
    };

    virtual ~StandInHttpService();
    StandInHttpService(const StandInHttpService&) = delete;
    StandInHttpService& operator=(const StandInHttpService&) = delete;

    quint16 port() const { return listeningPort; }
    // "http://127.0.0.1:<port>" (https with a TLS certificate), without a trailing slash.
    QString baseUrl() const;

    QList<StandInRecord> requests() const;
    int requestCount() const;
    // Whether the service has stopped listening by itself (request or lifetime bound reached).
    bool hasStoppedListening() const;

    // Used by the listener on the service's thread.
    // The answer to one request; record is already filled with the request and may take a verdict.
    virtual StandInAnswer answer(const StandInHttpRequest& request, StandInRecord& record) = 0;
    // Records a request and says whether the request bound still allows an answer.
    bool record(const StandInRecord& record);
    void markStoppedListening();
    const Limits& limits() const { return bounds; }
    // The certificate to serve HTTPS with; null for plain HTTP.
    const StandInCertificate* tlsCertificate() const { return tls; }

protected:
    explicit StandInHttpService(const Limits& limits);
    // Starts listening with the TLS certificate given (null for HTTP); false on failure. Derived services call it
    // once their keys exist.
    bool startListening(const QString& threadName, const StandInCertificate* tlsCertificate);
    // Closes every connection and stops the thread; derived destructors call it before their members go.
    void stopListening();
    mutable QMutex mutex;

private:
    Limits bounds;
    const StandInCertificate* tls = nullptr;
    QThread thread;
    StandInListener* listener = nullptr;
    quint16 listeningPort = 0;
    QList<StandInRecord> received;
    bool stoppedListening = false;
};
