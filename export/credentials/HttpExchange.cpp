#include "HttpExchange.h"

#include "LoopbackHosts.h"

#include <QHostAddress>

#include <curl/curl.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// How long a wait lasts at most before the cancel function and the deadline are asked again.
constexpr int kCancelPollMs = 50;

QString kib(qint64 bytes) {
    return QString::number((bytes + 1023) / 1024);
}

// A short, printable form of a value from the other side, for a reason.
QString shown(const QByteArray& value) {
    QString text;
    for (const char c : value.left(40))
        text.append(c >= 0x20 && c < 0x7f ? QLatin1Char(c) : QLatin1Char('?'));
    return text;
}

bool isTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Whether a header line begins with a field name and its colon.
bool isNamedLine(const char* line, size_t size) {
    size_t at = 0;
    while (at < size && isTokenChar(line[at]))
        ++at;
    return at > 0 && at < size && line[at] == ':';
}

bool startsWithName(const char* line, size_t size, const char* name) {
    const size_t length = std::strlen(name);
    return size > length && line[length] == ':' && qstrnicmp(line, name, length) == 0;
}

// What the callbacks see of one exchange, and what they decided.
struct Transfer {
    CURL* easy = nullptr;
    HttpExchange::Bounds bounds;
    const std::function<bool()>* cancelled = nullptr;
    std::chrono::steady_clock::time_point deadline;

    qint64 headBytes = 0;
    bool finalHeadDone = false;
    bool statusLineNext = true;
    bool compressed = false;
    QByteArray contentLength; // of the head being read, as its first Content-Length line gives it
    QByteArray body;

    // Set by a callback that broke the transfer off, or by the wait.
    bool stopped = false;
    HttpExchange::Outcome outcome = HttpExchange::Outcome::Answered;
    int earlyStatus = 0; // an answer that is not a success, ended once its head was in
    QString reason;

