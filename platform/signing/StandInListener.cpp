#include "StandInListener.h"

#include "StandInCertificate.h"
#include "StandInSigningServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

constexpr qsizetype maxRequestSize = 4 * 1024 * 1024;
constexpr const char* chainPath = "/api/public-cert-chain";
constexpr const char* signPath = "/api/sign/";

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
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

QByteArray jsonObject(const char* key, const QByteArray& value) {
    return QJsonDocument(QJsonObject{{QLatin1String(key), QString::fromUtf8(value)}}).toJson(QJsonDocument::Compact);
}

// The HMAC the service expects, computed with OpenSSL rather than the client's Qt code.
QByteArray expectedMac(const QByteArray& key, const QByteArray& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(message.constData()),
         size_t(message.size()), mac, &length);
    return QByteArray(reinterpret_cast<const char*>(mac), int(length)).toHex();
}

} // namespace

StandInListener::StandInListener(StandInSigningServer* server)
    : server(server) {}

quint16 StandInListener::listen() {
    const StandInSigningServer::Options& options = server->options();
    if (options.tls) {
        auto* sslServer = new QSslServer(this);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(server->tlsCertificate().pem(), QSsl::Pem));
        configuration.setPrivateKey(QSslKey(server->tlsCertificate().keyPem(), QSsl::Rsa, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        sslServer->setSslConfiguration(configuration);
        tcpServer = sslServer;
    } else {
        tcpServer = new QTcpServer(this);
    }
    connect(tcpServer, &QTcpServer::pendingConnectionAvailable, this, &StandInListener::onPendingConnection);
    if (!tcpServer->listen(QHostAddress::LocalHost, 0))
        return 0;
    QTimer::singleShot(options.lifetimeMs, this, &StandInListener::shutdown);
    return tcpServer->serverPort();
}

void StandInListener::shutdown() {
    stopListening();
    const QList<QTcpSocket*> sockets = buffers.keys();
    buffers.clear();
    for (QTcpSocket* socket : sockets) {
        socket->abort();
        socket->deleteLater();
    }
}

void StandInListener::stopListening() {
    if (tcpServer && tcpServer->isListening()) {
        tcpServer->close();
        server->markStoppedListening();
    }
}

void StandInListener::onPendingConnection() {
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers.remove(socket);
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
        respond(socket, 400, jsonObject("error", "malformed request"));
        return;
    case StandInHttpRequest::ParseState::Complete:
        handle(socket, request);
        return;
    }
}

void StandInListener::handle(QTcpSocket* socket, const StandInHttpRequest& request) {
    StandInRecord record;
    if (request.method == "GET" && request.path == chainPath) {
        record = answerChain(socket, request);
    } else if (request.method == "POST" && request.path == signPath) {
        record = answerSign(socket, request);
    } else {
        record.request = request;
        record.answeredStatus = 404;
        respond(socket, 404, jsonObject("error", "no such endpoint"));
    }
    if (!server->record(record))
        stopListening();
}

StandInRecord StandInListener::answerChain(QTcpSocket* socket, const StandInHttpRequest& request) {
    StandInRecord record;
    record.request = request;
    const StandInSigningServer::Behaviour behaviour = server->behaviour();
    int status = 200;
    QByteArray body;
    switch (behaviour.chain) {
    case StandInSigningServer::ChainReply::Chain:
        body = jsonObject("certificate_chain_pem", server->chainPem());
        break;
    case StandInSigningServer::ChainReply::NotFound:
        status = 404;
        body = jsonObject("error", "not found");
        break;
    case StandInSigningServer::ChainReply::ServerError:
        status = 500;
        body = jsonObject("error", "internal error");
        break;
    case StandInSigningServer::ChainReply::NotJson:
        body = "<html>certificate chain</html>";
        break;
    case StandInSigningServer::ChainReply::WithoutChain:
        body = jsonObject("certificate", server->chainPem());
        break;
    case StandInSigningServer::ChainReply::Stall:
        return record;
    }
    record.answeredStatus = status;
    respond(socket, status, body);
    if (behaviour.sign == StandInSigningServer::SignReply::ClosedPort)
        stopListening();
    return record;
}

StandInRecord StandInListener::answerSign(QTcpSocket* socket, const StandInHttpRequest& request) {
    StandInRecord record;
    record.request = request;
    record.authProblem = authenticationProblem(request);
    const StandInSigningServer::Behaviour behaviour = server->behaviour();
    if (behaviour.sign == StandInSigningServer::SignReply::Stall)
        return record;
    if (behaviour.sign == StandInSigningServer::SignReply::Drop) {
        socket->abort();
        return record;
    }
    auto answer = [&](int status, const QByteArray& body) {
        record.answeredStatus = status;
        respond(socket, status, body);
        return record;
    };
    if (behaviour.sign == StandInSigningServer::SignReply::HttpStatus)
        return answer(behaviour.signStatus, jsonObject("error", "refused as asked"));
    if (!record.authProblem.isEmpty())
        return answer(401, jsonObject("error", record.authProblem.toUtf8()));

    const QList<StandInHttpRequest::Part> parts = request.formParts();
    const StandInHttpRequest::Part* file = nullptr;
    for (const StandInHttpRequest::Part& part : parts)
        if (part.header("Content-Disposition").contains("name=\"file\""))
            file = &part;
    if (!file)
        return answer(400, jsonObject("error", "no file part"));

    const StandInCertificate& signer = server->signer();
    switch (behaviour.sign) {
    case StandInSigningServer::SignReply::NotJson:
        return answer(200, "signature follows");
    case StandInSigningServer::SignReply::WithoutSignature:
        return answer(200, jsonObject("signature", signer.signPss(file->body).toBase64()));
    case StandInSigningServer::SignReply::WrongSignature:
        return answer(200, jsonObject("signature_base64", signer.signPss(file->body + "other").toBase64()));
    case StandInSigningServer::SignReply::OversizedSignature:
        return answer(200, jsonObject("signature_base64", signer.signPss(file->body).repeated(4).toBase64()));
    case StandInSigningServer::SignReply::NotBase64: {
        // A lenient decoder skips the stray character and gets the right signature back.
        QByteArray text = signer.signPss(file->body).toBase64();
        text.insert(text.size() / 2, '*');
        return answer(200, jsonObject("signature_base64", text));
    }
    default:
        return answer(200, jsonObject("signature_base64", signer.signPss(file->body).toBase64()));
    }
}

QString StandInListener::authenticationProblem(const StandInHttpRequest& request) const {
    static const QRegularExpression form(QStringLiteral("^HMAC ([0-9a-f]{64}):([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(request.header("Authorization")));
    if (!match.hasMatch())
        return QStringLiteral("the Authorization header is not \"HMAC <64 hex>:<seconds>\"");
    if (request.header("X-Device-ID").isEmpty())
        return QStringLiteral("no device identifier");
    const QByteArray stamp = match.captured(2).toLatin1();
    const qint64 age = QDateTime::currentSecsSinceEpoch() - stamp.toLongLong();
    if (qAbs(age) > server->options().timeWindowSeconds)
        return QStringLiteral("the time stamp lies outside the accepted window");
    const QByteArray message = "POST:" + QByteArray(signPath) + ":" + server->options().accountToken + ":" + stamp;
    if (expectedMac(server->options().hmacKey, message) != match.captured(1).toLatin1())
        return QStringLiteral("the HMAC does not match");
    return QString();
}

void StandInListener::respond(QTcpSocket* socket, int status, const QByteArray& body) {
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) + "\r\n";
    reply += "Content-Type: application/json\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    reply += body;
    socket->write(reply);
    socket->disconnectFromHost();
}
