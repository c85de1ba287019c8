#include "HttpReplyReader.h"

#include <zlib.h>

#include <cstring>

namespace {

// A chunk-size line, with its extensions, or a trailer line is never longer than this.
constexpr qsizetype kMaxLine = 4096;

QString kib(qint64 bytes) {
    return QString::number((bytes + 1023) / 1024);
}

// Where the head ends: the index just past its empty line (CRLF CRLF, or lines ended by bare LFs); -1 before it.
qsizetype headEnd(const QByteArray& bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n')
            continue;
        qsizetype j = i + 1;
        if (j < bytes.size() && bytes[j] == '\r')
            ++j;
        if (j < bytes.size() && bytes[j] == '\n')
            return j + 1;
    }
    return -1;
}

bool isTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A short, printable form of a value from the other side, for a reason.
QString shown(const QByteArray& value) {
    QString text;
    for (const char c : value.left(40))
        text.append(c >= 0x20 && c < 0x7f ? QLatin1Char(c) : QLatin1Char('?'));
    return text;
}

} // namespace

// zlib's inflation of a gzip or deflate body. A deflate body may come with the zlib wrapper, as the protocol says,
// or raw, as some servers send it: its first two bytes tell.
struct HttpReplyReader::Inflater {
    explicit Inflater(bool gzip)
        : gzip(gzip) {}
    ~Inflater() {
        if (ready)
            inflateEnd(&stream);
    }
    bool start(int windowBits) {
        ready = inflateInit2(&stream, windowBits) == Z_OK;
        return ready;
    }

    bool gzip;
    bool ready = false;
    bool ended = false;
    QByteArray prefix; // the first byte of a deflate body, until the second tells which form it has
    z_stream stream{};
};

HttpReplyReader::HttpReplyReader(qint64 maxHead, qint64 maxBody)
    : maxHead(maxHead)
    , maxBody(maxBody) {}

HttpReplyReader::~HttpReplyReader() = default;

HttpReplyReader::State HttpReplyReader::fail(Failure failure, const QString& reason) {
    current = State::Failed;
    failed = failure;
    why = reason;
    pending.clear();
    content.clear();
    inflater.reset();
    return current;
}

QByteArray HttpReplyReader::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

HttpReplyReader::State HttpReplyReader::feed(const char* data, qint64 size) {
    if (size <= 0 || current == State::Complete || current == State::Failed)
        return current;
    received += size;
    if (current == State::Body) {
        takeBody(data, size);
        return current;
    }
    pending.append(data, qsizetype(size));
    takeHead();
    return current;
}

void HttpReplyReader::takeHead() {
    while (current == State::Head) {
        // Empty lines before a status line are passed over, as a client should.
        qsizetype blank = 0;
        while (blank < pending.size() && (pending[blank] == '\r' || pending[blank] == '\n'))
            ++blank;
        headBytes += blank;
        pending.remove(0, blank);
        const qsizetype end = headEnd(pending);
        if (end < 0) {
            if (headBytes + pending.size() > maxHead)
                fail(Failure::TooLarge,
                     QStringLiteral("its status line and headers run past %1 KiB").arg(kib(maxHead)));
            return;
        }
        headBytes += end;
        if (headBytes > maxHead) {
            fail(Failure::TooLarge, QStringLiteral("its status line and headers run past %1 KiB").arg(kib(maxHead)));
            return;
        }
        const QByteArray head = pending.left(end);
        const QByteArray rest = pending.mid(end);
        pending.clear();
        if (!parseHead(head))
            return;
        if (statusCode >= 100 && statusCode <= 199) {
            if (statusCode == 101) {
                fail(Failure::Malformed, QStringLiteral("it switches to another protocol"));
                return;
            }
            // An interim reply: the final one follows.
            headers.clear();
            pending = rest;
            continue;
        }
        if (!startBody() || current != State::Body)
            return;
        if (!rest.isEmpty())
            takeBody(rest.constData(), rest.size());
        return;
    }
}

bool HttpReplyReader::parseHead(const QByteArray& head) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray statusLine = lines.value(0);
    // HTTP/1.x SP three digits, then a space and the reason phrase, or nothing.
    const bool form = statusLine.size() >= 12 && statusLine.startsWith("HTTP/1.") && statusLine[7] >= '0' &&
                      statusLine[7] <= '9' && statusLine[8] == ' ' &&
                      (statusLine.size() == 12 || statusLine[12] == ' ');
    bool number = form;
    int code = 0;
    for (int i = 9; number && i < 12; ++i) {
        number = statusLine[i] >= '0' && statusLine[i] <= '9';
        code = code * 10 + (statusLine[i] - '0');
    }
    if (!number || code < 100) {
        fail(Failure::Malformed,
             QStringLiteral("its first line is not an HTTP/1 status line (\"%1\")").arg(shown(statusLine)));
        return false;
    }
    statusCode = code;
    headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        bool token = colon > 0;
        for (qsizetype k = 0; token && k < colon; ++k)
            token = isTokenChar(line[k]);
        if (!token) {
            fail(Failure::Malformed, QStringLiteral("a header line is not \"name: value\" (\"%1\")").arg(shown(line)));
            return false;
        }
        headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return true;
}

