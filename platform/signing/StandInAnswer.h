#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// What a stand-in service does with one request: answer it, take it and never answer (a stall), close the
// connection without an answer, or answer without end (a hostile service: a body or a header block that goes on as
// long as the client takes it).
struct StandInAnswer {
    // Raw: the bytes of `body` as they are, status line and headers included, then the connection's end.
    enum class Kind { Reply, Stall, Drop, Endless, Raw };
    // What an endless answer repeats: chunks of a chunked body after its status line and headers, header lines
    // after the status line (the blank line that would end them never comes), or, after the raw bytes of `body`,
    // the raw bytes of `filler`.
    enum class Endless { ChunkedBody, HeaderLines, RawFiller };

    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers, such as Location
    QByteArray body;
    Endless endless = Endless::ChunkedBody;
    QByteArray filler; // of Endless::RawFiller
    // Stop listening once this answer is written (the next request meets a closed port).
    bool stopListening = false;

    static StandInAnswer reply(int status, const QByteArray& body, const QByteArray& contentType = "application/json") {
        StandInAnswer answer;
        answer.status = status;
        answer.body = body;
        answer.contentType = contentType;
        return answer;
    }
    static StandInAnswer of(Kind kind) {
        StandInAnswer answer;
        answer.kind = kind;
        return answer;
    }
    // A 307 to location, which a client that follows redirects would send its request to.
    static StandInAnswer redirect(const QByteArray& location) {
        StandInAnswer answer = reply(307, {}, "text/plain");
        answer.headers.append({"Location", location});
        return answer;
    }
    // A chunked body of the status that never ends.
    static StandInAnswer endlessBody(int status) {
        StandInAnswer answer = of(Kind::Endless);
        answer.status = status;
        answer.endless = Endless::ChunkedBody;
        return answer;
    }
    // A 200 whose header lines never end.
    static StandInAnswer endlessHeaders() {
        StandInAnswer answer = of(Kind::Endless);
        answer.endless = Endless::HeaderLines;
        return answer;
    }
    // The bytes as they are, then the connection's end: a reply no well-behaved server would send.
    static StandInAnswer raw(const QByteArray& bytes) {
        StandInAnswer answer = of(Kind::Raw);
        answer.body = bytes;
        return answer;
    }
    // The bytes as they are, then filler without end.
    static StandInAnswer rawThenEndless(const QByteArray& bytes, const QByteArray& filler) {
        StandInAnswer answer = of(Kind::Endless);
        answer.endless = Endless::RawFiller;
        answer.body = bytes;
        answer.filler = filler;
        return answer;
    }
    // A 200 framed by the connection's end whose gzip body never ends and never inflates to anything: one empty
    // stored block after another.
    static StandInAnswer endlessEmptyGzip();
    // A 200 framed by the connection's end whose deflate body holds a small complete stream, then bytes without end.
    static StandInAnswer deflateThenEndless();
    // What the stand-ins' gzip bombs inflate to.
    static constexpr qint64 bombSize = qint64(256) << 20;
    // A 200 whose gzip-compressed body (a thousandth of its size) inflates to inflatedSize zero bytes.
    static StandInAnswer gzipBomb(qint64 inflatedSize = bombSize);
};
