#include "HttpReplyReader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using State = HttpReplyReader::State;
using Failure = HttpReplyReader::Failure;

// bytes compressed by zlib in the form windowBits asks for: 31 gzip, 15 zlib, -15 raw deflate.
QByteArray compressed(const QByteArray& bytes, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(int(deflateBound(&stream, uLong(bytes.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray withLength(const QByteArray& head, const QByteArray& body) {
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Fed {
    State state;
    Failure failure;
    QString reason;
    int status;
    QByteArray body;
};

// The reply fed whole, or a byte at a time; then the connection's end when asked.
Fed feed(const QByteArray& reply, bool byteByByte, bool closeAfter, qint64 maxHead = 1024, qint64 maxBody = 4096) {
    HttpReplyReader reader(maxHead, maxBody);
    if (byteByByte) {
        for (const char c : reply)
            reader.feed(&c, 1);
    } else {
        reader.feed(reply);
    }
    if (closeAfter)
        reader.finish();
    return {reader.state(), reader.failure(), reader.reason(), reader.status(), reader.body()};
}

TEST(HttpReplyReader, ReadsEveryFramingAndEncodingWhetherTheBytesComeWholeOrOneByOne) {
    const QByteArray text = QByteArray("{\"signature_base64\":\"AAAA\"} ").repeated(20);
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* what;
        QByteArray reply;
        bool close;
        int status;
        QByteArray body;
    };
    const QByteArray gzip = compressed(text, 31);
    const Case cases[] = {
        {"by length", withLength(ok, text), false, 200, text},
        {"by length, more bytes after it", withLength(ok, text) + "garbage", false, 200, text},
        {"chunked, with extensions and a trailer",
         ok + "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\n" + text.left(5) + "\r\n" +
             QByteArray::number(text.size() - 5, 16) + "\r\n" + text.mid(5) + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
         false, 200, text},
        {"to the connection's end", ok + "\r\n" + text, true, 200, text},
        {"after an interim 100", "HTTP/1.1 100 Continue\r\n\r\n" + withLength(ok, text), false, 200, text},
        {"lines ended by bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 3\n\nabc", false, 200, "abc"},
        {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, ""},
        {"gzip", withLength(ok + "Content-Encoding: gzip\r\n", gzip), false, 200, text},
        {"gzip in two members", withLength(ok + "Content-Encoding: x-gzip\r\n", gzip + compressed("tail", 31)), false,
         200, text + "tail"},
        {"gzip, chunked",
         ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(gzip.size(), 16) +
             "\r\n" + gzip + "\r\n0\r\n\r\n",
         false, 200, text},
        {"deflate with its zlib wrapper", withLength(ok + "Content-Encoding: deflate\r\n", compressed(text, 15)), false,
         200, text},
        {"raw deflate", withLength(ok + "Content-Encoding: deflate\r\n", compressed(text, -15)), false, 200, text},
        {"an error status", withLength("HTTP/1.1 401 Unauthorized\r\n", "no"), false, 401, "no"},
    };
    for (const Case& c : cases) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", byte by byte" : ", whole"));
            const Fed fed = feed(c.reply, byteByByte, c.close);
            EXPECT_EQ(fed.state, State::Complete) << fed.reason.toStdString();
            EXPECT_EQ(fed.status, c.status);
            EXPECT_EQ(fed.body, c.body);
        }
    }
}

TEST(HttpReplyReader, RefusesWhatPassesItsBoundsOrIsNoHttpAndSaysWhy) {
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray big(5000, 'b');
    QByteArray damaged = compressed(QByteArray(3000, 'z'), 31);
    damaged[12] = char(damaged[12] ^ 0x55);
    struct Case {
        const char* what;
        QByteArray reply;
        bool close;
        Failure failure;
        QString reason; // its start
    };
    const Case cases[] = {
        {"headers past the bound", ok + QByteArray("X-Padding: ").append(QByteArray(2000, 'p')) + "\r\n", false,
         Failure::TooLarge, "its status line and headers run past 1 KiB"},
        {"a length past the bound", ok + "Content-Length: 4097\r\n\r\n", false, Failure::TooLarge,
         "it announces 4097 bytes, more than the 4 KiB a reply may have"},
        {"a body to the end past the bound", ok + "\r\n" + big, false, Failure::TooLarge, "its body passes 4 KiB"},
        {"a chunk past the bound", ok + "Transfer-Encoding: chunked\r\n\r\n2000\r\n", false, Failure::TooLarge,
         "its body passes 4 KiB"},
        {"chunks past the bound",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray("800\r\n" + QByteArray(2048, 'c') + "\r\n").repeated(3),
         false, Failure::TooLarge, "its body passes 4 KiB"},
        {"empty chunk extensions without end",
         ok + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray("1;e\r\nx\r\n").repeated(2000), false,
         Failure::TooLarge, "its body passes 4 KiB"},
        {"a bomb", ok + "Content-Encoding: gzip\r\n\r\n" + compressed(QByteArray(1 << 20, '\0'), 31), false,
         Failure::TooLarge, "once inflated, its body passes 4 KiB"},
        {"damaged gzip", withLength(ok + "Content-Encoding: gzip\r\n", damaged), false, Failure::Undecodable,
         "its compressed data is damaged ("},
        {"gzip that stops short", withLength(ok + "Content-Encoding: gzip\r\n", compressed("abcdef", 31).left(12)),
         false, Failure::Undecodable, "its compressed data ends before the compressed stream does"},
        {"an unknown compression", withLength(ok + "Content-Encoding: br\r\n", "x"), false, Failure::Undecodable,
         "it is compressed as \"br\", which cannot be read here"},
        {"an unknown transfer coding", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", false, Failure::Malformed,
         "its transfer coding (\"gzip, chunked\") cannot be read here"},
        {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, Failure::Malformed,
         "a chunk size (\"zz\") is not a number"},
        {"a chunk longer than its size", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false,
         Failure::Malformed, "a chunk is longer than its size says"},
        {"lengths that disagree", ok + "Content-Length: 3, 4\r\n\r\nabc", false, Failure::Malformed,
         "its Content-Length (\"3, 4\") is not a length"},
        {"a negative length", ok + "Content-Length: -1\r\n\r\n", false, Failure::Malformed,
         "its Content-Length (\"-1\") is not a length"},
        {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, Failure::Malformed,
         "its first line is not an HTTP/1 status line (\"SSH-2.0-OpenSSH_9.2\")"},
        {"a header line without a name", ok + ": value\r\n\r\n", false, Failure::Malformed,
         "a header line is not \"name: value\""},
        {"a protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, Failure::Malformed,
         "it switches to another protocol"},
        {"cut inside the body", withLength(ok, "abcdef").chopped(2), true, Failure::Malformed,
         "the connection was closed before its body was complete"},
        {"cut inside the headers", ok, true, Failure::Malformed, "the connection was closed inside its headers"},
        {"nothing at all", "", true, Failure::Malformed, "the connection was closed without an answer"},
    };
    for (const Case& c : cases) {
        for (const bool byteByByte : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? ", byte by byte" : ", whole"));
            const Fed fed = feed(c.reply, byteByByte, c.close);
            EXPECT_EQ(fed.state, State::Failed);
            EXPECT_EQ(fed.failure, c.failure);
            EXPECT_TRUE(fed.reason.startsWith(c.reason)) << fed.reason.toStdString();
            EXPECT_TRUE(fed.body.isEmpty());
        }
    }
}

} // namespace