    bool stop(HttpExchange::Outcome why, const QString& text) {
        if (!stopped) {
            stopped = true;
            outcome = why;
            reason = text;
        }
        return false;
    }
    bool isCancelled() const { return cancelled && *cancelled && (*cancelled)(); }
    // Whether the bytes of the body as they came (before inflating) passed the bound; ends the transfer if so.
    bool wireWithinBound() {
        curl_off_t wire = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &wire);
        if (wire > bounds.maxBody)
            return stop(HttpExchange::Outcome::TooLarge,
                        QStringLiteral("its body passes %1 KiB").arg(kib(bounds.maxBody)));
        return true;
    }
    // A head has ended (the empty line): an interim one is passed over, a final one is judged.
    bool headEnded() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        contentLength.clear();
        statusLineNext = true;
        if (status < 200) {
            compressed = false;
            return true;
        }
        finalHeadDone = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (status >= 200 && status <= 299 && announced > bounds.maxBody)
            return stop(HttpExchange::Outcome::TooLarge,
                        QStringLiteral("it announces %1 bytes, more than the %2 KiB a reply may have")
                            .arg(announced)
                            .arg(kib(bounds.maxBody)));
        if (status < 200 || status > 299) {
            earlyStatus = int(status);
            return stop(HttpExchange::Outcome::Answered, QString());
        }
        return true;
    }
    // One header line: counted against the head's bound and held to what curl does not check itself.
    bool headerLine(const char* line, size_t size) {
        headBytes += qint64(size);
        if (headBytes > bounds.maxHead)
            return stop(HttpExchange::Outcome::TooLarge,
                        QStringLiteral("its status line and headers run past %1 KiB").arg(kib(bounds.maxHead)));
        if (finalHeadDone)
            return true; // a trailer of a chunked body
        if (std::memchr(line, '\0', size))
            return stop(HttpExchange::Outcome::Malformed, QStringLiteral("a header line holds a NUL byte"));
        if (size <= 2 && (line[0] == '\r' || line[0] == '\n'))
            return headEnded();
        if (statusLineNext) {
            statusLineNext = false;
            return true;
        }
        if (!isNamedLine(line, size))
            return stop(HttpExchange::Outcome::Malformed, QStringLiteral("a header line is not \"name: value\""));
        if (startsWithName(line, size, "content-length")) {
            const QByteArray value = QByteArray(line + 15, qsizetype(size) - 15).trimmed();
            const bool digits = !value.isEmpty() &&
                                std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return stop(HttpExchange::Outcome::Malformed,
                            QStringLiteral("its Content-Length (\"%1\") is not a length").arg(shown(value)));
            // RFC 9112, 6.3: differing lengths leave the framing unknown, and so the reply.
            if (!contentLength.isEmpty() && contentLength != value)
                return stop(HttpExchange::Outcome::Malformed,
                            QStringLiteral("its Content-Length lines differ (\"%1\" and \"%2\")")
                                .arg(shown(contentLength), shown(value)));
            contentLength = value;
        } else if (startsWithName(line, size, "content-encoding")) {
            const QByteArray value = QByteArray(line + 17, qsizetype(size) - 17).trimmed().toLower();
            compressed = compressed || (!value.isEmpty() && value != "identity");
        }
        return true;
    }
    bool bodyBytes(const char* data, size_t size) {
        if (!wireWithinBound())
            return false;
        if (body.size() + qint64(size) > bounds.maxBody)
            return stop(HttpExchange::Outcome::TooLarge,
                        compressed ? QStringLiteral("once inflated, its body passes %1 KiB").arg(kib(bounds.maxBody))
                                   : QStringLiteral("its body passes %1 KiB").arg(kib(bounds.maxBody)));
        body.append(data, qsizetype(size));
        return true;
    }
    bool progress() {
        if (isCancelled())
            return stop(HttpExchange::Outcome::Cancelled, QStringLiteral("cancelled"));
        if (std::chrono::steady_clock::now() >= deadline)
            return stop(HttpExchange::Outcome::TimedOut, QStringLiteral("no answer within the time allowed"));
        return wireWithinBound();
    }
};

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    return transfer->headerLine(data, size * count) ? size * count : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    return transfer->bodyBytes(data, size * count) ? size * count : CURL_WRITEFUNC_ERROR;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(context)->progress() ? 0 : 1;
}

// The roots a request adds, put beside the system's in the TLS context curl made.
CURLcode addRoots(CURL*, void* sslContext, void* pem) {
    const auto* roots = static_cast<const QByteArray*>(pem);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    BIO* bio = BIO_new_mem_buf(roots->constData(), int(roots->size()));
    if (!store || !bio) {
        BIO_free(bio);
        return CURLE_OUT_OF_MEMORY;
    }
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate); // a root the system holds too is already there
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error();
    return CURLE_OK;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl's own words on a failure, without anything of the address but its host.
QString curlText(const char* errorBuffer, CURLcode code, const HttpExchange::Request& request) {
    QString text = QString::fromUtf8(errorBuffer).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    const QString address = request.url.toString();
    if (!address.isEmpty())
        text.replace(address, QStringLiteral("the address"));
    const QString query = request.url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        text.replace(query, QStringLiteral("..."));
    return text;
}

