#include "C2paSigner.h"
#include "IndependentReaders.h"
#include "SigningFixture.h"
#include "StandInAuthority.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

using RemoteSigning::C2paSigner;
using SignReply = StandInSigningServer::SignReply;
using ChainReply = StandInSigningServer::ChainReply;

std::vector<unsigned char> bytes(const QByteArray& text) {
    return std::vector<unsigned char>(text.cbegin(), text.cend());
}

// Raises the flag from another thread after a while, as the export queue raises it on the GUI thread while the
// signer waits on a pool thread; tells when it did.
class LateCancel {
public:
    LateCancel(QSharedPointer<QAtomicInt> flag, int afterMs)
        : thread([this, flag, afterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            raisedAt = std::chrono::steady_clock::now();
            flag->storeRelease(1);
        }) {}
    ~LateCancel() { thread.join(); }
    LateCancel(const LateCancel&) = delete;
    LateCancel& operator=(const LateCancel&) = delete;
    // Milliseconds from the raising of the flag to now.
    qint64 sinceRaised() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - raisedAt)
            .count();
    }

private:
    std::chrono::steady_clock::time_point raisedAt;
    std::thread thread;
};

const QByteArray tbs = QByteArray("claim bytes to be signed \x00\x01\xfe\xff", 30).repeated(40);

class C2paSignerTest : public SigningFixture {
protected:
    // A signer that has fetched the chain, as the content-credential layer's callback finds it.
    RemoteSignResult signOnce(const C2paConfiguration& config, QSharedPointer<QAtomicInt> flag = {}) {
        C2paSigner signer(config, std::move(flag));
        QByteArray error;
        EXPECT_FALSE(signer.fetchPublicCert(error).isEmpty()) << error.constData();
        return signer.signTbsRemotely(bytes(tbs));
    }
};

TEST_F(C2paSignerTest, FetchesTheChainWithAPlainGetAndSignsWithTheLeafKey) {
    C2paSigner signer(configuration());
    QByteArray error;
    EXPECT_EQ(signer.fetchPublicCert(error), server->chainPem());
    EXPECT_TRUE(error.isEmpty());
    const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
    EXPECT_EQ(result.status, 0) << result.errorMessage.constData();
    EXPECT_TRUE(result.errorMessage.isEmpty());
    EXPECT_EQ(result.signature.size(), 256u);

    const QList<StandInRecord> records = server->requests();
    ASSERT_EQ(records.size(), 2);
    const StandInHttpRequest& get = records[0].request;
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, "/api/public-cert-chain");
    EXPECT_FALSE(get.hasHeader("Authorization"));
    EXPECT_FALSE(get.hasHeader("X-Device-ID"));

    const StandInHttpRequest& post = records[1].request;
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/api/sign/");
    // The stand-in recomputed the MAC with OpenSSL over POST:/api/sign/:<token>:<seconds> and accepted it.
    EXPECT_TRUE(records[1].authProblem.isEmpty()) << records[1].authProblem.toStdString();
    static const QRegularExpression form(QStringLiteral("^HMAC [0-9a-f]{64}:([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(post.header("Authorization")));
    ASSERT_TRUE(match.hasMatch()) << post.header("Authorization").size();
    EXPECT_LE(qAbs(match.captured(1).toLongLong() - QDateTime::currentSecsSinceEpoch()), 5);
    EXPECT_EQ(post.header("X-Device-ID"), QByteArray(deviceId));
    EXPECT_TRUE(post.header("Content-Type").startsWith("multipart/form-data; boundary="));

    const QList<StandInHttpRequest::Part> parts = post.formParts();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].header("Content-Disposition"), "form-data; name=\"file\"; filename=\"tbs.bin\"");
    EXPECT_TRUE(parts[0].header("Content-Type").isEmpty());
    EXPECT_EQ(parts[0].body, tbs);

    const QStringList info = log.messages(QtInfoMsg);
    EXPECT_TRUE(info.contains(QStringLiteral("[C2PA] Generating HMAC Auth Header...")));
    EXPECT_TRUE(info.contains(QStringLiteral("    - SDK: TBS SHA256: ") +
                              QString::fromLatin1(QCryptographicHash::hash(tbs, QCryptographicHash::Sha256).toHex())));
}

