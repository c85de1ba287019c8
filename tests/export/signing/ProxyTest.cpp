// The environment's proxies are used as curl uses them: plain HTTP goes through http_proxy in absolute form,
// HTTPS through https_proxy in a CONNECT tunnel (the TLS still checked end to end), and no_proxy passes them by;
// but a service on this machine's loopback address is always reached directly, whatever they say. The other hosts
// are names under .invalid, which resolve nowhere: only the proxy stand-in knows them, as this machine.
#include "C2paSigner.h"
#include "SigningFixture.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

using RemoteSigning::C2paSigner;

// A forward proxy on 127.0.0.1, one connection at a time: an absolute-form request is sent on to its origin in
// origin form, a CONNECT opens a tunnel; each request line is recorded. A host named by a name is this machine.
class ForwardProxy {
public:
    ForwardProxy() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener, 8);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~ForwardProxy() {
        stopping = true;
        thread.join();
        ::close(listener);
    }
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(port); }
    QList<QByteArray> requestLines() const {
        QMutexLocker lock(&mutex);
        return lines;
    }

private:
    static int connectTo(const QByteArray& hostPort) {
        const qsizetype colon = hostPort.lastIndexOf(':');
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(quint16(hostPort.mid(colon + 1).toUInt()));
        if (colon < 0)
            return -1;
        if (::inet_pton(AF_INET, hostPort.left(colon).constData(), &target.sin_addr) != 1)
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(out, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            ::close(out);
            return -1;
        }
        return out;
    }
    static void relay(int a, int b) {
        char buffer[65536];
        for (;;) {
            pollfd ends[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(ends, 2, 10000) <= 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(ends[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const ssize_t n = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0 || ::send(ends[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                    return;
            }
        }
    }
    void handle(int client) {
        QByteArray head;
        char buffer[65536];
        while (!head.contains("\r\n\r\n")) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 5000) <= 0)
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, qsizetype(n));
        }
        const QByteArray line = head.left(head.indexOf("\r\n"));
        {
            QMutexLocker lock(&mutex);
            lines.append(line);
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3)
            return;
        if (parts[0] == "CONNECT") {
            const int out = connectTo(parts[1]);
            if (out < 0)
                return;
            const QByteArray ok = "HTTP/1.1 200 Connection established\r\n\r\n";
            ::send(client, ok.constData(), size_t(ok.size()), MSG_NOSIGNAL);
            relay(client, out);
            ::close(out);
            return;
        }
        // http://host:port/path -> /path, to host:port.
        const QByteArray target = parts[1];
        if (!target.startsWith("http://"))
            return;
        const qsizetype slash = target.indexOf('/', 7);
        const int out = connectTo(target.mid(7, slash - 7));
        if (out < 0)
            return;
        const QByteArray forwarded = parts[0] + ' ' + target.mid(slash) + ' ' + parts[2] + head.mid(line.size());
        ::send(out, forwarded.constData(), size_t(forwarded.size()), MSG_NOSIGNAL);
        relay(client, out);
        ::close(out);
    }
    void serve() {
        while (!stopping) {
            pollfd incoming{listener, POLLIN, 0};
            if (::poll(&incoming, 1, 50) != 1)
                continue;
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            handle(client);
            ::close(client);
        }
    }

    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    mutable QMutex mutex;
    QList<QByteArray> lines;
    std::thread thread;
};

