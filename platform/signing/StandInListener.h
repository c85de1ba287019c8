#pragma once

#include "StandInHttpRequest.h"
#include "StandInRecord.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class StandInSigningServer;

// The stand-in signing service's network side, living on the server's thread: accepts connections, reads whole
// requests, answers them as the server's behaviour says, and stops listening at its request or lifetime bound.
class StandInListener : public QObject {
    Q_OBJECT
public:
    explicit StandInListener(StandInSigningServer* server);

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
    StandInRecord answerChain(QTcpSocket* socket, const StandInHttpRequest& request);
    StandInRecord answerSign(QTcpSocket* socket, const StandInHttpRequest& request);
    // Why the signing request's authentication fails; empty when it passes.
    QString authenticationProblem(const StandInHttpRequest& request) const;
    void respond(QTcpSocket* socket, int status, const QByteArray& body);
    void stopListening();

    StandInSigningServer* server;
    QPointer<QTcpServer> tcpServer;
    QHash<QTcpSocket*, QByteArray> buffers;
};