TEST_F(C2paSignerTest, AWrongKeyOrTokenIsRefusedByTheStandIn) {
    C2paConfiguration wrongKey = configuration();
    wrongKey.hmacKey = "another-key-of-forty-bytes-0123456789abc";
    C2paConfiguration wrongToken = configuration();
    wrongToken.authToken1 = "someone-else";
    for (const C2paConfiguration& config : {wrongKey, wrongToken}) {
        const RemoteSignResult result = signOnce(config);
        EXPECT_EQ(result.status, 3);
        EXPECT_EQ(result.errorMessage, "The signing service refused the credentials. (Error: 401)");
        EXPECT_EQ(server->requests().last().authProblem, QStringLiteral("the HMAC does not match"));
    }
}

TEST_F(C2paSignerTest, EveryReplyOfTheServiceGivesItsStatusAndText) {
    struct Case {
        SignReply reply;
        int httpStatus;
        int status;
        QByteArray message; // whole text, or the start of it when startsWith is set
        bool startsWith = false;
    };
    const QByteArray preparing = "An error occurred while preparing the signature request. (Error: ";
    const QByteArray unavailable = "The signing service is temporarily unavailable. Please try again later. (Error: ";
    const QList<Case> cases = {
        {SignReply::HttpStatus, 429, 1,
         "The signing service is currently busy. Please try again in a few moments. (Error: Rate Limit Exceeded)"},
        {SignReply::HttpStatus, 400, 3, preparing + "400)"},
        {SignReply::HttpStatus, 401, 3, "The signing service refused the credentials. (Error: 401)"},
        {SignReply::HttpStatus, 403, 3, preparing + "403)"},
        {SignReply::HttpStatus, 404, 3, preparing + "404)"},
        {SignReply::HttpStatus, 499, 3, preparing + "499)"},
        {SignReply::HttpStatus, 500, 3, unavailable + "500)"},
        {SignReply::HttpStatus, 503, 3, unavailable + "503)"},
        {SignReply::NotJson, 0, 3, "Invalid JSON response from signing server: signature follows"},
        {SignReply::WithoutSignature, 0, 3, "Invalid JSON response from signing server: {\"signature\":\"", true},
        {SignReply::WrongSignature, 0, 3,
         "The signing service returned a signature that does not match its certificate."},
        {SignReply::OversizedSignature, 0, 3,
         "The signing service returned a signature that does not match its certificate."},
        {SignReply::NotBase64, 0, 3, "The signing service returned a signature that is not valid Base64."},
        {SignReply::Drop, 0, 2, "A network error occurred: ", true},
        // A reply of more than a mebibyte is not read on; one that is no JSON is shown only as a short, clean
        // excerpt, without the secrets it repeats.
        {SignReply::Oversized, 0, 3,
         "The signing request failed: the signing service's reply is too large: it announces ", true},
        {SignReply::Echo, 0, 3, "Invalid JSON response from signing server: ?? error for Authorization=[hidden]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.constData());
        server->setSignReply(c.reply, c.httpStatus);
        const RemoteSignResult result = signOnce(configuration());
        EXPECT_EQ(result.status, c.status);
        if (c.startsWith)
            EXPECT_TRUE(result.errorMessage.startsWith(c.message)) << result.errorMessage.constData();
        else
            EXPECT_EQ(result.errorMessage, c.message);
        EXPECT_TRUE(result.signature.empty());
        EXPECT_LE(result.errorMessage.size(), 200);
        for (const char* secret : {token, key})
            EXPECT_FALSE(result.errorMessage.contains(secret));
        EXPECT_FALSE(result.errorMessage.contains("HMAC "));
    }
}

TEST_F(C2paSignerTest, ARefusedConnectionIsANetworkError) {
    C2paSigner signer(configuration());
    QByteArray error;
    ASSERT_FALSE(signer.fetchPublicCert(error).isEmpty());
    server->stop();
    const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errorMessage, "A network error occurred: Connection refused");
}

