#include "SigningFixture.h"
#include "StandInAuthority.h"

#include "AppConfig.h"
#include "C2paManifestBuilder.h"
#include "C2paService.h"
#include "ExportSigning.h"
#include "IndependentReaders.h"
#include "InstallationConfig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QRunnable>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs work on a thread of a private pool, as the export queue runs its tasks, and waits for it.
void onPoolThread(const std::function<void()>& work) {
    QThreadPool pool;
    pool.start(QRunnable::create(work));
    pool.waitForDone();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

class C2paServiceTest : public SigningFixture {
protected:
    void SetUp() override {
        // The application builds its configuration record on the GUI thread before any export runs.
        AppConfig::shared();
        SigningFixture::SetUp();
        ASSERT_TRUE(gradient(64, 48).save(sourcePath(), "JPEG"));
        ASSERT_TRUE(gradient(64, 48).save(inputPath(), "PNG"));
    }
    QString sourcePath() const { return dir.filePath(QStringLiteral("IMG_0042.jpg")); }
    QString inputPath() const { return dir.filePath(QStringLiteral("{5e0c}.png")); }
    QString outputPath() const { return dir.filePath(QStringLiteral("{7a1f}_signed.png")); }

    // Signs the input on a pool thread with the manifest of an export, as the export task does.
    C2paSignResult sign(const C2paConfiguration& config, QSharedPointer<QAtomicInt> flag = {}) {
        C2paManifestInput input;
        input.claimGenerator = QStringLiteral("Korvix Vistrel Duru");
        input.claimGeneratorVersion = QStringLiteral("1.0.0");
        input.sourcePath = sourcePath();
        input.exportFormat = QStringLiteral("PNG");
        input.profileName = QStringLiteral("sRGB IEC61966-2.1");
        input.authorName = QStringLiteral("Ada Example");
        input.hasThumbnails = true;
        input.title = QStringLiteral("IMG_0042_2026-03-01T14-05-09Z.png");
        const C2paManifestBuilder builder(input);
        C2paSignResult result;
        onPoolThread([&] {
            const QImage thumbnail = gradient(32, 24);
            C2paService service(config, flag);
            result = service.signFile(inputPath(), outputPath(), builder.build(), builder.generateIngredientJson(),
                                      sourcePath(), thumbnail, thumbnail, QImage());
        });
        return result;
    }
    QTemporaryDir dir;
};

TEST_F(C2paServiceTest, SignsThroughTheServiceIntoAFileThatTheIndependentReaderValidates) {
    const C2paSignResult result = sign(configuration());
    EXPECT_EQ(result.errorType, ExportResult::NoError);
    EXPECT_TRUE(result.message.isEmpty()) << result.message.toStdString();
    ASSERT_TRUE(QFile::exists(outputPath()));
    EXPECT_TRUE(C2paService().fileHasC2pa(outputPath()));
    EXPECT_FALSE(C2paService().fileHasC2pa(inputPath()));
    const QList<StandInRecord> records = server->requests();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1].request.path, "/api/sign/");
    EXPECT_TRUE(records[1].authProblem.isEmpty());
    EXPECT_EQ(records[1].answeredStatus, 200);
    EXPECT_TRUE(log.messages(QtInfoMsg).contains(QStringLiteral("[C2PA] Signing successful. Output: \"") +
                                                 outputPath() + QLatin1Char('"')));

    // The claim signature the stand-in made verifies with the leaf it served, in a reader that is not ours.
    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(outputPath());
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_TRUE(report.found);
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();
    EXPECT_TRUE(report.has(QStringLiteral("claimSignature.validated"), true)) << report.describe().toStdString();
    EXPECT_TRUE(report.has(QStringLiteral("assertion.dataHash.match"), true)) << report.describe().toStdString();
}