// Sets the environment's proxy variables for the life of the object, and puts back what was there.
class ProxyEnvironment {
public:
    ProxyEnvironment(const QByteArray& httpProxy, const QByteArray& httpsProxy, const QByteArray& noProxy) {
        for (const char* name : names)
            saved.append(qgetenv(name));
        set("http_proxy", httpProxy);
        set("https_proxy", httpsProxy);
        set("HTTPS_PROXY", {});
        set("no_proxy", noProxy);
        set("NO_PROXY", {});
        set("all_proxy", {});
        set("ALL_PROXY", {});
    }
    ~ProxyEnvironment() {
        for (int i = 0; i < int(std::size(names)); ++i)
            set(names[i], saved[i]);
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static void set(const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    static constexpr const char* names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy",
                                            "NO_PROXY",   "all_proxy",   "ALL_PROXY"};
    QList<QByteArray> saved;
};

const std::vector<unsigned char> tbs(300, 0x5a);

class ProxyTest : public SigningFixture {};

// The address with its host replaced by name (the port kept).
QByteArray withHost(const QString& url, const char* name) {
    QUrl address(url);
    address.setHost(QLatin1String(name));
    return address.toEncoded();
}

// A name of this machine's hosts file that resolves only to 127.0.0.1, as the system's resolver (getent) says,
// other than localhost's own; empty when the file has none.
QByteArray hostsFileLoopbackName() {
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : hosts.readAll().split('\n')) {
        const qsizetype comment = line.indexOf('#');
        const QList<QByteArray> fields = (comment < 0 ? line : line.left(comment)).simplified().split(' ');
        if (fields.size() < 2 || fields[0] != "127.0.0.1")
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (fields[i].toLower().startsWith("localhost"))
                continue;
            QProcess getent;
            getent.start(QStringLiteral("getent"), {QStringLiteral("ahostsv4"), QString::fromLatin1(fields[i])});
            if (!getent.waitForFinished(5000) || getent.exitCode() != 0)
                continue;
            QSet<QByteArray> addresses;
            for (const QByteArray& answer : getent.readAllStandardOutput().split('\n'))
                if (!answer.isEmpty())
                    addresses.insert(answer.left(answer.indexOf(' ')));
            if (addresses == QSet<QByteArray>{"127.0.0.1"})
                return fields[i];
        }
    }
    return {};
}

TEST_F(ProxyTest, ALoopbackServiceIsReachedDirectlyWhateverTheProxiesSay) {
    ForwardProxy proxy;
    startTimeStamps();
    const ProxyEnvironment environment(proxy.address(), proxy.address(), {});
    // localhost in every spelling, the fully qualified one with its final dot too, and the names under it.
    const QList<QByteArray> hosts{"127.0.0.1", "localhost", "localhost.", "LOCALHOST.", "signing.localhost"};
    for (const QByteArray& host : hosts) {
        SCOPED_TRACE(host.constData());
        C2paConfiguration direct = stampedConfiguration();
        direct.serviceBaseUrl = withHost(server->baseUrl(), host.constData());
        direct.timestampAuthorityUrl = withHost(timeStamps->url(), host.constData());
        C2paSigner signer(direct);
        QByteArray error;
        EXPECT_EQ(signer.fetchPublicCert(error), server->chainPem()) << error.constData();
        EXPECT_EQ(signer.signTbsRemotely(tbs).status, 0);
        // Bytes that are no query get a rejection, which the caller checks: here only the way there counts.
        EXPECT_FALSE(signer.requestTimeStamp(direct.timestampAuthorityUrl, {1, 2, 3}).empty());
    }
    // The IPv6 loopback address too, where the stand-ins do not listen: the proxy is not asked either.
    C2paConfiguration ipv6 = configuration();
    ipv6.serviceBaseUrl = "http://[::1]:" + QByteArray::number(QUrl(server->baseUrl()).port());
    QByteArray error;
    EXPECT_TRUE(C2paSigner(ipv6).fetchPublicCert(error).isEmpty());
    EXPECT_EQ(proxy.requestLines(), QList<QByteArray>()) << "the proxy was asked";
    EXPECT_EQ(server->requestCount(), 2 * hosts.size());
    EXPECT_EQ(timeStamps->requestCount(), hosts.size());
}

// A name this machine's hosts file gives its loopback address alone is this machine too: the service (over HTTPS, as
// any name but localhost's must be) and the authority are reached directly, at that address, not through the proxy.
TEST_F(ProxyTest, ANameTheHostsFileGivesTheLoopbackAddressIsReachedDirectly) {
    const QByteArray named = hostsFileLoopbackName();
    if (named.isEmpty())
        GTEST_SKIP() << "/etc/hosts names no host but localhost that resolves to 127.0.0.1 alone";
    StandInSigningServer::Options options{token, key};
    options.tls = true;
    const QByteArray fullyQualified = named + '.';
    options.tlsCertificate.subjectAltName = "DNS:" + named;
    startServer(options);
    startTimeStamps();
    ForwardProxy proxy;
    const ProxyEnvironment environment(proxy.address(), proxy.address(), {});
    for (const QByteArray& host : {named, fullyQualified}) {
        SCOPED_TRACE(host.constData());
        C2paConfiguration direct = stampedConfiguration();
        direct.serviceBaseUrl = withHost(server->baseUrl(), host.constData());
        direct.timestampAuthorityUrl = withHost(timeStamps->url(), host.constData());
        direct.timestampTrustAnchors = server->authorityPem() + timeStamps->rootPem();
        C2paSigner signer(direct);
        QByteArray error;
        EXPECT_EQ(signer.fetchPublicCert(error), server->chainPem()) << error.constData();
        EXPECT_EQ(signer.signTbsRemotely(tbs).status, 0);
        EXPECT_FALSE(signer.requestTimeStamp(direct.timestampAuthorityUrl, {1, 2, 3}).empty());
    }
    EXPECT_EQ(proxy.requestLines(), QList<QByteArray>()) << "the proxy was asked";
    EXPECT_EQ(server->requestCount(), 4);
    EXPECT_EQ(timeStamps->requestCount(), 2);
}