bool HttpReplyReader::startBody() {
    const QByteArray encoding = header("Content-Encoding").trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip") {
        inflater = std::make_unique<Inflater>(true);
        if (!inflater->start(15 + 16)) {
            fail(Failure::Undecodable, QStringLiteral("there is no memory to inflate it"));
            return false;
        }
    } else if (encoding == "deflate") {
        inflater = std::make_unique<Inflater>(false);
    } else if (!encoding.isEmpty() && encoding != "identity") {
        fail(Failure::Undecodable,
             QStringLiteral("it is compressed as \"%1\", which cannot be read here").arg(shown(encoding)));
        return false;
    }

    current = State::Body;
    if (statusCode == 204 || statusCode == 304) {
        endBody();
        return true;
    }
    if (const QByteArray transfer = header("Transfer-Encoding"); !transfer.isEmpty()) {
        QList<QByteArray> codings;
        for (const QByteArray& coding : transfer.split(','))
            if (const QByteArray name = coding.trimmed().toLower(); !name.isEmpty() && name != "identity")
                codings.append(name);
        if (codings != QList<QByteArray>{"chunked"}) {
            fail(Failure::Malformed,
                 QStringLiteral("its transfer coding (\"%1\") cannot be read here").arg(shown(transfer)));
            return false;
        }
        framing = Framing::Chunked;
        chunkStep = ChunkStep::Size;
        return true;
    }
    const QByteArray lengths = header("Content-Length");
    if (lengths.isEmpty()) {
        framing = Framing::UntilClose;
        return true;
    }
    // Repeated values must agree; anything but digits is refused.
    qint64 length = -1;
    for (const QByteArray& value : lengths.split(',')) {
        const QByteArray digits = value.trimmed();
        bool ok = !digits.isEmpty() && digits.size() <= 18;
        for (const char c : digits)
            ok = ok && c >= '0' && c <= '9';
        const qint64 parsed = ok ? digits.toLongLong(&ok) : -1;
        if (!ok || (length >= 0 && parsed != length)) {
            fail(Failure::Malformed, QStringLiteral("its Content-Length (\"%1\") is not a length").arg(shown(lengths)));
            return false;
        }
        length = parsed;
    }
    if (length > maxBody) {
        fail(Failure::TooLarge, QStringLiteral("it announces %1 bytes, more than the %2 KiB a reply may have")
                                    .arg(length)
                                    .arg(kib(maxBody)));
        return false;
    }
    framing = Framing::Length;
    remaining = length;
    if (length == 0)
        endBody();
    return true;
}

void HttpReplyReader::takeBody(const char* data, qint64 size) {
    switch (framing) {
    case Framing::Length: {
        const qint64 taken = qMin(size, remaining);
        remaining -= taken;
        deliver(data, taken);
        if (current == State::Body && remaining == 0)
            endBody();
        return;
    }
    case Framing::UntilClose:
        deliver(data, size);
        return;
    case Framing::Chunked:
        takeChunked(data, size);
        return;
    case Framing::None:
        return;
    }
}

void HttpReplyReader::takeChunked(const char* data, qint64 size) {
    // The framing itself is bounded too: a flood of empty chunks or trailer lines carries no body.
    bodyWireBytes += size;
    if (bodyWireBytes > maxBody + maxHead) {
        fail(Failure::TooLarge, QStringLiteral("its body passes %1 KiB").arg(kib(maxBody)));
        return;
    }
    qint64 at = 0;
    while (at < size && current == State::Body) {
        if (chunkStep == ChunkStep::Data) {
            const qint64 taken = qMin(size - at, remaining);
            deliver(data + at, taken);
            at += taken;
            remaining -= taken;
            if (remaining == 0)
                chunkStep = ChunkStep::DataEnd;
            continue;
        }
        // A line: a chunk's size, the end of a chunk's data, or a trailer.
        const void* newline = std::memchr(data + at, '\n', size_t(size - at));
        const qint64 taken = newline ? static_cast<const char*>(newline) - (data + at) + 1 : size - at;
        if (pending.size() + taken > kMaxLine) {
            fail(Failure::Malformed, QStringLiteral("a line of its chunked body runs past %1 bytes").arg(kMaxLine));
            return;
        }
        pending.append(data + at, qsizetype(taken));
        at += taken;
        if (!newline)
            return;
        QByteArray line = pending;
        pending.clear();
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        switch (chunkStep) {
        case ChunkStep::Size: {
            const qsizetype extensions = line.indexOf(';');
            const QByteArray hex = (extensions < 0 ? line : line.left(extensions)).trimmed();
            bool ok = !hex.isEmpty() && hex.size() <= 15;
            const qint64 chunk = ok ? hex.toLongLong(&ok, 16) : 0;
            if (!ok || chunk < 0) {
                fail(Failure::Malformed, QStringLiteral("a chunk size (\"%1\") is not a number").arg(shown(line)));
                return;
            }
            if (chunk > maxBody) {
                fail(Failure::TooLarge, QStringLiteral("its body passes %1 KiB").arg(kib(maxBody)));
                return;
            }
            remaining = chunk;
            chunkStep = chunk == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            break;
        }
        case ChunkStep::DataEnd:
            if (!line.isEmpty()) {
                fail(Failure::Malformed, QStringLiteral("a chunk is longer than its size says"));
                return;
            }
            chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer:
            if (line.isEmpty()) {
                endBody();
                return;
            }
            break;
        case ChunkStep::Data:
            break;
        }
    }
}