TEST_F(C2paServiceTest, ATimeStampedSignatureValidatesAndItsTokenVerifiesWithOpenSsl) {
    startTimeStamps();
    const C2paSignResult result = sign(stampedConfiguration());
    ASSERT_EQ(result.errorType, ExportResult::NoError) << result.message.toStdString();
    EXPECT_EQ(timeStamps->requestCount(), 1);
    EXPECT_EQ(server->requestCount(), 2);

    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(outputPath());
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();
    EXPECT_TRUE(report.has(QStringLiteral("timeStamp.trusted"), true)) << report.describe().toStdString();
    ASSERT_EQ(report.timeStamps.size(), 1);
    ASSERT_FALSE(report.counterSignature.isEmpty());

    // The token, against the stand-in authority's root and the bytes the reader says a v1 time stamp covers.
    ASSERT_TRUE(writeFile(dir.filePath("token.tsr"), report.timeStamps.first()));
    ASSERT_TRUE(writeFile(dir.filePath("covered"), report.counterSignature));
    ASSERT_TRUE(writeFile(dir.filePath("tsa-root.pem"), timeStamps->rootPem()));
    const IndependentReaders::ToolRun verdict =
        IndependentReaders::openssl({"ts", "-verify", "-in", dir.filePath("token.tsr"), "-data",
                                     dir.filePath("covered"), "-CAfile", dir.filePath("tsa-root.pem")});
    EXPECT_TRUE(verdict.output.contains(QStringLiteral("Verification: OK"))) << verdict.output.toStdString();
}

