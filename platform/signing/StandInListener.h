#pragma once

#include "StandInAnswer.h"
#include "StandInHttpRequest.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class StandInHttpService;

// A stand-in service's network side, living on the service's thread: accepts connections, reads whole requests,
// has the service answer them, and stops listening at the service's request or lifetime bound.
class StandInListener : public QObject {
    Q_OBJECT
public:
    explicit StandInListener(StandInHttpService* service);

public slots:
    // Starts listening on 127.0.0.1 at a free port; returns the port, 0 on failure.
    quint16 listen();
    // Stops listening and closes every connection, stalled ones included.
    void shutdown();

private slots:
    void onPendingConnection();

private:
    void onReadyRead(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const StandInHttpRequest& request);
    void respond(QTcpSocket* socket, const StandInAnswer& answer);
    // Starts an endless answer: its head now, then its filler each time the client has taken what was written.
    void startEndless(QTcpSocket* socket, const StandInAnswer& answer);
    void feedEndless(QTcpSocket* socket);
    void stopListening();

    StandInHttpService* service;
    QPointer<QTcpServer> tcpServer;
    QHash<QTcpSocket*, QByteArray> buffers;
    // The endless answers under way: what each repeats and how many bytes it has written.
    struct Flood {
        QByteArray filler;
        qint64 written = 0;
    };
    QHash<QTcpSocket*, Flood> floods;
};
