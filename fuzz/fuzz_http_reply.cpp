// Bytes as a service's reply, through the exchange over libcurl: a peer on 127.0.0.1 takes the exchange's one
// connection, reads the request, writes the bytes and closes. Whatever they are, the exchange ends within its
// deadline, keeps the body within its bound, says why whenever it does not answer, and never shows the address's
// query.
#include "FuzzSupport.h"
#include "HttpExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

int sListener = -1;
quint16 sPort = 0;

// Serves one connection: the request's head (and the little body it carries), then the reply, then the end.
void serveOnce(const QByteArray& reply) {
    pollfd incoming{sListener, POLLIN, 0};
    if (::poll(&incoming, 1, 2000) != 1)
        return;
    const int peer = ::accept(sListener, nullptr, nullptr);
    if (peer < 0)
        return;
    QByteArray request;
    char buffer[4096];
    while (!request.contains("the query")) {
        pollfd readable{peer, POLLIN, 0};
        if (::poll(&readable, 1, 2000) != 1)
            break;
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, qsizetype(n));
    }
    for (qsizetype at = 0; at < reply.size();) {
        const ssize_t n = ::send(peer, reply.constData() + at, size_t(reply.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += n;
    }
    ::shutdown(peer, SHUT_WR);
    for (;;) {
        pollfd readable{peer, POLLIN, 0};
        if (::poll(&readable, 1, 2000) != 1 || ::recv(peer, buffer, sizeof buffer, 0) <= 0)
            break;
    }
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::prepare(FuzzSupport::App::Core);
    // No proxy of the environment may take the loopback connection.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    sListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(sListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(sListener, 4) != 0 ||
        ::getsockname(sListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    sPort = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray reply = FuzzSupport::bytes(data, size);
    std::thread peer(serveOnce, reply);
    HttpExchange::Request request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/tsa?account=SECRET-query").arg(sPort));
    request.headers = {{"Content-Type", "application/timestamp-query"}};
    request.body = "the query";
    // Small bounds, so that inputs of the fuzzer's sizes reach them.
    HttpExchange::Bounds bounds;
    bounds.timeoutMs = 3000;
    bounds.maxHead = 4096;
    bounds.maxBody = 16384;
    const HttpExchange::Reply answer = HttpExchange::run(request, bounds);
    peer.join();
    if (answer.body.size() > bounds.maxBody)
        std::abort();
    if (answer.outcome == HttpExchange::Outcome::Answered) {
        if (answer.status < 100 || answer.status > 999 || !answer.reason.isEmpty())
            std::abort();
        if ((answer.status < 200 || answer.status > 299) && !answer.body.isEmpty())
            std::abort();
    } else if (answer.reason.isEmpty() || !answer.body.isEmpty()) {
        std::abort();
    }
    if (answer.reason.contains(QLatin1String("SECRET")))
        std::abort();
    return 0;
}