// A signing is reported only when the file's own credentials hold as a reader checks them: the service's
// certificate valid now by this computer's clock, and a time stamp of now. An authority whose clock is off,
// forward or back, fails the signing with what is wrong and never rescues or hides an expired certificate; nor
// does a certificate for another use pass because everything else held. The run's check refuses a certificate
// that cannot sign now, or not claims, before anything is converted. Nothing of a failed signing is left.
TEST_F(C2paServiceTest, ASigningIsReportedOnlyWhenItsCredentialsHoldNow) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString expired = QStringLiteral("The signing service's certificate expired on ");
    const QString notYet = QStringLiteral("The signing service's certificate is not valid before ");
    const QString stampAt = QStringLiteral("The time-stamp authority's token states ");
    struct Case {
        const char* what;
        QDateTime validFrom, validUntil; // the service certificate's window; null: an hour ago to 30 days ahead
        bool stamped;
        qint64 clockOffsetSeconds; // the authority's clock against ours
        QString message;           // its start; empty: signed
        QString messageAlso;       // a further part of it
        StandInAuthority::Use use = StandInAuthority::Use::ManifestSigning;
        QList<QPair<QByteArray, QByteArray>> extensions{}; // further extensions of the service's certificate
    };
    const qint64 day = 86400;
    const Case cases[] = {
        {"a certificate expired 30 days ago, no authority", now.addDays(-400), now.addDays(-30), false, 0, expired,
         ": it cannot sign now."},
        {"a certificate valid only from tomorrow, no authority", now.addDays(1), now.addDays(400), false, 0, notYet,
         "or this computer's clock is wrong"},
        {"a certificate expired 30 days ago, an authority back-dated 200 days", now.addDays(-400), now.addDays(-30),
         true, -200 * day, expired, ": it cannot sign now."},
        {"an authority 9 years ahead", {}, {}, true, 9 * 365 * day, stampAt, " days ahead of this computer's clock"},
        {"an authority 50 years ahead", {}, {}, true, 50 * 365 * day, stampAt, " days ahead of this computer's clock"},
        {"an authority 8 years behind", {}, {}, true, -8 * 365 * day, stampAt, " days behind this computer's clock"},
        {"an authority 12 minutes ahead", {}, {}, true, 12 * 60, stampAt, " minutes ahead of this computer's clock"},
        {"an authority 8 minutes behind", {}, {}, true, -8 * 60, {}, {}},
        {"a certificate for TLS servers, not for signing claims",
         {},
         {},
         true,
         0,
         QStringLiteral("The signing service's certificate cannot sign content credentials. "),
         QStringLiteral("The signing certificate's extended key usage does not name claim signing."),
         StandInAuthority::Use::TlsServer},
        {"a certificate with an extension marked critical that no reader recognises",
         {},
         {},
         true,
         0,
         QStringLiteral("The signing service's certificate cannot sign content credentials. "),
         QStringLiteral("an extension marked critical that is not recognised (1.3.6.1.4.1.55555.1.1)"),
         StandInAuthority::Use::ManifestSigning,
         {{"1.3.6.1.4.1.55555.1.1", "critical,DER:05:00"}}},
        {"the control: a good certificate, an authority of now", {}, {}, true, 0, {}, {}},
    };
    const AppStrings& texts = AppConfig::shared()->strings;
    QStringList signedFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInSigningServer::Options options{token, key};
        options.leafCertificate.notBefore = c.validFrom;
        options.leafCertificate.notAfter = c.validUntil;
        options.leafCertificate.use = c.use;
        options.leafCertificate.extraExtensions = c.extensions;
        startServer(options);
        startTimeStamps();
        if (c.clockOffsetSeconds)
            timeStamps->setClock(now.addSecs(c.clockOffsetSeconds));
        const C2paConfiguration config = c.stamped ? stampedConfiguration() : configuration();
        QFile::remove(outputPath());
        const C2paSignResult result = sign(config);
        const QString check = ExportSigning::checkWith(config, {});
        if (c.message.isEmpty()) {
            EXPECT_EQ(result.errorType, ExportResult::NoError) << result.message.toStdString();
            EXPECT_EQ(check, QString());
            const QString kept = dir.filePath(QStringLiteral("signed %1.png").arg(signedFiles.size()));
            ASSERT_TRUE(QFile::rename(outputPath(), kept));
            signedFiles.append(kept);
            continue;
        }
        EXPECT_EQ(result.errorType, ExportResult::OtherError);
        EXPECT_TRUE(result.message.contains(c.message)) << result.message.toStdString();
        EXPECT_TRUE(result.message.contains(c.messageAlso)) << result.message.toStdString();
        EXPECT_FALSE(QFile::exists(outputPath()));
        // A certificate that cannot sign now, or cannot sign claims, is refused by the run's check, once, before
        // anything is converted.
        if (c.message != stampAt) {
            EXPECT_TRUE(check.startsWith(texts.exportProcess.signingUnavailable.certificateNotValid))
                << check.toStdString();
            EXPECT_TRUE(check.contains(c.message)) << check.toStdString();
            EXPECT_EQ(timeStamps->requestCount(), 0) << "no authority is asked for a certificate that cannot sign";
        } else {
            EXPECT_EQ(check, QString());
        }
        // No signature is asked for once the time stamp is refused (it is asked for first).
        if (c.message == stampAt) {
            EXPECT_EQ(timeStamps->requestCount(), 1);
            for (const StandInRecord& record : server->requests())
                EXPECT_EQ(record.request.path, "/api/public-cert-chain");
        }
    }

    // The signings that were reported hold for the C2PA reference implementation too.
    ASSERT_EQ(signedFiles.size(), 2);
    if (const QString unavailable = IndependentReaders::referenceUnavailable(); !unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    QString failure;
    const QList<IndependentReaders::ReferenceVerdict> verdicts =
        IndependentReaders::referenceVerdicts(signedFiles, &failure);
    ASSERT_EQ(verdicts.size(), signedFiles.size()) << failure.toStdString();
    for (const IndependentReaders::ReferenceVerdict& verdict : verdicts) {
        EXPECT_EQ(IndependentReaders::verdictOf(verdict), IndependentReaders::Verdict::Intact)
            << verdict.file.toStdString() << ": " << verdict.failures.join(", ").toStdString();
        EXPECT_TRUE(IndependentReaders::timeStampCodes(verdict.success).contains(QStringLiteral("timeStamp.validated")))
            << verdict.success.join(", ").toStdString();
    }
}

