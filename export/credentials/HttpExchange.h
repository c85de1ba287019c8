#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

// One HTTP/1.1 request to a service outside and its reply, through libcurl's multi interface, on the calling thread,
// which it blocks until the reply is in, the deadline has passed or `cancelled` says so (asked at least every
// 50 ms). The reply is bounded while it comes in, whatever its status: the head and the body (as sent, and again
// once inflated) have their caps, checked in libcurl's callbacks as the bytes arrive, and an answer that is not a
// success (a redirect, an error status) ends the exchange as soon as its head is in, its body unread. Redirects are
// never followed; only http and https are spoken. HTTPS is verified against the system's store and the roots the
// request adds, the host's name included, with TLS 1.2 at least: a certificate that fails ends the exchange before
// anything is sent. The environment's proxies (http_proxy, https_proxy, no_proxy) are used as curl uses them, but
// never for this machine's loopback interface, which is always reached directly: a loopback address, localhost's
// names, and a name the hosts file gives loopback addresses alone, which is then reached at those addresses only.
// Nothing is logged; no text it gives holds the address.
class HttpExchange {
public:
    struct Request {
        QByteArray method = "GET";
        QUrl url; // http:// or https://, without user information
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body; // sent with its length when not empty, or when the method is POST
        // Root certificates (PEM) trusted for HTTPS besides the system's store.
        QByteArray extraRootsPem;
    };
    struct Bounds {
        int timeoutMs = 30000;
        qint64 maxHead = 64 * 1024;
        qint64 maxBody = 1 << 20;
    };
    enum class Outcome {
        Answered,    // status() holds the status; body the whole body of a 2xx answer
        NotReached,  // no answer: the connection, the proxy, the TLS handshake or the sending failed, or it closed
        TimedOut,    // the deadline passed first
        Cancelled,   // `cancelled` said so
        TooLarge,    // the head or the body passed its bound: the exchange was broken off there
        Malformed,   // the answer is not HTTP/1.x, or broke off inside
        Undecodable, // the body is compressed in a form that cannot be read, or its compressed data is damaged
    };
    struct Reply {
        Outcome outcome = Outcome::NotReached;
        int status = 0;
        QByteArray body;
        QString reason; // for every outcome but Answered: what happened, in English, without the address
    };

    static Reply run(const Request& request, const Bounds& bounds, const std::function<bool()>& cancelled = {});
    // Whether the address names this machine's loopback interface by itself: localhost's names (localhost,
    // localhost. and the names under them) or a loopback IP address.
    static bool isLoopback(const QUrl& url);
    // The loopback addresses the address's host stands for: its own, localhost's two, or those the hosts file gives
    // it when all of them are loopback addresses; empty for a host elsewhere.
    static QList<QHostAddress> loopbackAddresses(const QUrl& url);
};