TEST_F(C2paSignerTest, CertificateEndpointFailuresNameTheirCause) {
    struct Case {
        ChainReply reply;
        QByteArray message;
        bool startsWith;
    };
    const QList<Case> cases = {
        {ChainReply::NotFound, "Failed to fetch public cert: ", true},
        {ChainReply::ServerError, "Failed to fetch public cert: ", true},
        {ChainReply::NotJson, "Invalid JSON response from public-cert endpoint.", false},
        {ChainReply::WithoutChain, "Invalid JSON response from public-cert endpoint.", false},
        {ChainReply::Oversized, "Failed to fetch public cert: the signing service's reply is too large: it announces ",
         true},
    };
    for (const Case& c : cases) {
        server->setChainReply(c.reply);
        C2paSigner signer(configuration());
        QByteArray error;
        EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
        if (c.startsWith)
            EXPECT_TRUE(error.startsWith(c.message)) << error.constData();
        else
            EXPECT_EQ(error, c.message);
    }
    EXPECT_TRUE(server->requests()[0].request.path == "/api/public-cert-chain");
}

TEST_F(C2paSignerTest, AnEmptyTokenSendsNothing) {
    C2paConfiguration config = configuration();
    config.authToken1.clear();
    C2paSigner signer(config);
    QByteArray error;
    ASSERT_FALSE(signer.fetchPublicCert(error).isEmpty());
    const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errorMessage, "Authentication token (authToken1) is missing.");
    EXPECT_EQ(server->requestCount(), 1); // the chain only
    EXPECT_TRUE(
        log.messages(QtWarningMsg)
            .contains(QStringLiteral("[C2PA] HMAC Auth failed: Authentication token (authToken1) is missing.")));
}

TEST_F(C2paSignerTest, AStalledServiceFailsWithinTheBound) {
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 800;
    QElapsedTimer clock;

    server->setChainReply(ChainReply::Stall);
    C2paSigner stalledChain(config);
    QByteArray error;
    clock.start();
    EXPECT_TRUE(stalledChain.fetchPublicCert(error).isEmpty());
    EXPECT_GE(clock.elapsed(), 750); // waited for the bound, did not fail at once
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(error, "Failed to fetch public cert: the signing service did not answer in time.");

    server->setChainReply(ChainReply::Chain);
    server->setSignReply(SignReply::Stall);
    C2paSigner stalledSign(config);
    ASSERT_FALSE(stalledSign.fetchPublicCert(error).isEmpty());
    clock.restart();
    const RemoteSignResult result = stalledSign.signTbsRemotely(bytes(tbs));
    EXPECT_GE(clock.elapsed(), 750); // waited for the bound, did not fail at once
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errorMessage, "A network error occurred: the signing service did not answer in time.");
}

TEST_F(C2paSignerTest, ARaisedCancelFlagEndsTheWaitOrSendsNothing) {
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 120000;
    server->setSignReply(SignReply::Stall);
    auto flag = QSharedPointer<QAtomicInt>::create(0);
    C2paSigner signer(config, flag);
    QByteArray error;
    ASSERT_FALSE(signer.fetchPublicCert(error).isEmpty());
    // The flag is raised while the signer waits, as the export queue raises it on exit: the wait ends within the
    // 50 ms its poll lasts at most.
    RemoteSignResult result;
    {
        const LateCancel raiser(flag, 200);
        result = signer.signTbsRemotely(bytes(tbs));
        EXPECT_LT(raiser.sinceRaised(), 150);
    }
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errorMessage, "Signing was cancelled.");

    const int sent = server->requestCount();
    EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
    EXPECT_EQ(error, "Signing was cancelled.");
    EXPECT_EQ(signer.signTbsRemotely(bytes(tbs)).errorMessage, "Signing was cancelled.");
    EXPECT_EQ(server->requestCount(), sent);
}

