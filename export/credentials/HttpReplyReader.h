#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// Reads one HTTP/1.1 reply as its bytes come off the connection, within bounds that hold whatever the other side
// sends: the status line and header lines together at most maxHead bytes, the body (as sent, and again once
// inflated when it comes gzip or deflate compressed) at most maxBody bytes. The body is framed by its length, by
// chunks or by the end of the connection. Interim 1xx replies are passed over. Nothing here touches the network.
class HttpReplyReader {
public:
    enum class State {
        Head,     // the status line and headers are still coming
        Body,     // the head is in; the body is coming
        Complete, // the whole reply is in
        Failed,   // the reply broke a bound or the protocol; failure() and reason() tell
    };
    enum class Failure {
        None,
        TooLarge,    // the head or the body passed its bound
        Malformed,   // not an HTTP/1.x reply, a damaged framing, or a reply cut short
        Undecodable, // a compression this reader does not know, or compressed data that cannot be inflated
    };

    HttpReplyReader(qint64 maxHead, qint64 maxBody);
    ~HttpReplyReader();
    HttpReplyReader(const HttpReplyReader&) = delete;
    HttpReplyReader& operator=(const HttpReplyReader&) = delete;

    // Takes the next bytes of the connection; returns the state after them. Bytes after the reply's end, or after a
    // failure, are ignored.
    State feed(const char* data, qint64 size);
    State feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    // The connection has ended: a body that runs to the connection's end is complete, anything else unfinished fails.
    State finish();

    State state() const { return current; }
    Failure failure() const { return failed; }
    // What is wrong, in English, for a message; empty unless the state is Failed.
    const QString& reason() const { return why; }
    // Whether any byte came at all.
    bool receivedAnything() const { return received > 0; }

    // From the end of the head on: the final status and the value of a header (the first of its name, any case).
    int status() const { return statusCode; }
    QByteArray header(const QByteArray& name) const;
    // The body as far as it came, inflated when it was compressed.
    const QByteArray& body() const { return content; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    State fail(Failure failure, const QString& reason);
    void takeHead();
    bool parseHead(const QByteArray& head);
    bool startBody();
    void takeBody(const char* data, qint64 size);
    void takeChunked(const char* data, qint64 size);
    // Bytes of the body as sent (after the chunk framing is taken off): inflated or kept as they are.
    void deliver(const char* data, qint64 size);
    void inflateBytes(const char* data, qint64 size);
    void endBody();

    const qint64 maxHead;
    const qint64 maxBody;
    State current = State::Head;
    Failure failed = Failure::None;
    QString why;
    qint64 received = 0;

    QByteArray pending; // head bytes not yet parsed, or the start of a chunk-size or trailer line
    qint64 headBytes = 0;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    Framing framing = Framing::None;
    qint64 remaining = 0; // of the length, or of the current chunk
    ChunkStep chunkStep = ChunkStep::Size;
    qint64 bodyWireBytes = 0;
    QByteArray content;

    struct Inflater;
    std::unique_ptr<Inflater> inflater;
};
