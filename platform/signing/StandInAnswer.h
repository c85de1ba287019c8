#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// What a stand-in service does with one request: answer it, take it and never answer (a stall), or close the
// connection without an answer.
struct StandInAnswer {
    enum class Kind { Reply, Stall, Drop };
    Kind kind = Kind::Reply;
    int status = 200;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers; // further headers, such as Location
    QByteArray body;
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
};