// What a failure of curl's means for the exchange.
void judgeFailure(Transfer& transfer, CURLcode code, long osErrno, const char* errorBuffer,
                  const HttpExchange::Request& request) {
    const QString said = curlText(errorBuffer, code, request);
    using Outcome = HttpExchange::Outcome;
    const bool answered = transfer.headBytes > 0;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        transfer.stop(Outcome::TimedOut, QStringLiteral("no answer within the time allowed"));
        return;
    case CURLE_COULDNT_CONNECT:
        transfer.stop(Outcome::NotReached, osErrno ? QString::fromLocal8Bit(std::strerror(int(osErrno))) : said);
        return;
    case CURLE_COULDNT_RESOLVE_HOST:
        transfer.stop(Outcome::NotReached, QStringLiteral("the host's name could not be resolved"));
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        transfer.stop(Outcome::NotReached, QStringLiteral("the proxy's name could not be resolved"));
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        transfer.stop(Outcome::NotReached, QStringLiteral("SSL handshake failed: ") + said);
        return;
    case CURLE_GOT_NOTHING:
        transfer.stop(Outcome::NotReached, QStringLiteral("the connection was closed without an answer"));
        return;
    case CURLE_SEND_ERROR:
        transfer.stop(answered ? Outcome::Malformed : Outcome::NotReached,
                      QStringLiteral("the request could not be sent: ") + said);
        return;
    case CURLE_RECV_ERROR:
        transfer.stop(answered ? Outcome::Malformed : Outcome::NotReached,
                      answered ? QStringLiteral("the connection broke off inside the answer: ") + said : said);
        return;
    case CURLE_PARTIAL_FILE:
        transfer.stop(Outcome::Malformed, QStringLiteral("the connection was closed before its body was complete"));
        return;
    case CURLE_FILESIZE_EXCEEDED:
        transfer.stop(
            Outcome::TooLarge,
            QStringLiteral("it announces more than the %1 KiB a reply may have").arg(kib(transfer.bounds.maxBody)));
        return;
    case CURLE_WRITE_ERROR:
        // Not a callback of ours, which stops the transfer itself: curl's decoder refused what came.
        transfer.stop(
            Outcome::Undecodable,
            QStringLiteral("its compressed data cannot be inflated (bytes follow its end, or it is damaged)"));
        return;
    case CURLE_BAD_CONTENT_ENCODING:
        transfer.stop(Outcome::Undecodable,
                      QStringLiteral("its compressed data cannot be inflated (") + said + QLatin1Char(')'));
        return;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        transfer.stop(Outcome::Malformed, QStringLiteral("it is not a valid HTTP/1 reply (") + said + QLatin1Char(')'));
        return;
    case CURLE_OUT_OF_MEMORY:
        // Inside the head, this is curl refusing a line longer than it holds (100 KiB), before our bound on the
        // head could see it: its words are kept after what they mean here.
        if (!transfer.finalHeadDone)
            transfer.stop(Outcome::TooLarge,
                          QStringLiteral("a line of its head runs past the %1 KiB curl takes of one (curl: %2)")
                              .arg(kib(CURL_MAX_HTTP_HEADER), said));
        else
            transfer.stop(Outcome::NotReached, said);
        return;
    default:
        transfer.stop(answered ? Outcome::Malformed : Outcome::NotReached,
                      answered ? QStringLiteral("it is not a valid HTTP/1 reply (") + said + QLatin1Char(')') : said);
        return;
    }
}

} // namespace

