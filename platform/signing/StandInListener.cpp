#include "StandInListener.h"

#include "StandInCertificate.h"
#include "StandInHttpService.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qsizetype maxRequestSize = 4 * 1024 * 1024;
// An endless answer stops by itself after this much (or with the service's lifetime), whatever the client does.
constexpr qint64 maxEndlessBytes = qint64(32) << 30;
// How much of an endless answer waits in the socket at most: it is written as fast as the client takes it.
constexpr qint64 endlessQueue = 1 << 20;

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

StandInListener::StandInListener(StandInHttpService* service)
    : service(service) {}

quint16 StandInListener::listen() {
    if (const StandInCertificate* tls = service->tlsCertificate()) {
        auto* sslServer = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(tls->pem(), QSsl::Pem));
        configuration.setPrivateKey(QSslKey(tls->keyPem(), QSsl::Rsa, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        sslServer->setSslConfiguration(configuration);
        tcpServer = sslServer;
    } else {
        tcpServer = new QTcpServer(this);
    }
    connect(tcpServer, &QTcpServer::pendingConnectionAvailable, this, &StandInListener::onPendingConnection);
    if (!tcpServer->listen(QHostAddress::LocalHost, 0))
        return 0;
    QTimer::singleShot(service->limits().lifetimeMs, this, &StandInListener::shutdown);
    return tcpServer->serverPort();
}

void StandInListener::shutdown() {
    stopListening();
    const QList<QTcpSocket*> sockets = buffers.keys();
    buffers.clear();
    floods.clear();
    for (QTcpSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

void StandInListener::stopListening() {
    if (tcpServer && tcpServer->isListening()) {
        tcpServer->close();
        service->markStoppedListening();
    }
}

void StandInListener::onPendingConnection() {
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feedEndless(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers.remove(socket);
            floods.remove(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void StandInListener::onReadyRead(QTcpSocket* socket) {
    auto found = buffers.find(socket);
    if (found == buffers.end())
        return;
    found->append(socket->readAll());
    StandInHttpRequest request;
    switch (StandInHttpRequest::take(*found, request, maxRequestSize)) {
    case StandInHttpRequest::ParseState::Incomplete:
        return;
    case StandInHttpRequest::ParseState::Malformed:
        respond(socket, StandInAnswer::reply(400, "{\"error\":\"malformed request\"}"));
        return;
    case StandInHttpRequest::ParseState::Complete:
        handle(socket, request);
        return;
    }
}

void StandInListener::handle(QTcpSocket* socket, const StandInHttpRequest& request) {
    StandInRecord record;
    record.request = request;
    const StandInAnswer answer = service->answer(request, record);
    switch (answer.kind) {
    case StandInAnswer::Kind::Stall:
        break;
    case StandInAnswer::Kind::Drop:
        socket->abort();
        break;
    case StandInAnswer::Kind::Reply:
        record.answeredStatus = answer.status;
        respond(socket, answer);
        break;
    case StandInAnswer::Kind::Raw:
        socket->write(answer.body);
        socket->disconnectFromHost();
        break;
    case StandInAnswer::Kind::Endless:
        record.answeredStatus = answer.status;
        startEndless(socket, answer);
        break;
    }
    if (!service->record(record) || answer.stopListening)
        stopListening();
}

void StandInListener::respond(QTcpSocket* socket, const StandInAnswer& answer) {
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
    reply += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto& [name, value] : answer.headers)
        reply += name + ": " + value + "\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += answer.body;
    socket->write(reply);
    socket->disconnectFromHost();
}

void StandInListener::startEndless(QTcpSocket* socket, const StandInAnswer& answer) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reasonPhrase(answer.status) + "\r\n";
    Flood flood;
    if (answer.endless == StandInAnswer::Endless::RawFiller) {
        head = answer.body;
        flood.filler = answer.filler;
    } else if (answer.endless == StandInAnswer::Endless::HeaderLines) {
        flood.filler = "X-Padding: " + QByteArray(1000, 'p') + "\r\n";
    } else {
        head += "Content-Type: " + answer.contentType + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        head += "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray data(64 * 1024, 'x');
        flood.filler = QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }
    socket->write(head);
    floods.insert(socket, flood);
    feedEndless(socket);
}

void StandInListener::feedEndless(QTcpSocket* socket) {
    auto found = floods.find(socket);
    if (found == floods.end())
        return;
    while (socket->bytesToWrite() < endlessQueue && found->written < maxEndlessBytes) {
        socket->write(found->filler);
        found->written += found->filler.size();
    }
    if (found->written >= maxEndlessBytes) {
        floods.erase(found);
        socket->disconnectFromHost();
    }
}
