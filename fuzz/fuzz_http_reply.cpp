// Bytes as a service's reply, through the exchange over libcurl: a peer on 127.0.0.1 takes the exchange's one
// connection, reads the request, writes the bytes and closes. Whatever they are, the exchange ends within its
// deadline, keeps the body within its bound, says why whenever it does not answer, and never shows the address's
// query.
#include "FuzzSupport.h"
#include "HttpExchange.h"
#include "RawReplyPeer.h"

#include <cstdlib>
#include <memory>

namespace {

// One listener for the whole run, which serves each input on a connection of its own: a listener for each input
// would leave its port waiting on the closed connection, and a long run would use up the ports.
std::unique_ptr<RawReplyPeer> sPeer;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::prepare(FuzzSupport::App::Core);
    // No proxy of the environment may take the loopback connection.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    sPeer = std::make_unique<RawReplyPeer>(2000);
    if (sPeer->port() == 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray reply = FuzzSupport::bytes(data, size);
    sPeer->serve(reply);
    HttpExchange::Request request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/tsa?account=SECRET-query").arg(sPeer->port()));
    request.headers = {{"Content-Type", "application/timestamp-query"}};
    request.body = "the query";
    // Small bounds, so that inputs of the fuzzer's sizes reach them.
    HttpExchange::Bounds bounds;
    bounds.timeoutMs = 3000;
    bounds.maxHead = 4096;
    bounds.maxBody = 16384;
    const HttpExchange::Reply answer = HttpExchange::run(request, bounds);
    sPeer->finish();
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
