#include "C2paSigner.h"
#include "ReadingBudget.h"
#include "SigningFixture.h"

#include <QImage>
#include <QTemporaryDir>

namespace {

using RemoteSigning::C2paSigner;
using SignReply = StandInSigningServer::SignReply;
using ChainReply = StandInSigningServer::ChainReply;
using Failure = StandInTimeStampAuthority::Failure;

// What the process may allocate while one hostile reply is taken: a bound far below what the replies would cost
// if they were read on (gigabytes), and well above the mebibyte a reply may have.
constexpr qint64 kDataBudget = qint64(384) << 20;
constexpr qint64 kResidentBudget = qint64(64) << 20;

const QByteArray tbs = QByteArray("claim bytes to be signed ").repeated(40);

std::vector<unsigned char> bytes(const QByteArray& text) {
    return std::vector<unsigned char>(text.cbegin(), text.cend());
}

class HostileRepliesTest : public SigningFixture {
protected:
    void SetUp() override {
        SigningFixture::SetUp();
        startTimeStamps();
        // The bomb is made once, before any budget: its making is the stand-in's cost, not the signer's.
        StandInAnswer::gzipBomb();
        configured = configuration();
        // No case may end by the deadline: each must end because of what came, long before it.
        configured.replyTimeoutMs = 60000;
    }
    C2paConfiguration configured;
};

// Every kind of endless or inflating reply of the signing service and of the time-stamp authority, error statuses
// included, is broken off where its bound lies, says what happened, and costs the process little.
TEST_F(HostileRepliesTest, EveryHostileReplyIsBrokenOffAtItsBoundAndSaysWhy) {
    enum class Road { Chain, Sign, TimeStamp };
    struct Case {
        const char* what;
        Road road;
        ChainReply chain = ChainReply::Chain;
        SignReply sign = SignReply::Signature;
        Failure stamp = Failure::None;
        int status = 0;
        QByteArray message;
        // An answer the stand-in gives as it is, when the road's reply is Given.
        StandInAnswer given = {};
    };
    const QByteArray serviceTooLarge = "the signing service's reply is too large: ";
    const QByteArray authorityTooLarge = "The time-stamp authority's reply is too large: ";
    const QByteArray undecodable = "its compressed data cannot be inflated (bytes follow its end, or it is damaged).";
    const Case cases[] = {
        {"endless chain", Road::Chain, ChainReply::Endless, SignReply::Signature, Failure::None, 0,
         "Failed to fetch public cert: " + serviceTooLarge + "its body passes 1024 KiB."},
        {"endless signature", Road::Sign, ChainReply::Chain, SignReply::Endless, Failure::None, 200,
         "The signing request failed: " + serviceTooLarge + "its body passes 1024 KiB."},
        {"endless 401", Road::Sign, ChainReply::Chain, SignReply::Endless, Failure::None, 401,
         "The signing service refused the credentials. (Error: 401)"},
        {"endless 503", Road::Sign, ChainReply::Chain, SignReply::Endless, Failure::None, 503,
         "The signing service is temporarily unavailable. Please try again later. (Error: 503)"},
        {"gzip bomb", Road::Sign, ChainReply::Chain, SignReply::GzipBomb, Failure::None, 0,
         "The signing request failed: " + serviceTooLarge + "once inflated, its body passes 1024 KiB."},
        {"header flood", Road::Sign, ChainReply::Chain, SignReply::HeaderFlood, Failure::None, 0,
         "The signing request failed: " + serviceTooLarge + "its status line and headers run past 64 KiB."},
        // One header line without end: curl refuses it past its own size, before the head's bound can.
        {"endless header line", Road::Sign, ChainReply::Chain, SignReply::Given, Failure::None, 0,
         "The signing request failed: " + serviceTooLarge +
             "a line of its head runs past the 100 KiB curl takes of one (curl: Out of memory).",
         StandInAnswer::rawThenEndless("HTTP/1.1 200 OK\r\nX-Padding: ", QByteArray(4096, 'p'))},
        {"endless stamp", Road::TimeStamp, ChainReply::Chain, SignReply::Signature, Failure::Endless, 200,
         authorityTooLarge + "its body passes 1024 KiB."},
        {"endless 401 stamp", Road::TimeStamp, ChainReply::Chain, SignReply::Signature, Failure::Endless, 401,
         "The time-stamp authority answered with an error (HTTP 401)."},
        {"gzip bomb stamp", Road::TimeStamp, ChainReply::Chain, SignReply::Signature, Failure::GzipBomb, 0,
         authorityTooLarge + "once inflated, its body passes 1024 KiB."},
        {"header flood stamp", Road::TimeStamp, ChainReply::Chain, SignReply::Signature, Failure::HeaderFlood, 0,
         authorityTooLarge + "its status line and headers run past 64 KiB."},
        // Compressed bodies framed by the connection's end: bounded by the bytes that come, not only by what they
        // inflate to.
        {"endless gzip of empty blocks", Road::Sign, ChainReply::Chain, SignReply::Given, Failure::None, 0,
         "The signing request failed: " + serviceTooLarge + "its body passes 1024 KiB.",
         StandInAnswer::endlessEmptyGzip()},
        {"deflate, then endless bytes", Road::Sign, ChainReply::Chain, SignReply::Given, Failure::None, 0,
         "The signing request failed: the signing service's reply cannot be decompressed: " + undecodable,
         StandInAnswer::deflateThenEndless()},
        {"endless gzip of empty blocks stamp", Road::TimeStamp, ChainReply::Chain, SignReply::Signature, Failure::Given,
         0, authorityTooLarge + "its body passes 1024 KiB.", StandInAnswer::endlessEmptyGzip()},
        {"deflate, then endless bytes stamp", Road::TimeStamp, ChainReply::Chain, SignReply::Signature, Failure::Given,
         0, "The time-stamp authority's reply cannot be decompressed: " + undecodable,
         StandInAnswer::deflateThenEndless()},
        // Two lengths leave the framing unknown (RFC 9112, 6.3): whichever the client took, the other side could
        // have meant the other.
        {"differing lengths", Road::Chain, ChainReply::Given, SignReply::Signature, Failure::None, 0,
         "Failed to fetch public cert: the signing service's answer is not a valid HTTP reply: its Content-Length "
         "lines differ (\"2\" and \"40\").",
         StandInAnswer::raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\n"
                            "{}{\"certificate_chain_pem\":\"smuggled\"}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->setChainReply(c.chain);
        server->setSignReply(c.sign, c.status);
        timeStamps->setFailure(c.stamp, c.status);
        if (c.chain == ChainReply::Given)
            server->setChainAnswer(c.given);
        if (c.sign == SignReply::Given)
            server->setSignAnswer(c.given);
        if (c.stamp == Failure::Given)
            timeStamps->setAnswer(c.given);
        C2paSigner signer(configured);
        QByteArray error;
        // The chain is fetched before the budget for the roads that need it.
        if (c.road != Road::Chain) {
            ASSERT_FALSE(signer.fetchPublicCert(error).isEmpty()) << error.constData();
        }
        QByteArray message;
        {
            const ReadingBudget budget(kDataBudget);
            switch (c.road) {
            case Road::Chain:
                EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
                message = error;
                break;
            case Road::Sign: {
                const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
                EXPECT_EQ(result.status, 3);
                EXPECT_TRUE(result.signature.empty());
                message = result.errorMessage;
                break;
            }
            case Road::TimeStamp:
                try {
                    signer.requestTimeStamp(timeStamps->url().toUtf8(), bytes("a query"));
                    ADD_FAILURE() << "a reply was accepted";
                } catch (const std::exception& failure) {
                    message = failure.what();
                }
                break;
            }
            EXPECT_LT(budget.residentGrowth(), kResidentBudget);
        }
        EXPECT_EQ(message, c.message) << message.constData();
    }
}

// A valid chunked answer is taken whole whatever follows it on the connection (the old reading refused a
// megabyte's worth of chain when 64 KiB came after it).
TEST_F(HostileRepliesTest, AChunkedAnswerIsTakenWholeWhateverFollowsIt) {
    const QByteArray json = "{\"certificate_chain_pem\":\"" + server->chainPem().replace("\n", "\\n") + "\"}";
    QByteArray padded = json;
    padded.append(QByteArray(1000000 - json.size(), ' '));
    QByteArray chunks;
    for (qsizetype at = 0; at < padded.size(); at += 65536) {
        const QByteArray part = padded.mid(at, 65536);
        chunks += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    server->setChainAnswer(StandInAnswer::raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                              "Transfer-Encoding: chunked\r\n\r\n" +
                                              chunks + "0\r\n\r\n" + QByteArray(64 * 1024, 'z')));
    C2paSigner signer(configured);
    QByteArray error;
    EXPECT_EQ(signer.fetchPublicCert(error), server->chainPem()) << error.constData();
}

// An address with a user name or password is never used, so that neither is sent, shown or logged; the credentials
// have settings of their own.
TEST_F(HostileRepliesTest, AnAddressWithUserInformationIsRefusedAndNeverShown) {
    const QByteArray password = "pa55-in-the-address";
    C2paConfiguration withUser = configured;
    withUser.serviceBaseUrl = server->baseUrl().toUtf8().replace("://", "://someone:" + password + "@");
    C2paSigner signer(withUser);
    QByteArray error;
    EXPECT_TRUE(signer.fetchPublicCert(error).isEmpty());
    EXPECT_EQ(error, "Failed to fetch public cert: the signing service address holds a user name or password, which "
                     "is not sent: the installation's credentials have settings of their own.");
    EXPECT_EQ(signer.signTbsRemotely(bytes(tbs)).errorMessage,
              "The signing request was not sent: the signing service address holds a user name or password, which "
              "is not sent: the installation's credentials have settings of their own.");
    EXPECT_EQ(server->requestCount(), 0);

    // The same for the time-stamp authority, refused before the signing begins.
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("in.png"));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(input));
    C2paConfiguration stamped = stampedConfiguration();
    stamped.timestampAuthorityUrl.replace("://", "://someone:" + password + "@");
    C2paSigner stamping(stamped);
    EXPECT_FALSE(stamping.signFile(input.toUtf8(), folder.filePath(QStringLiteral("out.png")).toUtf8(), "{}", "{}",
                                   input.toUtf8(), {}, {}, {}, error));
    EXPECT_EQ(error, "The time-stamp authority's address holds a user name or password, which is not sent.");
    EXPECT_EQ(server->requestCount(), 0);
    EXPECT_EQ(timeStamps->requestCount(), 0);
    EXPECT_FALSE(log.all().contains(QString::fromLatin1(password)));
}

// The device identifier comes from the settings file: one with a line break would add a header of its own.
TEST_F(HostileRepliesTest, AHeaderValueCannotAddLinesOfItsOwn) {
    C2paConfiguration injected = configured;
    injected.deviceId = "5d1c7a2e\r\nX-Injected: yes";
    C2paSigner signer(injected);
    QByteArray error;
    ASSERT_FALSE(signer.fetchPublicCert(error).isEmpty());
    const RemoteSignResult result = signer.signTbsRemotely(bytes(tbs));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errorMessage, "A network error occurred: the header \"X-Device-ID\" holds a line break");
    ASSERT_EQ(server->requestCount(), 1) << "the chain only: the signing request was not sent";
}

} // namespace