TEST_F(C2paSignerTest, RedirectsAreNotFollowedAndTheOtherHostSeesNothing) {
    StandInSigningServer elsewhere(StandInSigningServer::Options{token, key});
    ASSERT_TRUE(elsewhere.start());
    server->setRedirectTarget(elsewhere.baseUrl().toUtf8());

    server->setChainReply(ChainReply::Redirect);
    {
        C2paSigner signer(configuration());
        QByteArray error;
        EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
        EXPECT_EQ(error, "Failed to fetch public cert: the signing service answered with a redirect to another "
                         "address (HTTP 307), which is not followed.");
    }

    server->setChainReply(ChainReply::Chain);
    server->setSignReply(SignReply::Redirect);
    const RemoteSignResult result = signOnce(configuration());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errorMessage,
              "The signing service answered with a redirect to another address (HTTP 307), which is not followed.");
    EXPECT_TRUE(result.signature.empty());
    EXPECT_EQ(server->requests().last().answeredStatus, 307);
    EXPECT_EQ(elsewhere.requestCount(), 0) << "no request, and so no Authorization header, reached the other host";
}

TEST_F(C2paSignerTest, NoSignatureIsAcceptedWithoutTheCertificateThatChecksIt) {
    C2paSigner signer(configuration());
    const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(C2paSignerTest, InsecureAddressesCarryNoRequest) {
    C2paConfiguration config = configuration();
    config.serviceBaseUrl = "http://signing.example.invalid";
    C2paSigner signer(config);
    QByteArray error;
    EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
    EXPECT_EQ(error, "Failed to fetch public cert: the signing service address must begin with https://.");
    const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.errorMessage,
              "The signing request was not sent: the signing service address must begin with https://.");

    config.serviceBaseUrl.clear();
    C2paSigner unconfigured(config);
    EXPECT_TRUE(unconfigured.fetchPublicCert(error).isEmpty());
    EXPECT_EQ(error, "Failed to fetch public cert: no signing service is configured for this installation.");
}

// A time-stamp query as OpenSSL makes it (SHA-256 imprint, nonce, certificate asked for), in a file and in bytes.
class C2paSignerTimeStampTest : public C2paSignerTest {
protected:
    void SetUp() override {
        C2paSignerTest::SetUp();
        startTimeStamps();
        QFile data(folder.filePath("data"));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly) && data.write(tbs) == tbs.size());
        data.close();
        const IndependentReaders::ToolRun made = IndependentReaders::openssl(
            {"ts", "-query", "-data", data.fileName(), "-sha256", "-cert", "-out", folder.filePath("q.tsq")});
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
        QFile file(folder.filePath("q.tsq"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        query = bytes(file.readAll());
    }
    // The signer's time-stamp request to url: the reply, or the text it failed with.
    QPair<std::vector<unsigned char>, QByteArray> requestStamp(const C2paConfiguration& config, const QByteArray& url,
                                                               QSharedPointer<QAtomicInt> flag = {}) {
        C2paSigner signer(config, std::move(flag));
        try {
            return {signer.requestTimeStamp(url, query), {}};
        } catch (const std::exception& failure) {
            return {{}, failure.what()};
        }
    }
    QTemporaryDir folder;
    std::vector<unsigned char> query;
};

