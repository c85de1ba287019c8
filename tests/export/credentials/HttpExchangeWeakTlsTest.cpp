// Server certificates that TLS refuses for their weakness alone, served by OpenSSL's own test server (which, told to,
// serves what this system's OpenSSL would not let a Qt server load), chained to a root the exchange is told to trust.
#include "HttpExchange.h"
#include "StandInAuthority.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Outcome = HttpExchange::Outcome;

// `openssl s_server` on 127.0.0.1 at a port the system picks, serving certificate with its key at any security
// level, and answering each GET with a page of its own. Killed with the object.
class OpenSslServer {
public:
    OpenSslServer(const QString& folder, const StandInCertificate& certificate) {
        const QString certificatePath = folder + QStringLiteral("/server.pem");
        const QString keyPath = folder + QStringLiteral("/server.key");
        if (!write(certificatePath, certificate.pem()) || !write(keyPath, certificate.keyPem()))
            return;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral("openssl"),
                      {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("-cert"), certificatePath, QStringLiteral("-key"), keyPath,
                       QStringLiteral("-cipher"), QStringLiteral("DEFAULT:@SECLEVEL=0"), QStringLiteral("-www")});
        if (!process.waitForStarted(10000))
            return;
        // It names its port once it listens, so that a connection made after that line is accepted.
        const QRegularExpression accepting(QStringLiteral("^ACCEPT 127\\.0\\.0\\.1:(\\d+)$"),
                                           QRegularExpression::MultilineOption);
        QByteArray said;
        while (listeningPort == 0 && process.state() == QProcess::Running && process.waitForReadyRead(10000)) {
            said += process.readAllStandardOutput();
            const QRegularExpressionMatch match = accepting.match(QString::fromLatin1(said));
            if (match.hasMatch())
                listeningPort = match.captured(1).toUShort();
        }
        if (listeningPort == 0)
            failure = QString::fromLocal8Bit(said + process.readAllStandardError());
    }
    ~OpenSslServer() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    OpenSslServer(const OpenSslServer&) = delete;
    OpenSslServer& operator=(const OpenSslServer&) = delete;

    quint16 port() const { return listeningPort; }
    QString failure; // what it said when it did not come to listen

private:
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QProcess process;
    quint16 listeningPort = 0;
};

// A certificate for 127.0.0.1 from a trusted root is refused when its key is too short or its signature is made with
// SHA-1, and the reason says which, in OpenSSL's words, never "Unknown error"; the same root's sound certificate
// is answered.
TEST(HttpExchangeWeakTls, AWeakServerCertificateIsRefusedAndTheReasonSaysWhy) {
    const StandInAuthority authority("Weak TLS test root");
    ASSERT_TRUE(authority.isValid());
    struct Case {
        const char* what;
        int rsaBits;
        bool sha1;
        const char* reason; // a part of the reason; null: answered
    };
    const Case cases[] = {
        {"an RSA key of 1024 bits", 1024, false, "EE certificate key too weak"},
        {"a signature with SHA-1", 2048, true, "CA signature digest algorithm too weak"},
        {"an RSA key of 2048 bits signed with SHA-256", 2048, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInAuthority::Request wanted{StandInAuthority::Use::TlsServer, "127.0.0.1"};
        wanted.rsaBits = c.rsaBits;
        wanted.signature = c.sha1 ? StandInAuthority::Signature::Sha1 : StandInAuthority::Signature::Sha256;
        const std::unique_ptr<StandInCertificate> certificate = authority.issue(wanted);
        ASSERT_TRUE(certificate);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const OpenSslServer server(folder.path(), *certificate);
        ASSERT_NE(server.port(), 0) << server.failure.toStdString();

        HttpExchange::Request request;
        request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()));
        request.extraRootsPem = authority.rootPem();
        HttpExchange::Bounds bounds;
        bounds.timeoutMs = 10000;
        const HttpExchange::Reply reply = HttpExchange::run(request, bounds);
        if (!c.reason) {
            EXPECT_EQ(reply.outcome, Outcome::Answered) << reply.reason.toStdString();
            EXPECT_EQ(reply.status, 200);
            EXPECT_FALSE(reply.body.isEmpty());
            continue;
        }
        EXPECT_EQ(reply.outcome, Outcome::NotReached);
        EXPECT_TRUE(reply.reason.startsWith(QLatin1String("SSL handshake failed: "))) << reply.reason.toStdString();
        EXPECT_TRUE(reply.reason.contains(QLatin1String(c.reason))) << reply.reason.toStdString();
        EXPECT_FALSE(reply.reason.contains(QLatin1String("Unknown error"), Qt::CaseInsensitive))
            << reply.reason.toStdString();
        EXPECT_TRUE(reply.body.isEmpty());
    }
}

} // namespace
