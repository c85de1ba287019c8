#include "SigningFixture.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTest>

namespace {

class StandInSigningServerTest : public SigningFixture {
protected:
    // Posts a signing request with the given Authorization value and returns the HTTP status of the answer.
    int postSigning(const QByteArray& authorization) {
        QNetworkRequest request(QUrl(server->baseUrl() + QStringLiteral("/api/sign/")));
        request.setRawHeader("Authorization", authorization);
        request.setRawHeader("X-Device-ID", deviceId);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=b");
        const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"tbs.bin\"\r\n\r\n"
                                "bytes\r\n--b--\r\n";
        QNetworkReply* reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }
    QByteArray authorization(qint64 seconds) const {
        const QByteArray stamp = QByteArray::number(seconds);
        const QByteArray mac = QMessageAuthenticationCode::hash("POST:/api/sign/:" + QByteArray(token) + ":" + stamp,
                                                                key, QCryptographicHash::Sha256);
        return "HMAC " + mac.toHex() + ":" + stamp;
    }
    QNetworkAccessManager manager;
};

TEST_F(StandInSigningServerTest, ServesALeafIssuedByItsAuthority) {
    const QList<QSslCertificate> chain = QSslCertificate::fromData(server->chainPem(), QSsl::Pem);
    ASSERT_EQ(chain.size(), 2);
    EXPECT_EQ(chain[0].issuerDisplayName(), chain[1].subjectDisplayName());
    EXPECT_EQ(chain[1].issuerDisplayName(), chain[1].subjectDisplayName());
    EXPECT_NE(chain[0].publicKey().toDer(), chain[1].publicKey().toDer());
    EXPECT_EQ(chain[0].publicKey().length(), 2048);
    EXPECT_LE(chain[0].effectiveDate(), QDateTime::currentDateTimeUtc());
    EXPECT_GT(chain[0].expiryDate(), QDateTime::currentDateTimeUtc());
}

TEST_F(StandInSigningServerTest, ChecksTheTimeWindowAndTheFormOfTheHeader) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(postSigning(authorization(now)), 200);
    EXPECT_EQ(postSigning(authorization(now - 3600)), 401);
    EXPECT_EQ(server->requests().last().authProblem, QStringLiteral("the time stamp lies outside the accepted window"));
    EXPECT_EQ(postSigning(authorization(now + 3600)), 401);
    EXPECT_EQ(postSigning(authorization(now).toUpper()), 401);
    EXPECT_EQ(postSigning("Bearer " + QByteArray(token)), 401);
}

TEST_F(StandInSigningServerTest, StopsListeningAtItsRequestBound) {
    StandInSigningServer::Options options{token, key};
    options.maxRequests = 2;
    startServer(options);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(postSigning(authorization(now)), 200);
    EXPECT_FALSE(server->hasStoppedListening());
    EXPECT_EQ(postSigning(authorization(now)), 200);
    EXPECT_TRUE(server->hasStoppedListening());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    EXPECT_FALSE(socket.waitForConnected(2000));
}

TEST_F(StandInSigningServerTest, StopsByItselfAtTheEndOfItsLifetime) {
    StandInSigningServer::Options options{token, key};
    options.lifetimeMs = 200;
    startServer(options);
    EXPECT_TRUE(QTest::qWaitFor([this] { return server->hasStoppedListening(); }, 5000));
    EXPECT_EQ(postSigning(authorization(QDateTime::currentSecsSinceEpoch())), 0);
}

} // namespace
