#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// What a stand-in service does with one request: answer it, take it and never answer (a stall), close the
// connection without an answer, or answer without end (a hostile service: a body or a header block that goes on as
// long as the client takes it).
struct StandInAnswer {
    enum class Kind { Reply, Stall, Drop, Endless };
    // What an endless answer repeats: chunks of a chunked body after its status line and headers, or header lines
    // after the status line (the blank line that would end them never comes).
    enum class Endless { ChunkedBody, HeaderLines };

    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers, such as Location
    QByteArray body;
    Endless endless = Endless::ChunkedBody;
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
    // What the stand-ins' gzip bombs inflate to.
    static constexpr qint64 bombSize = qint64(256) << 20;
    // A 200 whose gzip-compressed body (a thousandth of its size) inflates to inflatedSize zero bytes.
    static StandInAnswer gzipBomb(qint64 inflatedSize = bombSize);
};
