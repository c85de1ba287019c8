// The exchange's reading of replies, byte for byte as a server sends them: each reply is written by a peer that
// listens on the loopback address for the one connection of the exchange, so nothing but the bytes decides.
#include "HttpExchange.h"
#include "RawReplyPeer.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

using Outcome = HttpExchange::Outcome;

// bytes compressed by zlib in the form windowBits asks for: 31 gzip, 15 zlib, -15 raw deflate.
QByteArray compressed(const QByteArray& bytes, int windowBits) {
    const QByteArray out = RawReplyPeer::compressed(bytes, windowBits);
    EXPECT_FALSE(out.isEmpty()) << "zlib failed";
    return out;
}

QByteArray withLength(const QByteArray& head, const QByteArray& body) {
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray chunked(const QByteArray& body, qsizetype piece) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

HttpExchange::Reply exchangeWith(RawReplyPeer& peer, const HttpExchange::Bounds& bounds,
                                 const QByteArray& method = "GET") {
    EXPECT_NE(peer.port(), 0) << "the peer could not listen";
    HttpExchange::Request request;
    request.method = method;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/reply?query=SECRET-in-the-query").arg(peer.port()));
    if (method == "POST")
        request.body = "the query";
    return HttpExchange::run(request, bounds);
}

HttpExchange::Bounds smallBounds(qint64 maxHead = 1024, qint64 maxBody = 4096) {
    HttpExchange::Bounds bounds;
    bounds.timeoutMs = 10000;
    bounds.maxHead = maxHead;
    bounds.maxBody = maxBody;
    return bounds;
}

TEST(HttpExchange, ReadsEveryFramingAndEncodingWhetherTheBytesComeWholeOrOneByOne) {
    const QByteArray text = QByteArray("{\"signature_base64\":\"AAAA\"} ").repeated(20);
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* what;
        QByteArray reply;
        int status;
        QByteArray body;
        // libcurl retries a deflate body without its zlib wrapper from the bytes of the read in which the wrapper
        // failed: a raw stream whose first two bytes come apart cannot be inflated, and is refused as such.
        bool wholeOnly = false;
    };
    const QByteArray gzip = compressed(text, 31);
    const Case cases[] = {
        {"by length", withLength(ok, text), 200, text},
        {"by length, more bytes after it", withLength(ok, text) + "garbage", 200, text},
        {"by length, the same length twice", ok + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 200, "abc"},
        {"chunked, with extensions and a trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\n" + text.left(5) + "\r\n" +
             QByteArray::number(text.size() - 5, 16) + "\r\n" + text.mid(5) + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
         200, text},
        {"chunked, more bytes after it", ok + "Transfer-Encoding: chunked\r\n\r\n" + chunked(text, 100) + "garbage",
         200, text},
        {"to the connection's end", ok + "\r\n" + text, 200, text},
        {"after an interim 100", "HTTP/1.1 100 Continue\r\n\r\n" + withLength(ok, text), 200, text},
        {"lines ended by bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 3\n\nabc", 200, "abc"},
        {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"gzip", withLength(ok + "Content-Encoding: gzip\r\n", gzip), 200, text},
        {"gzip, chunked",
         ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(gzip.size(), 16) +
             "\r\n" + gzip + "\r\n0\r\n\r\n",
         200, text},
        {"gzip to the connection's end", ok + "Content-Encoding: gzip\r\n\r\n" + gzip, 200, text},
        {"deflate with its zlib wrapper", withLength(ok + "Content-Encoding: deflate\r\n", compressed(text, 15)), 200,
         text},
        {"raw deflate", withLength(ok + "Content-Encoding: deflate\r\n", compressed(text, -15)), 200, text, true},
        {"an error status: its body is not read", withLength("HTTP/1.1 401 Unauthorized\r\n", "no"), 401, ""},
        {"a redirect: its body is not read", withLength("HTTP/1.1 307 Temporary Redirect\r\nLocation: /x\r\n", "no"),
         307, ""},
    };
    for (const Case& c : cases) {
        for (const int piece : {0, 1}) {
            if (piece && c.wholeOnly)
                continue;
            SCOPED_TRACE(std::string(c.what) + (piece ? ", byte by byte" : ", whole"));
            RawReplyPeer peer(c.reply, {}, piece);
            const HttpExchange::Reply reply = exchangeWith(peer, smallBounds());
            EXPECT_EQ(reply.outcome, Outcome::Answered) << reply.reason.toStdString();
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body, c.body);
            // What was asked for: HTTP/1.1, no more than gzip and deflate accepted.
            EXPECT_TRUE(peer.request().startsWith("GET /reply?query=SECRET-in-the-query HTTP/1.1\r\n"))
                << peer.request().left(80).constData();
            EXPECT_TRUE(peer.request().contains("\r\nAccept-Encoding: gzip, deflate\r\n"));
        }
    }
}