TEST_F(ProxyTest, PlainHttpToAnotherHostGoesThroughTheProxyAndNoProxyPassesItBy) {
    ForwardProxy proxy;
    startTimeStamps();
    const QByteArray authority = withHost(timeStamps->url(), "tsa.invalid");
    {
        const ProxyEnvironment environment(proxy.address(), {}, {});
        C2paSigner signer(stampedConfiguration());
        EXPECT_FALSE(signer.requestTimeStamp(authority, {1, 2, 3}).empty());
    }
    EXPECT_EQ(proxy.requestLines(), QList<QByteArray>({"POST " + authority + " HTTP/1.1"}));
    EXPECT_EQ(timeStamps->requestCount(), 1);

    // An address no_proxy names goes straight to its host, which is nowhere.
    {
        const ProxyEnvironment environment(proxy.address(), {}, "tsa.invalid");
        C2paSigner signer(stampedConfiguration());
        try {
            signer.requestTimeStamp(authority, {1, 2, 3});
            ADD_FAILURE() << "the authority was reached";
        } catch (const std::exception& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "The time-stamp authority could not be reached: the host's name could not be resolved");
        }
    }
    EXPECT_EQ(proxy.requestLines().size(), 1);
    EXPECT_EQ(timeStamps->requestCount(), 1);
}

TEST_F(ProxyTest, HttpsGoesThroughATunnelAndIsStillVerifiedEndToEnd) {
    StandInSigningServer::Options options{token, key};
    options.tls = true;
    options.tlsCertificate.subjectAltName = "DNS:signing.invalid";
    startServer(options);
    ForwardProxy proxy;
    const ProxyEnvironment environment({}, proxy.address(), {});
    C2paConfiguration named = configuration();
    named.serviceBaseUrl = withHost(server->baseUrl(), "signing.invalid");
    const QByteArray hostPort = named.serviceBaseUrl.mid(8);
    {
        // Through the tunnel, the service's certificate is checked as without it: untrusted, nothing is sent.
        C2paSigner signer(named);
        QByteArray error;
        EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
        EXPECT_TRUE(error.startsWith("Failed to fetch public cert: SSL handshake failed: ")) << error.constData();
        EXPECT_EQ(server->requestCount(), 0);
    }
    C2paConfiguration trusting = named;
    trusting.timestampTrustAnchors = server->authorityPem();
    C2paSigner signer(trusting);
    QByteArray error;
    EXPECT_EQ(signer.fetchPublicCert(error), server->chainPem()) << error.constData();
    EXPECT_EQ(signer.signTbsRemotely(tbs).status, 0);
    EXPECT_EQ(proxy.requestLines(), QList<QByteArray>(3, "CONNECT " + hostPort + " HTTP/1.1"));
    EXPECT_EQ(server->requestCount(), 2);

    // The same service by its loopback address is reached without the tunnel (its certificate names the host).
    C2paConfiguration loopback = configuration();
    loopback.timestampTrustAnchors = server->authorityPem();
    EXPECT_TRUE(C2paSigner(loopback).fetchPublicCert(error).isEmpty());
    EXPECT_TRUE(error.startsWith("Failed to fetch public cert: SSL handshake failed: ")) << error.constData();
    EXPECT_EQ(proxy.requestLines().size(), 3);
}

// A proxy the environment names that is not there fails the exchange, saying it could not connect.
TEST_F(ProxyTest, AProxyThatIsNotThereFailsTheExchange) {
    int closedPort = 0;
    {
        ForwardProxy gone;
        closedPort = int(gone.address().mid(17).toInt());
    }
    const ProxyEnvironment environment({}, "http://127.0.0.1:" + QByteArray::number(closedPort), {});
    C2paConfiguration named = configuration();
    named.serviceBaseUrl = withHost(server->baseUrl(), "signing.invalid").replace("http://", "https://");
    C2paSigner signer(named);
    QByteArray error;
    EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
    EXPECT_EQ(error, "Failed to fetch public cert: Connection refused");
    EXPECT_EQ(server->requestCount(), 0);
}

} // namespace