TEST_F(C2paSignerTimeStampTest, SendsTheQueryAloneAndBringsBackTheAuthoritysReply) {
    const auto [reply, error] = requestStamp(configuration(), timeStamps->url().toUtf8());
    ASSERT_TRUE(error.isEmpty()) << error.constData();
    QFile file(folder.filePath("r.tsr"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(reply.data()), qsizetype(reply.size()));
    file.close();
    QFile root(folder.filePath("root.pem"));
    ASSERT_TRUE(root.open(QIODevice::WriteOnly));
    root.write(timeStamps->rootPem());
    root.close();
    const IndependentReaders::ToolRun verdict = IndependentReaders::openssl(
        {"ts", "-verify", "-in", file.fileName(), "-queryfile", folder.filePath("q.tsq"), "-CAfile", root.fileName()});
    EXPECT_TRUE(verdict.output.contains(QStringLiteral("Verification: OK"))) << verdict.output.toStdString();

    // One POST of the query as it was made, as an RFC 3161 client sends it; the fixture checks that no secret and
    // no device identifier went with it.
    const QList<StandInRecord> records = timeStamps->requests();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].request.method, "POST");
    EXPECT_EQ(records[0].request.path, "/tsa");
    EXPECT_EQ(records[0].request.header("Content-Type"), "application/timestamp-query");
    EXPECT_EQ(records[0].request.body,
              QByteArray(reinterpret_cast<const char*>(query.data()), qsizetype(query.size())));
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(C2paSignerTimeStampTest, EveryFailureToGetAReplyNamesItsCause) {
    using Failure = StandInTimeStampAuthority::Failure;
    StandInTimeStampAuthority elsewhere{StandInTimeStampAuthority::Options{}};
    ASSERT_TRUE(elsewhere.start());
    timeStamps->setRedirectTarget(elsewhere.baseUrl().toUtf8());
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 800;
    struct Case {
        Failure failure;
        int httpStatus;
        QByteArray error;
    };
    const Case cases[] = {
        {Failure::HttpError, 503, "The time-stamp authority answered with an error (HTTP 503)."},
        {Failure::HttpError, 404, "The time-stamp authority answered with an error (HTTP 404)."},
        {Failure::Redirect, 0,
         "The time-stamp authority answered with a redirect to another address (HTTP 307), which is not followed."},
        {Failure::Stall, 0, "The time-stamp authority did not answer in time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.constData());
        timeStamps->setFailure(c.failure, c.httpStatus);
        QElapsedTimer clock;
        clock.start();
        const auto [reply, error] = requestStamp(config, timeStamps->url().toUtf8());
        EXPECT_TRUE(reply.empty());
        EXPECT_EQ(error, c.error);
        EXPECT_LT(clock.elapsed(), 8000);
    }
    EXPECT_EQ(elsewhere.requestCount(), 0) << "the redirect was not followed";

    const int sent = timeStamps->requestCount();
    EXPECT_EQ(requestStamp(config, "ftp://tsa.test.invalid/").second,
              "The time-stamp authority's address is not an http:// or https:// address.");
    EXPECT_EQ(requestStamp(config, "not an address").second,
              "The time-stamp authority's address is not an http:// or https:// address.");
    EXPECT_EQ(timeStamps->requestCount(), sent);
    const QByteArray url = timeStamps->url().toUtf8();
    timeStamps->stop();
    EXPECT_EQ(requestStamp(config, url).second, "The time-stamp authority could not be reached: Connection refused");
}

TEST_F(C2paSignerTimeStampTest, ARaisedCancelFlagEndsTheWaitForTheAuthority) {
    timeStamps->setFailure(StandInTimeStampAuthority::Failure::Stall);
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 120000;
    auto flag = QSharedPointer<QAtomicInt>::create(0);
    {
        const LateCancel raiser(flag, 200);
        EXPECT_EQ(requestStamp(config, timeStamps->url().toUtf8(), flag).second, "Signing was cancelled.");
        EXPECT_LT(raiser.sinceRaised(), 150);
    }
    EXPECT_EQ(requestStamp(config, timeStamps->url().toUtf8(), flag).second, "Signing was cancelled.");
    EXPECT_EQ(timeStamps->requestCount(), 1);
}

TEST_F(C2paSignerTimeStampTest, HttpsChecksTheAuthoritysCertificate) {
    startTimeStamps(StandInTimeStampAuthority::Options{64, 120000, true});
    const QByteArray url = timeStamps->url().toUtf8();
    ASSERT_TRUE(url.startsWith("https://"));
    const QByteArray refused = requestStamp(configuration(), url).second;
    EXPECT_TRUE(refused.startsWith("The time-stamp authority could not be reached: SSL handshake failed"))
        << refused.constData();
    EXPECT_EQ(timeStamps->requestCount(), 0);

    // Once the installation names its root, the same authority is reached over HTTPS.
    C2paConfiguration trusting = configuration();
    trusting.timestampTrustAnchors = timeStamps->rootPem();
    C2paSigner signer(trusting);
    EXPECT_FALSE(signer.requestTimeStamp(url, query).empty());
    EXPECT_EQ(timeStamps->requestCount(), 1);
}

class C2paSignerTlsTest : public C2paSignerTest {
protected:
    void SetUp() override {
        StandInSigningServer::Options options{token, key};
        options.tls = true;
        startServer(options);
    }
};

TEST_F(C2paSignerTlsTest, HttpsChecksTheServiceCertificate) {
    // The stand-in's authority is trusted by no one: the handshake fails and nothing reaches the service.
    {
        C2paSigner signer(configuration());
        QByteArray error;
        EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
        EXPECT_TRUE(error.startsWith("Failed to fetch public cert: SSL handshake failed")) << error.constData();
        EXPECT_EQ(server->requestCount(), 0);
    }
    // Once the authority is trusted, the same service signs over HTTPS.
    C2paConfiguration trusting = configuration();
    trusting.timestampTrustAnchors = server->authorityPem();
    C2paSigner signer(trusting);
    QByteArray error;
    EXPECT_EQ(signer.fetchPublicCert(error), server->chainPem()) << error.constData();
    EXPECT_EQ(signer.signTbsRemotely(bytes(tbs)).status, 0);

    // A trusted certificate for another name is refused all the same, before anything is sent.
    const int sent = server->requestCount();
    C2paConfiguration otherName = trusting;
    otherName.serviceBaseUrl.replace("127.0.0.1", "localhost");
    C2paSigner misnamed(otherName);
    EXPECT_TRUE(misnamed.fetchPublicCert(error).isEmpty());
    EXPECT_TRUE(error.startsWith("Failed to fetch public cert: SSL handshake failed: ")) << error.constData();
    EXPECT_EQ(server->requestCount(), sent);
}

// A certificate the client refuses is refused before anything is sent, and the message says why, as TLS tells it.
TEST_F(C2paSignerTlsTest, EachRefusedCertificateSaysWhy) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char* what;
        StandInAuthority::Request certificate;
        const char* reason; // a part of the message
    };
    StandInAuthority::Request expired{StandInAuthority::Use::TlsServer, "127.0.0.1"};
    expired.notBefore = now.addDays(-60);
    expired.notAfter = now.addDays(-1);
    const Case cases[] = {
        {"expired", expired, "certificate has expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInSigningServer::Options options{token, key};
        options.tls = true;
        options.tlsCertificate = c.certificate;
        ASSERT_NO_FATAL_FAILURE(startServer(options));
        // Its authority is trusted: only the certificate itself is at fault.
        C2paConfiguration trusting = configuration();
        trusting.timestampTrustAnchors = server->authorityPem();
        C2paSigner signer(trusting);
        QByteArray error;
        EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
        EXPECT_TRUE(error.startsWith("Failed to fetch public cert: SSL handshake failed: ")) << error.constData();
        EXPECT_TRUE(error.contains(c.reason)) << error.constData();
        EXPECT_FALSE(error.contains("Unknown error")) << error.constData();
        EXPECT_EQ(server->requestCount(), 0);
    }
}

} // namespace
