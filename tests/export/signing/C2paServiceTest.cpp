#include "SigningFixture.h"

#include "AppConfig.h"
#include "InstallationConfig.h"
#include "credentials/C2paService.h"

#include <QFile>
#include <QPixmap>
#include <QRunnable>
#include <QTemporaryDir>
#include <QThreadPool>

#include <functional>

namespace {

// Runs work on a thread of a private pool, as the export queue runs its tasks, and waits for it.
void onPoolThread(const std::function<void()>& work) {
    QThreadPool pool;
    pool.start(QRunnable::create(work));
    pool.waitForDone();
}

class C2paServiceTest : public SigningFixture {
protected:
    void SetUp() override {
        // The application builds its configuration record on the GUI thread before any export runs.
        AppConfig::shared();
        SigningFixture::SetUp();
    }
    C2paSignResult sign(const C2paConfiguration& config, QSharedPointer<QAtomicInt> flag = {}) {
        C2paSignResult result;
        onPoolThread([&] {
            C2paService service(config, flag);
            result = service.signFile(dir.filePath("in.png"), dir.filePath("out.png"), QStringLiteral("{}"),
                                      QStringLiteral("{}"), dir.filePath("in.png"), QPixmap(), QPixmap(), QPixmap());
        });
        return result;
    }
    QTemporaryDir dir;
};

TEST_F(C2paServiceTest, TakesTheInstallationsConfigurationAndTheGivenDeviceId) {
    const QString path = dir.filePath(QStringLiteral("installation.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[signing]\nserviceUrl=https://signing.test.invalid/\n"
                          "timestampAuthorityUrl=http://tsa.test.invalid/stamp\naccountToken=") +
               token + "\nhmacKey=" + key + "\n");
    file.close();
    const C2paConfiguration config = C2paService::configurationFor(InstallationConfig(path), deviceId);
    EXPECT_EQ(config.serviceBaseUrl, "https://signing.test.invalid");
    EXPECT_EQ(config.publicCertPath, AppConfig::shared()->publicCertPath.toUtf8());
    EXPECT_EQ(config.publicCertPath, "/api/public-cert-chain");
    EXPECT_EQ(config.signPath, "/api/sign/");
    EXPECT_EQ(config.authToken1, token);
    EXPECT_EQ(config.hmacKey, key);
    EXPECT_EQ(config.hmacKey.size(), 40);
    EXPECT_EQ(config.deviceId, deviceId);
    EXPECT_EQ(config.timestampAuthorityUrl, "http://tsa.test.invalid/stamp");
}

TEST_F(C2paServiceTest, AFailedCertificateRequestIsAnOtherErrorThatNamesIt) {
    server->setChainReply(StandInSigningServer::ChainReply::ServerError);
    const C2paSignResult result = sign(configuration());
    EXPECT_EQ(result.errorType, ExportResult::OtherError);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to fetch public cert: ")))
        << result.message.toStdString();
    EXPECT_EQ(server->requestCount(), 1);
    EXPECT_TRUE(log.messages(QtInfoMsg).contains(QStringLiteral("[C2PA] Starting remote signing for: \"") +
                                                 dir.filePath("in.png") + QLatin1Char('"')));
    EXPECT_TRUE(log.messages(QtWarningMsg)
                    .contains(QStringLiteral("[C2PA] Signing failed. Raw error from wrapper: \"") + result.message +
                              QLatin1Char('"')));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.png")));
}

TEST_F(C2paServiceTest, AnInstallationWithoutSigningServiceSaysSo) {
    // The test data tree holds no installation configuration.
    C2paSignResult result;
    onPoolThread([&] {
        C2paService service(QString::fromLatin1(deviceId));
        result = service.signFile(dir.filePath("in.png"), dir.filePath("out.png"), QStringLiteral("{}"),
                                  QStringLiteral("{}"), dir.filePath("in.png"), QPixmap(), QPixmap(), QPixmap());
    });
    EXPECT_EQ(result.errorType, ExportResult::OtherError);
    EXPECT_EQ(result.message,
              QStringLiteral("Failed to fetch public cert: no signing service is configured for this installation."));
}

TEST_F(C2paServiceTest, FileHasC2paIsFalseWithoutAWarningForMissingOrPlainFiles) {
    C2paService service;
    EXPECT_FALSE(service.fileHasC2pa(dir.filePath("absent.jpg")));
    QFile plain(dir.filePath("plain.png"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not an image at all");
    plain.close();
    EXPECT_FALSE(service.fileHasC2pa(plain.fileName()));
    EXPECT_TRUE(log.messages(QtWarningMsg).isEmpty());
}

} // namespace
