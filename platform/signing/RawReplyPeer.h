#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

// A server on 127.0.0.1 that answers a client's connection with bytes as they are, so that nothing but the bytes
// decides what the client reads: it reads the request (its head, then as many bytes as its Content-Length says),
// writes the reply (in pieces of pieceSize bytes when asked), then filler until the client closes its end (at most
// floodCap bytes), then closes. It counts what it wrote. Each wait for the client ends after waitMs. It listens from
// its making on; a peer that could not listen has no port and serves nothing.
class RawReplyPeer {
public:
    static constexpr qint64 floodCap = qint64(2) << 30;

    // Listens, and serves what serve() is given.
    explicit RawReplyPeer(int waitMs = 10000);
    // Listens, and serves reply to the one connection that comes.
    explicit RawReplyPeer(QByteArray reply, QByteArray filler = {}, int pieceSize = 0);
    // Waits for the connection being served to end.
    ~RawReplyPeer();
    RawReplyPeer(const RawReplyPeer&) = delete;
    RawReplyPeer& operator=(const RawReplyPeer&) = delete;

    // Serves the next connection on a thread of its own, once the one before has ended.
    void serve(QByteArray reply, QByteArray filler = {}, int pieceSize = 0);
    // Waits for the connection being served to end.
    void finish();

    // 0 when it could not listen.
    quint16 port() const { return listeningPort; }
    qint64 written() const { return sent.load(); }
    // The request of the connection served last, whole once the reply is being written.
    const QByteArray& request() const { return received; }

    // bytes compressed by zlib in the form windowBits asks for: 31 gzip, 15 zlib, -15 raw deflate; empty when zlib
    // fails.
    static QByteArray compressed(const QByteArray& bytes, int windowBits);

private:
    void serveOne(int server);
    bool send(int server, const char* data, qint64 size);

    const int waitMs;
    QByteArray reply;
    QByteArray filler;
    int pieceSize = 0;
    int listener = -1;
    quint16 listeningPort = 0;
    QByteArray received;
    std::atomic<qint64> sent{0};
    std::thread thread;
};