bool HttpExchange::isLoopback(const QUrl& url) {
    if (LoopbackHosts::isLocalhostName(url.host()))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QList<QHostAddress> HttpExchange::loopbackAddresses(const QUrl& url) {
    const QString host = url.host();
    if (const QHostAddress address(host); !address.isNull())
        return address.isLoopback() ? QList<QHostAddress>{address} : QList<QHostAddress>{};
    if (LoopbackHosts::isLocalhostName(host))
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    return LoopbackHosts::hostsFileLoopback(host);
}

HttpExchange::Reply HttpExchange::run(const Request& request, const Bounds& bounds,
                                      const std::function<bool()>& cancelled) {
    Reply reply;
    const QString scheme = request.url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if ((!secure && scheme != QLatin1String("http")) || request.url.host().isEmpty() ||
        !request.url.userInfo().isEmpty()) {
        reply.reason = QStringLiteral("the address is not an http:// or https:// address without user information");
        return reply;
    }
    // A header from outside (the device identifier comes from the settings file) must not add lines of its own.
    for (const auto& [name, value] : request.headers) {
        if (name.contains('\r') || name.contains('\n') || name.contains('\0') || value.contains('\r') ||
            value.contains('\n') || value.contains('\0')) {
            reply.reason =
                QStringLiteral("the header \"%1\" holds a line break").arg(QString::fromLatin1(name.left(40)));
            return reply;
        }
    }
    if (cancelled && cancelled()) {
        reply.outcome = Outcome::Cancelled;
        reply.reason = QStringLiteral("cancelled");
        return reply;
    }

    initialiseOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        reply.reason = QStringLiteral("out of memory");
        return reply;
    }
    Transfer transfer;
    transfer.easy = easy.get();
    transfer.bounds = bounds;
    transfer.cancelled = &cancelled;
    transfer.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounds.timeoutMs);

    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto addHeader = [&headers](const QByteArray& line) {
        if (curl_slist* grown = curl_slist_append(headers.get(), line.constData())) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers)
        addHeader(value.isEmpty() ? name + ';' : name + ": " + value);
    // The body goes at once: no interim answer is waited for.
    addHeader("Expect:");

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toEncoded();
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(std::max(1, bounds.timeoutMs)));
    curl_easy_setopt(e, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    // A proxy is never asked for this machine: it would see a plain request to a local service (its MAC and the
    // device identifier) in the clear, and it could not reach the service on our loopback address anyway. A name is
    // taken to this machine at the loopback addresses it was judged by, and nowhere else.
    std::unique_ptr<curl_slist, ListDeleter> pinned;
    if (const QList<QHostAddress> loopback = loopbackAddresses(request.url); !loopback.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        if (QHostAddress(request.url.host()).isNull()) {
            QByteArrayList addresses;
            for (const QHostAddress& address : loopback)
                addresses.append(address.protocol() == QAbstractSocket::IPv6Protocol
                                     ? '[' + address.toString().toLatin1() + ']'
                                     : address.toString().toLatin1());
            const QByteArray entry = QUrl::toAce(request.url.host()) + ':' +
                                     QByteArray::number(request.url.port(secure ? 443 : 80)) + ':' +
                                     addresses.join(',');
            pinned.reset(curl_slist_append(nullptr, entry.constData()));
            curl_easy_setopt(e, CURLOPT_RESOLVE, pinned.get());
        }
    }
    if (!request.extraRootsPem.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, addRoots);
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &request.extraRootsPem);
    }
    // Compressed answers are inflated by curl, within the body's bound, counted in the write callback.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // A proxy's own answer to CONNECT is not the service's head.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Backstop of the announced length; a running transfer is bounded by the callbacks (curl 7.88 does not stop
    // one at this size).
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bounds.maxBody));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.constData());
        if (!request.body.isEmpty() || request.method == "POST") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());
        }
    }

    curl_multi_add_handle(multi.get(), e);
    int running = 1;
    while (!transfer.stopped) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0)
            break;
        if (transfer.stopped)
            break;
        if (transfer.isCancelled()) {
            transfer.stop(Outcome::Cancelled, QStringLiteral("cancelled"));
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            transfer.stop(Outcome::TimedOut, QStringLiteral("no answer within the time allowed"));
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, int(std::min<qint64>(kCancelPollMs, left.count())), nullptr);
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == e)
            result = message->data.result;
    long osErrno = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osErrno);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi.get(), e);
    // Whatever is still coming is not read: the connection goes with the handle.
    easy.reset();

    if (!transfer.stopped && result != CURLE_OK)
        judgeFailure(transfer, result, osErrno, errorBuffer, request);
    // curl takes a head the connection's end cut short for a whole one.
    if (!transfer.stopped && !transfer.finalHeadDone)
        transfer.stop(Outcome::Malformed, QStringLiteral("the connection was closed inside its headers"));
    reply.outcome = transfer.outcome;
    reply.reason = transfer.reason;
    if (reply.outcome == Outcome::Answered) {
        reply.status = transfer.earlyStatus ? transfer.earlyStatus : int(status);
        if (!transfer.earlyStatus)
            reply.body = transfer.body;
        reply.reason.clear();
    }
    return reply;
}
