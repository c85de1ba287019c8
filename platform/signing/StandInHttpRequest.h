#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.1 request as the stand-in signing service received it, and the parts of a multipart/form-data body.
struct StandInHttpRequest {
    struct Part {
        QList<QPair<QByteArray, QByteArray>> headers; // names as sent
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
    };
    enum class ParseState { Incomplete, Complete, Malformed };

    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // in the order sent, names as sent
    QByteArray body;

    // The value of the first header of that name (compared without regard to case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body's parts when it is multipart/form-data with a boundary; otherwise no parts.
    QList<Part> formParts() const;

    // Takes one whole request off the front of buffer. Requests larger than maxSize are malformed.
    static ParseState take(QByteArray& buffer, StandInHttpRequest& request, qsizetype maxSize);
};
