#include "RawReplyPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

RawReplyPeer::RawReplyPeer(int waitMs)
    : waitMs(waitMs) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket, 1) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (socket >= 0)
            ::close(socket);
        return;
    }
    listener = socket;
    listeningPort = ntohs(address.sin_port);
}

RawReplyPeer::RawReplyPeer(QByteArray reply, QByteArray filler, int pieceSize)
    : RawReplyPeer() {
    serve(std::move(reply), std::move(filler), pieceSize);
}

RawReplyPeer::~RawReplyPeer() {
    finish();
    if (listener >= 0)
        ::close(listener);
}

void RawReplyPeer::serve(QByteArray reply, QByteArray filler, int pieceSize) {
    finish();
    if (listener < 0)
        return;
    this->reply = std::move(reply);
    this->filler = std::move(filler);
    this->pieceSize = pieceSize;
    received.clear();
    sent = 0;
    thread = std::thread([this] {
        pollfd incoming{listener, POLLIN, 0};
        const int server = ::poll(&incoming, 1, waitMs) == 1 ? ::accept(listener, nullptr, nullptr) : -1;
        if (server >= 0) {
            serveOne(server);
            ::close(server);
        }
    });
}

void RawReplyPeer::finish() {
    if (thread.joinable())
        thread.join();
}

bool RawReplyPeer::send(int server, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::send(server, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
        data += n;
        size -= n;
    }
    return true;
}

void RawReplyPeer::serveOne(int server) {
    char buffer[65536];
    // The request: its head, then as many bytes as its Content-Length says.
    qsizetype headEnd = -1;
    qint64 wanted = -1;
    while (wanted < 0 || received.size() < wanted) {
        pollfd readable{server, POLLIN, 0};
        if (::poll(&readable, 1, waitMs) <= 0)
            break;
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, qsizetype(n));
        if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = received.left(headEnd).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qint64 body = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            wanted = headEnd + 4 + body;
        }
    }
    const qsizetype piece = pieceSize > 0 ? qsizetype(pieceSize) : reply.size();
    bool open = true;
    for (qsizetype at = 0; open && at < reply.size(); at += piece)
        open = send(server, reply.constData() + at, qMin(piece, reply.size() - at));
    while (open && !filler.isEmpty() && sent < floodCap)
        open = send(server, filler.constData(), filler.size());
    ::shutdown(server, SHUT_WR);
    // Until the client has closed its end.
    for (;;) {
        pollfd readable{server, POLLIN, 0};
        if (::poll(&readable, 1, waitMs) <= 0 || ::recv(server, buffer, sizeof buffer, 0) <= 0)
            break;
    }
}

QByteArray RawReplyPeer::compressed(const QByteArray& bytes, int windowBits) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}