// A valid chunked reply of a million bytes is taken whole when 64 KiB follow it on the connection: what comes after
// the last chunk is not part of the body.
TEST(HttpExchange, AFullChunkedReplyIsTakenWhateverFollowsIt) {
    QByteArray body(1000000, 'b');
    for (qsizetype i = 0; i < body.size(); i += 997)
        body[i] = char('a' + i % 26);
    RawReplyPeer peer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body, 65536) +
                      QByteArray(64 * 1024, 'z'));
    const HttpExchange::Reply reply = exchangeWith(peer, smallBounds(64 * 1024, 1 << 20));
    EXPECT_EQ(reply.outcome, Outcome::Answered) << reply.reason.toStdString();
    EXPECT_EQ(reply.body, body);
}

TEST(HttpExchange, RefusesWhatPassesItsBoundsOrIsNoHttpAndSaysWhy) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray big(5000, 'b');
    QByteArray damaged = compressed(QByteArray(3000, 'z'), 31);
    damaged[12] = char(damaged[12] ^ 0x55);
    struct Case {
        const char* what;
        QByteArray reply;
        Outcome outcome;
        QString reason; // its start
    };
    const Case cases[] = {
        {"headers past the bound", ok + QByteArray("X-Padding: ").append(QByteArray(2000, 'p')) + "\r\n",
         Outcome::TooLarge, "its status line and headers run past 1 KiB"},
        // curl holds a line of the head whole before our bound sees it, and refuses one past its own size.
        {"a header line past curl's own bound", ok + "X-Padding: " + QByteArray(200 * 1024, 'p') + "\r\n\r\n",
         Outcome::TooLarge, "a line of its head runs past the 100 KiB curl takes of one (curl: Out of memory)"},
        {"a length past the bound", ok + "Content-Length: 4097\r\n\r\n", Outcome::TooLarge,
         "it announces more than the 4 KiB a reply may have"},
        {"a body to the end past the bound", ok + "\r\n" + big, Outcome::TooLarge, "its body passes 4 KiB"},
        {"a chunk past the bound", ok + "Transfer-Encoding: chunked\r\n\r\n2000\r\n" + QByteArray(8192, 'c'),
         Outcome::TooLarge, "its body passes 4 KiB"},
        {"chunks past the bound",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray("800\r\n" + QByteArray(2048, 'c') + "\r\n").repeated(3),
         Outcome::TooLarge, "its body passes 4 KiB"},
        {"a bomb", ok + "Content-Encoding: gzip\r\n\r\n" + compressed(QByteArray(1 << 20, '\0'), 31), Outcome::TooLarge,
         "once inflated, its body passes 4 KiB"},
        {"a bomb by length", withLength(ok + "Content-Encoding: gzip\r\n", compressed(QByteArray(1 << 20, '\0'), 31)),
         Outcome::TooLarge, "once inflated, its body passes 4 KiB"},
        {"damaged gzip", withLength(ok + "Content-Encoding: gzip\r\n", damaged), Outcome::Undecodable,
         "its compressed data cannot be inflated ("},
        {"an unknown compression", withLength(ok + "Content-Encoding: x-unknown\r\n", "x"), Outcome::Undecodable,
         "its compressed data cannot be inflated ("},
        {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Outcome::Malformed, ""},
        {"a chunk size with a sign", ok + "Transfer-Encoding: chunked\r\n\r\n+5\r\nhello\r\n0\r\n\r\n",
         Outcome::Malformed, ""},
        {"a chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         Outcome::Malformed, ""},
        {"lengths that disagree in one line", ok + "Content-Length: 3, 4\r\n\r\nabc", Outcome::Malformed,
         "its Content-Length (\"3, 4\") is not a length"},
        {"lengths that disagree in two lines", ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         Outcome::Malformed, "its Content-Length lines differ (\"3\" and \"4\")"},
        {"a negative length", ok + "Content-Length: -1\r\n\r\n", Outcome::Malformed,
         "it is not a valid HTTP/1 reply (Invalid Content-Length"},
        {"a NUL byte in a header", withLength(ok + QByteArray("X-Name: a\0b\r\n", 13), "abc"), Outcome::Malformed,
         "it is not a valid HTTP/1 reply (Nul byte in header)"},
        {"a header line without a name", withLength(ok + ": value\r\n", "abc"), Outcome::Malformed,
         "a header line is not \"name: value\""},
        {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", Outcome::Malformed, "it is not a valid HTTP/1 reply ("},
        {"cut inside the body", withLength(ok, "abcdef").chopped(2), Outcome::Malformed,
         "the connection was closed before its body was complete"},
        {"cut inside the headers", ok, Outcome::Malformed, "the connection was closed inside its headers"},
        {"cut inside the headers, after a line", ok + "Content-Type: text/plain\r\n", Outcome::Malformed,
         "the connection was closed inside its headers"},
        {"nothing at all", "", Outcome::NotReached, "the connection was closed without an answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawReplyPeer peer(c.reply);
        const HttpExchange::Reply reply = exchangeWith(peer, smallBounds());
        EXPECT_EQ(reply.outcome, c.outcome) << reply.reason.toStdString();
        EXPECT_TRUE(reply.reason.startsWith(c.reason)) << reply.reason.toStdString();
        EXPECT_FALSE(reply.reason.isEmpty());
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_FALSE(reply.reason.contains(QLatin1String("SECRET")));
    }
    // "0x5" reads as a last chunk of size 0 with an extension: the five bytes after it are never the body.
    RawReplyPeer hex(ok + "Transfer-Encoding: chunked\r\n\r\n0x5\r\nhello\r\n0\r\n\r\n");
    const HttpExchange::Reply reply = exchangeWith(hex, smallBounds());
    EXPECT_NE(reply.body, "hello");
}

// A compressed body framed by the connection's end is bounded by what comes, not only by what it inflates to: an
// endless gzip member of empty blocks, and a short deflate stream followed by endless bytes, are broken off once
// their bytes pass the bound, and the peer gets to write little more than that.
TEST(HttpExchange, CompressedFloodsFramedByTheConnectionsEndAreBrokenOffAtTheBound) {
    const QByteArray gzipHead = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    const QByteArray emptyBlock("\x00\x00\x00\xff\xff", 5);
    const QByteArray head = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* what;
        QByteArray reply;
        QByteArray filler;
    };
    const Case cases[] = {
        {"an endless gzip member of empty blocks", head + "Content-Encoding: gzip\r\n\r\n" + gzipHead,
         emptyBlock.repeated(13107)},
        {"a short deflate stream, then endless bytes",
         head + "Content-Encoding: deflate\r\n\r\n" + compressed("hello", 15), QByteArray(65536, 'x')},
        {"a short gzip member, then endless bytes", head + "Content-Encoding: gzip\r\n\r\n" + compressed("hello", 31),
         QByteArray(65536, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawReplyPeer peer(c.reply, c.filler);
        const HttpExchange::Reply reply = exchangeWith(peer, smallBounds(64 * 1024, 1 << 20));
        EXPECT_NE(reply.outcome, Outcome::Answered);
        EXPECT_TRUE(reply.body.isEmpty());
        EXPECT_FALSE(reply.reason.isEmpty());
        // What the kernel's buffers hold aside, the peer wrote about the bound's worth.
        EXPECT_LT(peer.written(), qint64(16) << 20) << reply.reason.toStdString();
    }
}

} // namespace
