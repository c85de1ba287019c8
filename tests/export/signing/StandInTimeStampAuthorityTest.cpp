// The stand-in time-stamp authority, checked with OpenSSL's own time-stamp tool: its queries, its replies and
// its verdicts.
#include "StandInTimeStampAuthority.h"
#include "IndependentReaders.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Failure = StandInTimeStampAuthority::Failure;

using IndependentReaders::openssl;
using IndependentReaders::ToolRun;

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StandInTimeStampAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority.start());
        ASSERT_TRUE(write(path("data"), "the bytes a signature covers"));
        ASSERT_TRUE(write(path("root.pem"), authority.rootPem()));
        // OpenSSL makes the query: SHA-256 imprint, a nonce, the certificate asked for.
        const ToolRun query =
            openssl({"ts", "-query", "-data", path("data"), "-sha256", "-cert", "-out", path("q.tsq")});
        ASSERT_EQ(query.exitCode, 0) << query.output.toStdString();
    }

    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    // Posts the query as an RFC 3161 client does; the reply's status and body, status 0 when none came in time.
    QPair<int, QByteArray> post(int waitMs = 10000) {
        QNetworkRequest request{QUrl(authority.url())};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/timestamp-query");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = manager.post(request, read(path("q.tsq")));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        const QPair<int, QByteArray> result{
            reply->isFinished() ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0,
            reply->readAll()};
        reply->abort();
        delete reply;
        return result;
    }

    // openssl ts -verify of the reply against the query and the stand-in's root.
    ToolRun verify(const QByteArray& reply) {
        EXPECT_TRUE(write(path("r.tsr"), reply));
        return openssl(
            {"ts", "-verify", "-in", path("r.tsr"), "-queryfile", path("q.tsq"), "-CAfile", path("root.pem")});
    }

    QTemporaryDir folder;
    StandInTimeStampAuthority authority{StandInTimeStampAuthority::Options{}};
    QNetworkAccessManager manager;
};

TEST_F(StandInTimeStampAuthorityTest, StampsTheQueryAtItsClockAndOpenSslVerifiesTheToken) {
    authority.setClock(QDateTime(QDate(2021, 6, 1), QTime(12, 30, 0), Qt::UTC));
    const auto [status, reply] = post();
    ASSERT_EQ(status, 200);
    const ToolRun verdict = verify(reply);
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output.toStdString();
    EXPECT_TRUE(verdict.output.contains(QStringLiteral("Verification: OK"))) << verdict.output.toStdString();

    const ToolRun text = openssl({"ts", "-reply", "-in", path("r.tsr"), "-text"});
    EXPECT_TRUE(text.output.contains(QStringLiteral("Status: Granted."))) << text.output.toStdString();
    EXPECT_TRUE(text.output.contains(QStringLiteral("Time stamp: Jun  1 12:30:00 2021 GMT")))
        << text.output.toStdString();
    EXPECT_TRUE(text.output.contains(QStringLiteral("Hash Algorithm: sha256")));
    EXPECT_TRUE(text.output.contains(QStringLiteral("Policy OID: 1.3.6.1.4.1.32473.1.1")));

    // The token's certificate is a time-stamping certificate of the stand-in's root, and nothing more.
    ASSERT_TRUE(write(path("tsa.pem"), authority.certificatePem()));
    const ToolRun purpose =
        openssl({"verify", "-CAfile", path("root.pem"), "-purpose", "timestampsign", path("tsa.pem")});
    EXPECT_EQ(purpose.exitCode, 0) << purpose.output.toStdString();
    const ToolRun usage = openssl({"x509", "-in", path("tsa.pem"), "-noout", "-ext", "extendedKeyUsage"});
    EXPECT_TRUE(usage.output.contains(QStringLiteral("critical"))) << usage.output.toStdString();
    EXPECT_TRUE(usage.output.simplified().endsWith(QStringLiteral("Time Stamping"))) << usage.output.toStdString();

    ASSERT_EQ(authority.requestCount(), 1);
    EXPECT_EQ(authority.requests().first().request.header("Content-Type"), "application/timestamp-query");
}

TEST_F(StandInTimeStampAuthorityTest, EachFailureIsOneThatOpenSslRefuses) {
    struct Case {
        Failure failure;
        const char* verdict; // a line of openssl's verdict
    };
    const Case cases[] = {
        {Failure::WrongImprint, "message imprint mismatch"},
        {Failure::WrongNonce, "nonce mismatch"},
        {Failure::Rejection, "status code: rejection"},
        {Failure::WithoutTimeStampingUsage, "unsuitable certificate purpose"},
        {Failure::NotDer, "Verification: FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        authority.setFailure(c.failure);
        const auto [status, reply] = post();
        EXPECT_EQ(status, 200);
        const ToolRun verdict = verify(reply);
        EXPECT_NE(verdict.exitCode, 0);
        EXPECT_TRUE(verdict.output.contains(QLatin1String(c.verdict))) << verdict.output.toStdString();
    }
}

TEST_F(StandInTimeStampAuthorityTest, AnswersWithAnErrorARedirectOrNothingWhenTold) {
    authority.setFailure(Failure::HttpError, 503);
    EXPECT_EQ(post().first, 503);
    authority.setRedirectTarget("http://127.0.0.1:9");
    authority.setFailure(Failure::Redirect);
    EXPECT_EQ(post().first, 307);
    authority.setFailure(Failure::Stall);
    EXPECT_EQ(post(500).first, 0);
    EXPECT_EQ(authority.requestCount(), 3);
}

TEST_F(StandInTimeStampAuthorityTest, AnswersInProcessAsOverHttp) {
    const QByteArray reply = authority.respond(read(path("q.tsq")));
    const ToolRun verdict = verify(reply);
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output.toStdString();
    // What is no query is refused as a time-stamp authority refuses it: a rejection for its bad format.
    ASSERT_TRUE(write(path("bad.tsr"), authority.respond("not a query")));
    const ToolRun bad = openssl({"ts", "-reply", "-in", path("bad.tsr"), "-text"});
    EXPECT_TRUE(bad.output.contains(QStringLiteral("Status: Rejected."))) << bad.output.toStdString();
    EXPECT_TRUE(bad.output.contains(QStringLiteral("the data submitted has the wrong format")))
        << bad.output.toStdString();
    EXPECT_EQ(authority.requestCount(), 0);
}

} // namespace