void HttpReplyReader::deliver(const char* data, qint64 size) {
    if (size <= 0)
        return;
    if (!inflater) {
        if (content.size() + size > maxBody) {
            fail(Failure::TooLarge, QStringLiteral("its body passes %1 KiB").arg(kib(maxBody)));
            return;
        }
        content.append(data, qsizetype(size));
        return;
    }
    Inflater& z = *inflater;
    if (z.ready) {
        inflateBytes(data, size);
        return;
    }
    // A deflate body: a zlib header is a method of 8 in the low bits and a check that makes it a multiple of 31.
    const qint64 taken = qMin<qint64>(size, 2 - z.prefix.size());
    z.prefix.append(data, qsizetype(taken));
    if (z.prefix.size() < 2)
        return;
    const unsigned char b0 = uchar(z.prefix[0]);
    const unsigned char b1 = uchar(z.prefix[1]);
    const bool wrapped = (b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0;
    if (!z.start(wrapped ? 15 : -15)) {
        fail(Failure::Undecodable, QStringLiteral("there is no memory to inflate it"));
        return;
    }
    const QByteArray first = z.prefix;
    z.prefix.clear();
    inflateBytes(first.constData(), first.size());
    if (current == State::Body && size > taken)
        inflateBytes(data + taken, size - taken);
}

void HttpReplyReader::inflateBytes(const char* data, qint64 size) {
    Inflater& z = *inflater;
    if (z.ended) {
        // A gzip body may hold several members, one after the other; after a deflate stream nothing belongs to it.
        if (!z.gzip || inflateReset(&z.stream) != Z_OK)
            return;
        z.ended = false;
    }
    z.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.stream.avail_in = uInt(size);
    char out[16384];
    do {
        z.stream.next_out = reinterpret_cast<Bytef*>(out);
        z.stream.avail_out = sizeof out;
        const int result = inflate(&z.stream, Z_NO_FLUSH);
        const qint64 produced = qint64(sizeof out - z.stream.avail_out);
        if (content.size() + produced > maxBody) {
            fail(Failure::TooLarge, QStringLiteral("once inflated, its body passes %1 KiB").arg(kib(maxBody)));
            return;
        }
        content.append(out, qsizetype(produced));
        if (result == Z_STREAM_END) {
            z.ended = true;
            if (z.gzip && z.stream.avail_in > 0 && inflateReset(&z.stream) == Z_OK) {
                z.ended = false;
                continue;
            }
            return;
        }
        if (result == Z_BUF_ERROR)
            return; // nothing more to do with what came so far
        if (result != Z_OK) {
            fail(Failure::Undecodable, QStringLiteral("its compressed data is damaged (%1)")
                                           .arg(QString::fromLatin1(z.stream.msg ? z.stream.msg : "zlib error")));
            return;
        }
    } while (z.stream.avail_in > 0 || z.stream.avail_out == 0);
}

void HttpReplyReader::endBody() {
    if (inflater) {
        if (!inflater->ready && !inflater->prefix.isEmpty()) {
            fail(Failure::Undecodable, QStringLiteral("its compressed data ends before it begins"));
            return;
        }
        if (inflater->ready && !inflater->ended) {
            fail(Failure::Undecodable, QStringLiteral("its compressed data ends before the compressed stream does"));
            return;
        }
    }
    inflater.reset();
    pending.clear();
    current = State::Complete;
}

HttpReplyReader::State HttpReplyReader::finish() {
    switch (current) {
    case State::Complete:
    case State::Failed:
        return current;
    case State::Head:
        return fail(Failure::Malformed, received == 0 ? QStringLiteral("the connection was closed without an answer")
                                                      : QStringLiteral("the connection was closed inside its headers"));
    case State::Body:
        if (framing == Framing::UntilClose) {
            endBody();
            return current;
        }
        return fail(Failure::Malformed, QStringLiteral("the connection was closed before its body was complete"));
    }
    return current;
}
