#include "HttpExchange.h"

#include "HttpReplyReader.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// What the socket holds at most between two reads, and what one read takes.
constexpr qint64 kReadChunk = 64 * 1024;
// How often a wait asks whether it is cancelled (a plain atomic, which cannot signal).
constexpr int kCancelPollMs = 50;

QByteArray hostHeader(const QUrl& url, int defaultPort) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() >= 0 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray requestBytes(const HttpExchange::Request& request, int defaultPort) {
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\n";
    bytes += "Host: " + hostHeader(request.url, defaultPort) + "\r\n";
    for (const auto& [name, value] : request.headers)
        bytes += name + ": " + value + "\r\n";
    if (!request.body.isEmpty() || request.method == "POST")
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // Compressed answers are inflated within the body's bound.
    bytes += "Accept-Encoding: gzip, deflate\r\n";
    bytes += "Connection: close\r\n\r\n";
    return bytes + request.body;
}

HttpExchange::Outcome outcomeOf(HttpReplyReader::Failure failure) {
    switch (failure) {
    case HttpReplyReader::Failure::TooLarge:
        return HttpExchange::Outcome::TooLarge;
    case HttpReplyReader::Failure::Undecodable:
        return HttpExchange::Outcome::Undecodable;
    default:
        return HttpExchange::Outcome::Malformed;
    }
}

} // namespace

HttpExchange::Reply HttpExchange::run(const Request& request, const Bounds& bounds,
                                      const std::function<bool()>& cancelled) {
    Reply reply;
    const QString scheme = request.url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if ((!secure && scheme != QLatin1String("http")) || request.url.host().isEmpty() ||
        !request.url.userInfo().isEmpty()) {
        reply.reason = QStringLiteral("the address is not an http:// or https:// address without user information");
        return reply;
    }
    // A header from outside (the device identifier comes from the settings file) must not add lines of its own.
    for (const auto& [name, value] : request.headers) {
        if (name.contains('\r') || name.contains('\n') || name.contains('\0') || value.contains('\r') ||
            value.contains('\n') || value.contains('\0')) {
            reply.reason =
                QStringLiteral("the header \"%1\" holds a line break").arg(QString::fromLatin1(name.left(40)));
            return reply;
        }
    }
    if (cancelled && cancelled()) {
        reply.outcome = Outcome::Cancelled;
        reply.reason = QStringLiteral("cancelled");
        return reply;
    }
    const int defaultPort = secure ? 443 : 80;
    const QByteArray message = requestBytes(request, defaultPort);

    std::unique_ptr<QTcpSocket> socket;
    QSslSocket* tls = nullptr;
    if (secure) {
        auto* made = new QSslSocket;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        configuration.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        made->setSslConfiguration(configuration);
        tls = made;
        socket.reset(made);
    } else {
        socket = std::make_unique<QTcpSocket>();
    }
    socket->setReadBufferSize(kReadChunk);

    HttpReplyReader reader(bounds.maxHead, bounds.maxBody);
    QEventLoop loop;
    bool done = false;
    QString tlsProblem;
    const auto end = [&](Outcome outcome, const QString& reason) {
        if (done)
            return;
        done = true;
        reply.outcome = outcome;
        reply.reason = reason;
        loop.quit();
    };
    // The answer so far: ended once complete, failed, or once the head tells that it is not a success.
    const auto judge = [&] {
        switch (reader.state()) {
        case HttpReplyReader::State::Failed:
            end(outcomeOf(reader.failure()), reader.reason());
            return;
        case HttpReplyReader::State::Complete:
            reply.status = reader.status();
            reply.body = reader.body();
            end(Outcome::Answered, QString());
            return;
        case HttpReplyReader::State::Body:
            if (reader.status() < 200 || reader.status() > 299) {
                reply.status = reader.status();
                end(Outcome::Answered, QString());
            }
            return;
        case HttpReplyReader::State::Head:
            return;
        }
    };
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    const auto readAvailable = [&] {
        while (!done && socket->bytesAvailable() > 0) {
            const qint64 got = socket->read(buffer.data(), buffer.size());
            if (got <= 0)
                break;
            reader.feed(buffer.constData(), got);
            judge();
        }
    };
    const auto closed = [&] {
        readAvailable();
        if (done)
            return;
        if (!reader.receivedAnything()) {
            end(Outcome::NotReached, QStringLiteral("the connection was closed without an answer"));
            return;
        }
        reader.finish();
        judge();
    };

    QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, readAvailable);
    QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, closed);
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
        } else if (error == QAbstractSocket::SslHandshakeFailedError || !tlsProblem.isEmpty()) {
            end(Outcome::NotReached,
                QStringLiteral("SSL handshake failed: ") + (tlsProblem.isEmpty() ? socket->errorString() : tlsProblem));
        } else {
            end(Outcome::NotReached, socket->errorString());
        }
    });
    if (tls) {
        // Not ignored: the handshake fails on them and nothing is sent.
        QObject::connect(tls, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError>& errors) {
            if (tlsProblem.isEmpty() && !errors.isEmpty())
                tlsProblem = errors.first().errorString();
        });
        QObject::connect(tls, &QSslSocket::encrypted, &loop, [&] { socket->write(message); });
    } else {
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, [&] { socket->write(message); });
    }

    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop,
                     [&] { end(Outcome::TimedOut, QStringLiteral("no answer within the time allowed")); });
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled())
            end(Outcome::Cancelled, QStringLiteral("cancelled"));
    });
    deadline.start(bounds.timeoutMs);
    if (cancelled)
        cancelPoll.start(kCancelPollMs);

    const quint16 port = quint16(request.url.port(defaultPort));
    if (tls)
        tls->connectToHostEncrypted(request.url.host(), port);
    else
        socket->connectToHost(request.url.host(), port);
    if (!done)
        loop.exec();

    // Whatever is still coming is not read: the connection goes now.
    QObject::disconnect(socket.get(), nullptr, &loop, nullptr);
    socket->abort();
    return reply;
}