TEST_F(C2paServiceTest, EveryRefusalOfTheServiceGivesItsCategoryAndMessage) {
    using SignReply = StandInSigningServer::SignReply;
    struct Case {
        SignReply reply;
        int httpStatus;
        ExportResult::C2paErrorType type;
        QString message; // the whole text, or its start when it ends with "..."
    };
    const QString preparing = QStringLiteral("An error occurred while preparing the signature request. (Error: %1)");
    const QString unavailable =
        QStringLiteral("The signing service is temporarily unavailable. Please try again later. (Error: %1)");
    const QString mismatch =
        QStringLiteral("The signing service returned a signature that does not match its certificate.");
    const QList<Case> cases = {
        {SignReply::HttpStatus, 429, ExportResult::RateLimitExceeded,
         QStringLiteral("The signing service is currently busy. Please try again in a few moments. "
                        "(Error: Rate Limit Exceeded)")},
        {SignReply::HttpStatus, 403, ExportResult::OtherError, preparing.arg(403)},
        {SignReply::HttpStatus, 502, ExportResult::OtherError, unavailable.arg(502)},
        {SignReply::NotJson, 0, ExportResult::OtherError,
         QStringLiteral("Invalid JSON response from signing server: signature follows")},
        {SignReply::WrongSignature, 0, ExportResult::OtherError, mismatch},
        {SignReply::OversizedSignature, 0, ExportResult::OtherError, mismatch},
        {SignReply::NotBase64, 0, ExportResult::OtherError,
         QStringLiteral("The signing service returned a signature that is not valid Base64.")},
        {SignReply::Drop, 0, ExportResult::OtherError, QStringLiteral("A network error occurred: ...")},
        {SignReply::ClosedPort, 0, ExportResult::OtherError,
         QStringLiteral("A network error occurred: Connection refused")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        startServer(StandInSigningServer::Options{token, key});
        server->setSignReply(c.reply, c.httpStatus);
        const C2paSignResult result = sign(configuration());
        EXPECT_EQ(result.errorType, c.type);
        if (c.message.endsWith(QLatin1String("...")))
            EXPECT_TRUE(result.message.startsWith(c.message.chopped(3))) << result.message.toStdString();
        else
            EXPECT_EQ(result.message, c.message);
        // A refused signature never leaves a file behind, least of all one that looks signed.
        EXPECT_FALSE(QFile::exists(outputPath()));
    }
    // The library's own text is only in the log: the user sees the service's message.
    EXPECT_TRUE(log.all().contains(QStringLiteral("Remote signing failed. See C2paSigner for details.")));
}

TEST_F(C2paServiceTest, AnEmptyTokenFailsWithoutARequest) {
    C2paConfiguration config = configuration();
    config.authToken1.clear();
    const C2paSignResult result = sign(config);
    EXPECT_EQ(result.errorType, ExportResult::OtherError);
    EXPECT_EQ(result.message, QStringLiteral("Authentication token (authToken1) is missing."));
    EXPECT_EQ(server->requestCount(), 1); // the chain only
}

TEST_F(C2paServiceTest, ARaisedCancelFlagEndsAStalledSigningAtOnce) {
    server->setSignReply(StandInSigningServer::SignReply::Stall);
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 120000;
    auto flag = QSharedPointer<QAtomicInt>::create(0);
    // Raised from another thread while the pool thread waits, as the export queue does when the window closes.
    std::thread raiser([flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        flag->storeRelease(1);
    });
    QElapsedTimer clock;
    clock.start();
    const C2paSignResult result = sign(config, flag);
    raiser.join();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(result.errorType, ExportResult::OtherError);
    EXPECT_EQ(result.message, QStringLiteral("Signing was cancelled."));
    EXPECT_FALSE(QFile::exists(outputPath()));
}

TEST_F(C2paServiceTest, TakesTheInstallationsConfigurationAndTheGivenDeviceId) {
    const QString path = dir.filePath(QStringLiteral("installation.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    startTimeStamps();
    const QString roots = dir.filePath(QStringLiteral("tsa roots.pem"));
    ASSERT_TRUE(writeFile(roots, timeStamps->rootPem()));
    file.write(QByteArray("[signing]\nserviceUrl=https://signing.test.invalid/\n"
                          "timestampAuthorityUrl=http://tsa.test.invalid/stamp\naccountToken=") +
               token + "\nhmacKey=" + key + "\ntimestampRoots=" + roots.toUtf8() + "\n");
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
    // The time stamp's roots: the file the installation names, then the system's CA bundle.
    EXPECT_TRUE(config.timestampTrustAnchors.startsWith(timeStamps->rootPem()));
    EXPECT_GT(config.timestampTrustAnchors.count("-----BEGIN CERTIFICATE-----"), 10);
}

TEST_F(C2paServiceTest, ATimeStampThatChainsToNoConfiguredRootFailsTheSigningAndNamesTheAuthority) {
    startTimeStamps();
    // The roots of another authority and the system's: neither issued this authority's certificate.
    StandInTimeStampAuthority other{StandInTimeStampAuthority::Options{}};
    C2paConfiguration config = stampedConfiguration();
    // The authority is named by its host: its path and query, which may carry an account of the installation's,
    // are never shown or logged (the fixture finds no "SECRET" in the log).
    config.timestampAuthorityUrl += "?account=SECRET-of-the-query";
    config.timestampTrustAnchors = other.rootPem();
    for (const QSslCertificate& root : QSslConfiguration::systemCaCertificates())
        config.timestampTrustAnchors += root.toPem();
    const C2paSignResult result = sign(config);
    EXPECT_EQ(result.errorType, ExportResult::OtherError);
    EXPECT_TRUE(result.message.contains(QStringLiteral("The time-stamp authority ") + timeStamps->baseUrl() +
                                        QStringLiteral(" (Stand-in time-stamp authority) is not trusted")))
        << result.message.toStdString();
    EXPECT_FALSE(result.message.contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(result.message.contains(QStringLiteral("/tsa")));
    EXPECT_FALSE(QFile::exists(outputPath()));
    EXPECT_EQ(timeStamps->requestCount(), 1);
    EXPECT_EQ(server->requestCount(), 1) << "the signing service is not asked for a signature";
}

TEST_F(C2paServiceTest, AFailedCertificateRequestIsAnOtherErrorThatNamesIt) {
    server->setChainReply(StandInSigningServer::ChainReply::ServerError);
    const C2paSignResult result = sign(configuration());
    EXPECT_EQ(result.errorType, ExportResult::OtherError);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Failed to fetch public cert: ")))
        << result.message.toStdString();
    EXPECT_EQ(server->requestCount(), 1);
    EXPECT_TRUE(log.messages(QtInfoMsg).contains(QStringLiteral("[C2PA] Starting remote signing for: \"") +
                                                 inputPath() + QLatin1Char('"')));
    EXPECT_TRUE(log.messages(QtWarningMsg)
                    .contains(QStringLiteral("[C2PA] Signing failed. Raw error from wrapper: \"") + result.message +
                              QLatin1Char('"')));
    EXPECT_FALSE(QFile::exists(outputPath()));
}

TEST_F(C2paServiceTest, AnInstallationWithoutSigningServiceSaysSo) {
    // The test data tree holds no installation configuration.
    C2paSignResult result;
    onPoolThread([&] {
        C2paService service(QString::fromLatin1(deviceId));
        result = service.signFile(dir.filePath("in.png"), dir.filePath("out.png"), QStringLiteral("{}"),
                                  QStringLiteral("{}"), dir.filePath("in.png"), QImage(), QImage(), QImage());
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
