// Signed exports through the queue, the export task's own signing step and the content-credential service, against
// the local stand-in of the signing service; signed files are checked by a reader that is not ours.
#include "SigningFixture.h"

#include "AppConfig.h"
#include "C2paService.h"
#include "ExportDestination.h"
#include "ExportManager.h"
#include "ExportTestSupport.h"
#include "IndependentReaders.h"
#include "InstallationConfig.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ExportTestSupport;

namespace {

struct Outcome {
    QStringList failures; // "message|type"
    int succeeded = -1;
    int failed = -1;
    bool finished = false;
};

class ExportSigningTest : public SigningFixture {
protected:
    void SetUp() override {
        AppConfig::shared();
        SigningFixture::SetUp();
        ASSERT_TRUE(sources.isValid() && folder.isValid());
        source = sources.filePath("IMG_0042.png");
        ASSERT_TRUE(testImage(96, 64).save(source));
    }
    void TearDown() override {
        EXPECT_EQ(exportCacheEntries(), QStringList());
        SigningFixture::TearDown();
    }

    ExportJob signedJob(const QString& format, const ProfileData& target) const {
        ExportJob j = job(source, folder.path(), format, target);
        j.embedC2pa = true;
        j.contentCredentials = {true, "Ada Author", "https://ada.test", false};
        j.deviceId = QString::fromLatin1(deviceId);
        return j;
    }

    // The manager signs through the stand-in with the task's own signing step.
    void useStandIn(ExportManager& manager, C2paConfiguration config) const {
        manager.setSigner(
            [config](const ExportSigningRequest& request) { return ExportSigning::signWith(config, request); });
    }

    static void record(ExportManager& manager, Outcome& outcome) {
        QObject::connect(&manager, &ExportManager::exportFailed,
                         [&outcome](const QString&, const QString& error, ExportResult::C2paErrorType type) {
                             outcome.failures.append(error + QLatin1Char('|') + QString::number(int(type)));
                         });
        QObject::connect(&manager, &ExportManager::exportFinished, [&outcome](int s, int f) {
            outcome.succeeded = s;
            outcome.failed = f;
            outcome.finished = true;
        });
    }

    // Exports job through a queue that signs with config, and waits for the queue to finish.
    Outcome exportOne(const C2paConfiguration& config, const ExportJob& job) const {
        ExportManager manager;
        useStandIn(manager, config);
        Outcome outcome;
        record(manager, outcome);
        manager.startExport({job});
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
        return outcome;
    }

    // The job failed with failure ("message|type") and left no file in the folder and nothing in the export cache.
    void expectFailureWithoutTrace(const Outcome& outcome, const QString& failure) const {
        EXPECT_EQ(outcome.failures, QStringList({failure}));
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        EXPECT_TRUE(exportCacheEntries().isEmpty());
    }

    QTemporaryDir sources, folder;
    QString source;
};

} // namespace

TEST_F(ExportSigningTest, ASignedExportValidatesAndNamesItselfAndItsProfile) {
    ExportManager manager;
    useStandIn(manager, configuration());
    Outcome outcome;
    record(manager, outcome);
    manager.startExport({signedJob("JPEG", catalogueProfile("Adobe RGB (1998)"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
    ASSERT_EQ(outcome.succeeded, 1) << outcome.failures.join(", ").toStdString();

    const QStringList files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    const QString file = folder.filePath(files.first());
    EXPECT_TRUE(C2paService().fileHasC2pa(file));
    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(file);
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_TRUE(report.found);
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();

    // The device identifier copied into the job reached the service.
    const QList<StandInRecord> requests = server->requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].request.header("X-Device-ID"), QByteArray(deviceId));

    // ExifTool reads the manifest: it names the file as it is called and the profile it is written with, and the
    // profile is still embedded.
    const IndependentReaders::ExifToolRun run = IndependentReaders::exiftool({"-j", "-G3", "-a", "-u", file});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains(files.first())) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Embedded Profile 'Adobe RGB (1998)'"));
    EXPECT_TRUE(run.output.contains("Ada Author"));
    EXPECT_EQ(QJsonDocument::fromJson(IndependentReaders::exiftool({"-j", "-ProfileDescription", file}).bytes)
                  .array()
                  .at(0)
                  .toObject()
                  .value("ProfileDescription")
                  .toString(),
              "Adobe RGB (1998)");
}

TEST_F(ExportSigningTest, ReExportingASignedExportKeepsItsHistory) {
    Outcome outcome = exportOne(configuration(), signedJob("JPEG", catalogueProfile("sRGB")));
    ASSERT_EQ(outcome.succeeded, 1) << outcome.failures.join(", ").toStdString();
    const QString first = folder.filePath(filesIn(folder.path()).value(0));
    const IndependentReaders::C2paTsReport original = IndependentReaders::c2paTs(first);
    ASSERT_TRUE(original.isValid) << original.describe().toStdString();

    // The signed export is the source of the next one, as a user re-exports a file of their own.
    QTemporaryDir again;
    ExportJob job = signedJob("PNG", catalogueProfile("Adobe RGB (1998)"));
    job.sourcePath = first;
    job.exportFolder = again.path();
    outcome = exportOne(configuration(), job);
    ASSERT_EQ(outcome.succeeded, 1) << outcome.failures.join(", ").toStdString();
    const QString second = again.filePath(filesIn(again.path()).value(0));

    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(second);
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();
    EXPECT_EQ(report.manifests, QStringList({original.label, report.label}));
    ASSERT_EQ(report.ingredients.size(), 1);
    const IndependentReaders::IngredientReport& ingredient = report.ingredients.first();
    EXPECT_EQ(ingredient.title, QFileInfo(first).fileName());
    EXPECT_EQ(ingredient.linkedLabel, original.label);
    EXPECT_TRUE(ingredient.linkMatches);
    EXPECT_TRUE(ingredient.records("claimSignature.validated"));
    EXPECT_TRUE(ingredient.records("assertion.dataHash.match"));
    EXPECT_FALSE(ingredient.records("assertion.dataHash.mismatch"));
    const QString listing = IndependentReaders::exiftool({"-a", "-G1", second}).output.simplified();
    EXPECT_TRUE(listing.contains("[JUMBF] JUMD Label : " + original.label));
    EXPECT_TRUE(listing.contains("[JUMBF] JUMD Label : " + report.label));
}

TEST_F(ExportSigningTest, TheCredentialsNameTheFileAsWrittenWhenTheNameIsTakenWhileSigning) {
    // While the file is signed, another export of the same name arrives and is put in place before it.
    const QString other = sources.filePath("other export.png");
    ASSERT_TRUE(testImage(8, 8).save(other));
    QString arrivedAs;
    const C2paConfiguration config = configuration();
    ExportManager manager;
    manager.setSigner([&, config](const ExportSigningRequest& request) {
        arrivedAs = ExportDestination::place(other, folder.path(), request.title);
        return ExportSigning::signWith(config, request);
    });
    Outcome outcome;
    record(manager, outcome);
    manager.startExport({signedJob("PNG", catalogueProfile("sRGB"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
    ASSERT_EQ(outcome.succeeded, 1) << outcome.failures.join(", ").toStdString();

    const QStringList files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 2);
    ASSERT_FALSE(arrivedAs.isEmpty());
    const QString name = files.first() == QFileInfo(arrivedAs).fileName() ? files.last() : files.first();
    EXPECT_TRUE(name.startsWith("IMG_0042_")) << name.toStdString();
    EXPECT_NE(QFileInfo(arrivedAs).fileName(), name) << "the other export went past the claimed name";
    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(folder.filePath(name));
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();
    EXPECT_EQ(report.title.toStdString(), name.toStdString());
}

TEST_F(ExportSigningTest, ACmykExportIsSignedAsTheCmykFileItIs) {
    ExportManager manager;
    useStandIn(manager, configuration());
    Outcome outcome;
    record(manager, outcome);
    manager.startExport({signedJob("JPEG", fileProfile(kCmykProfile))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
    ASSERT_EQ(outcome.succeeded, 1) << outcome.failures.join(", ").toStdString();
    const QString file = folder.filePath(filesIn(folder.path()).value(0));
    const IndependentReaders::C2paTsReport report = IndependentReaders::c2paTs(file);
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    EXPECT_TRUE(report.isValid) << report.describe().toStdString();
    const IndependentReaders::ExifToolRun run =
        IndependentReaders::exiftool({"-j", "-ColorSpaceData", "-a", "-u", file});
    EXPECT_TRUE(run.output.contains("\"CMYK\"")) << run.output.toStdString();
    EXPECT_TRUE(IndependentReaders::exiftool({"-a", "-u", file}).output.contains("Embedded Profile 'default_cmyk'"));
}

TEST_F(ExportSigningTest, AFaultOfTheServiceFailsTheJobWithItsMessageAndCategory) {
    using SignReply = StandInSigningServer::SignReply;
    struct Case {
        SignReply reply;
        int status;
        QString failure;
    };
    const Case cases[] = {
        {SignReply::HttpStatus, 429,
         "The signing service is currently busy. Please try again in a few moments. (Error: Rate Limit Exceeded)|1"},
        {SignReply::HttpStatus, 502,
         "The signing service is temporarily unavailable. Please try again later. (Error: 502)|2"},
        {SignReply::WrongSignature, 0,
         "The signing service returned a signature that does not match its certificate.|2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        startServer(StandInSigningServer::Options{token, key});
        server->setSignReply(c.reply, c.status);
        expectFailureWithoutTrace(exportOne(configuration(), signedJob("PNG", catalogueProfile("sRGB"))), c.failure);
    }
}

TEST_F(ExportSigningTest, ARedirectFailsTheJobAndNothingReachesTheOtherHost) {
    using ChainReply = StandInSigningServer::ChainReply;
    using SignReply = StandInSigningServer::SignReply;
    struct Case {
        ChainReply chain;
        SignReply sign;
        QString failure;
    };
    const Case cases[] = {
        {ChainReply::Redirect, SignReply::Signature,
         "Failed to fetch public cert: the signing service answered with a redirect to another address (HTTP 307), "
         "which is not followed.|2"},
        {ChainReply::Chain, SignReply::Redirect,
         "The signing service answered with a redirect to another address (HTTP 307), which is not followed.|2"},
    };
    StandInSigningServer elsewhere(StandInSigningServer::Options{token, key});
    ASSERT_TRUE(elsewhere.start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        server->setRedirectTarget(elsewhere.baseUrl().toUtf8());
        server->setChainReply(c.chain);
        server->setSignReply(c.sign);
        expectFailureWithoutTrace(exportOne(configuration(), signedJob("JPEG", catalogueProfile("sRGB"))), c.failure);
    }
    // The time-stamp authority's redirect, to another authority.
    server->setChainReply(ChainReply::Chain);
    server->setSignReply(SignReply::Signature);
    startTimeStamps();
    StandInTimeStampAuthority otherAuthority{StandInTimeStampAuthority::Options{}};
    ASSERT_TRUE(otherAuthority.start());
    timeStamps->setRedirectTarget(otherAuthority.baseUrl().toUtf8());
    timeStamps->setFailure(StandInTimeStampAuthority::Failure::Redirect);
    expectFailureWithoutTrace(exportOne(stampedConfiguration(), signedJob("JPEG", catalogueProfile("sRGB"))),
                              "c2pa_builder_sign failed: The time-stamp authority answered with a redirect to another "
                              "address (HTTP 307), which is not followed.|2");
    EXPECT_EQ(elsewhere.requestCount(), 0);
    EXPECT_EQ(otherAuthority.requestCount(), 0);
}

TEST_F(ExportSigningTest, AnAuthorityThatGivesNoGoodTimeStampFailsTheJobBeforeAnythingIsSigned) {
    using Failure = StandInTimeStampAuthority::Failure;
    struct Case {
        Failure failure;
        QString message;
    };
    const Case cases[] = {
        {Failure::HttpError, "The time-stamp authority answered with an error (HTTP 500)."},
        {Failure::NotDer, "The time-stamp authority's reply is not a time-stamp response."},
        {Failure::WrongImprint, "The time-stamp authority's token covers other data than it was asked to stamp."},
        {Failure::WrongNonce, "The time-stamp authority's token answers another request: its nonce differs."},
        {Failure::Rejection,
         "The time-stamp authority refused the time stamp (rejection: Refused as the stand-in was told to.)."},
        {Failure::Stall, "The time-stamp authority did not answer in time."},
        {Failure::WithoutTimeStampingUsage,
         "The time-stamp authority's token is not signed by a certificate for time stamping."},
    };
    startTimeStamps();
    C2paConfiguration config = stampedConfiguration();
    config.replyTimeoutMs = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        timeStamps->setFailure(c.failure);
        expectFailureWithoutTrace(exportOne(config, signedJob("PNG", catalogueProfile("sRGB"))),
                                  "c2pa_builder_sign failed: " + c.message + "|2");
    }
    // The authority is asked first: none of these cost a request to the signing service.
    for (const StandInRecord& record : server->requests())
        EXPECT_EQ(record.request.path, "/api/public-cert-chain");
    EXPECT_EQ(timeStamps->requestCount(), int(std::size(cases)));
}

TEST_F(ExportSigningTest, CancellingWhileTheServiceStallsIsACancellationNotAFailure) {
    server->setSignReply(StandInSigningServer::SignReply::Stall);
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 120000;
    ExportManager manager;
    useStandIn(manager, config);
    Outcome outcome;
    record(manager, outcome);
    QObject::connect(&manager, &ExportManager::updateSlot, &manager, [&](int, const QString&, const QString& step) {
        if (step == AppConfig::shared()->strings.exportProcess.embedding) {
            // Give the request time to reach the stalled service.
            QTimer::singleShot(300, &manager, &ExportManager::cancelExport);
        }
    });
    QElapsedTimer clock;
    clock.start();
    manager.startExport({signedJob("PNG", catalogueProfile("sRGB"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(outcome.succeeded, 0);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_TRUE(outcome.failures.isEmpty());
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(ExportSigningTest, ClosingWhileTheServiceStallsEndsTheWaitAtOnce) {
    server->setSignReply(StandInSigningServer::SignReply::Stall);
    C2paConfiguration config = configuration();
    config.replyTimeoutMs = 120000;
    auto manager = std::make_unique<ExportManager>();
    useStandIn(*manager, config);
    bool embedding = false;
    QObject::connect(manager.get(), &ExportManager::updateSlot, [&](int, const QString&, const QString& step) {
        embedding = embedding || step == AppConfig::shared()->strings.exportProcess.embedding;
    });
    manager->startExport({signedJob("PNG", catalogueProfile("sRGB"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return embedding && server->requestCount() >= 2; }, 60000));
    QElapsedTimer clock;
    clock.start();
    manager.reset();
    // Well within the destructor's bound: the flag, not the bound, ended the wait.
    EXPECT_LT(clock.elapsed(), ExportManager::kShutdownWaitMs / 2);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

// The check a signed run starts with: one message for each reason the signing cannot start, in the user's language
// with the reason after it, and nothing sent where nothing may go.
TEST_F(ExportSigningTest, TheSigningCheckSaysWhySigningCannotStart) {
    const AppStrings& texts = AppConfig::shared()->strings;
    const auto& unavailable = texts.exportProcess.signingUnavailable;
    const auto details = [&](const QString& message, const char* reason) {
        return message + QStringLiteral("\n\n") + texts.common.details + QStringLiteral(": ") + QLatin1String(reason);
    };
    const QByteArray password = "secret-pa55";
    C2paConfiguration none = configuration();
    none.serviceBaseUrl.clear();
    C2paConfiguration plain = configuration();
    plain.serviceBaseUrl = "http://signing.example.invalid";
    C2paConfiguration withUser = configuration();
    withUser.serviceBaseUrl.replace("://", "://user:" + password + "@");
    C2paConfiguration stampWithUser = configuration();
    stampWithUser.timestampAuthorityUrl = "http://user:" + password + "@127.0.0.1:9/tsa";
    const struct {
        const char* what;
        C2paConfiguration configuration;
        QString message;
    } cases[] = {
        {"no service", none, unavailable.noService},
        {"plain HTTP to a host", plain,
         details(unavailable.badAddress, "the signing service address must begin with https://.")},
        {"a password in the address", withUser,
         details(unavailable.badAddress, "the signing service address holds a user name or password, which is not "
                                         "sent: the installation's credentials have settings of their own.")},
        {"a password in the time-stamp address", stampWithUser,
         details(unavailable.badAddress,
                 "The time-stamp authority's address holds a user name or password, which is not sent.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString message = ExportSigning::checkWith(c.configuration, {});
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(message.contains(QLatin1String(password)));
    }
    EXPECT_EQ(server->requestCount(), 0);

    // A service that answers lets the run go; one that cannot be reached stops it, with the reason.
    EXPECT_EQ(ExportSigning::checkWith(configuration(), {}), QString());
    EXPECT_EQ(server->requestCount(), 1);
    EXPECT_EQ(server->requests()[0].request.path, "/api/public-cert-chain");
    server->setChainReply(StandInSigningServer::ChainReply::NotFound);
    EXPECT_EQ(ExportSigning::checkWith(configuration(), {}),
              details(unavailable.unreachable,
                      "Failed to fetch public cert: the signing service answered with an error (HTTP 404)."));
    server->stop();
    EXPECT_EQ(ExportSigning::checkWith(configuration(), {}),
              details(unavailable.unreachable, "Failed to fetch public cert: Connection refused"));
}

// An installation.ini holding the account token and the key that other users of the computer can read is not used:
// the signed run stops before anything is sent, saying which file it is and how to mend it; at mode 600 it signs.
TEST_F(ExportSigningTest, ASecretConfigurationOthersCanReadStopsTheRunWithTheFix) {
    const QString ini = folder.filePath(QStringLiteral("installation.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[signing]\nserviceUrl=" + server->baseUrl().toUtf8() + "\naccountToken=" + token + "\nhmacKey=" + key +
               "\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther));
    const C2paConfiguration exposed = C2paService::configurationFor(InstallationConfig(ini), QString());
    EXPECT_TRUE(exposed.authToken1.isEmpty());
    EXPECT_TRUE(exposed.hmacKey.isEmpty());
    const AppStrings& texts = AppConfig::shared()->strings;
    const QString message = ExportSigning::checkWith(exposed, {});
    EXPECT_TRUE(message.startsWith(texts.exportProcess.signingUnavailable.exposedConfiguration +
                                   QStringLiteral("\n\n") + texts.common.details + QStringLiteral(": ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(ini));
    EXPECT_TRUE(message.endsWith(QStringLiteral("chmod 600 \"") + ini + QLatin1Char('"'))) << message.toStdString();
    // Signing through it is refused the same way, before anything is sent.
    ExportJob job = signedJob(QStringLiteral("PNG"), ProfileData());
    const Outcome outcome = exportOne(exposed, job);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_TRUE(outcome.failures[0].contains(QStringLiteral("chmod 600"))) << outcome.failures[0].toStdString();
    EXPECT_EQ(server->requestCount(), 0);
    QFile::remove(ini);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[signing]\nserviceUrl=" + server->baseUrl().toUtf8() + "\naccountToken=" + token + "\nhmacKey=" + key +
               "\n");
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const C2paConfiguration kept = C2paService::configurationFor(InstallationConfig(ini), QString());
    EXPECT_EQ(kept.authToken1, token);
    EXPECT_EQ(ExportSigning::checkWith(kept, {}), QString());
    QFile::remove(ini);
}

// A service certificate that C2PA's certificate profile refuses stops a signed run once, before anything is
// converted, naming what is wrong: nothing is signed and no file is left. The controls sign, and their files hold
// for the C2PA reference implementation.
TEST_F(ExportSigningTest, AServiceCertificateReadersRefuseStopsTheRunOnceNamingWhatIsWrong) {
    using Request = StandInAuthority::Request;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const AppStrings& texts = AppConfig::shared()->strings;
    struct Case {
        const char* what;
        std::function<void(StandInSigningServer::Options&)> change;
        const char* problem; // what the message names after the reason's start; null: the run signs
    };
    const Case cases[] = {
        {"an RSA key of 1024 bits", [](auto& o) { o.leafCertificate.rsaBits = 1024; },
         "The signing certificate's RSA key has 1024 bits; C2PA asks for 2048 at least."},
        {"signed with SHA-1", [](auto& o) { o.leafCertificate.signature = StandInAuthority::Signature::Sha1; },
         "The signing certificate is signed with an algorithm C2PA does not allow (sha1WithRSAEncryption)."},
        {"without an Authority Key Identifier", [](auto& o) { o.leafCertificate.authorityKeyId = false; },
         "The signing certificate has no Authority Key Identifier."},
        {"keyCertSign without the CA flag",
         [](auto& o) { o.leafCertificate.keyUsage = "critical,digitalSignature,keyCertSign"; },
         "The signing certificate's key usage allows signing certificates (keyCertSign) but it is no certificate "
         "authority's."},
        {"a good certificate", [](auto&) {}, nullptr},
        {"extra key usages",
         [](auto& o) {
             o.leafCertificate.keyUsage = "critical,digitalSignature,nonRepudiation,keyEncipherment";
             o.leafCertificate.extendedKeyUsage = "emailProtection,1.3.6.1.5.5.7.3.36,clientAuth";
         },
         nullptr},
        {"issued by an intermediate that has expired",
         [&](auto& o) {
             Request intermediate{StandInAuthority::Use::Intermediate, "Expired intermediate"};
             intermediate.notBefore = now.addYears(-3);
             intermediate.notAfter = now.addDays(-1);
             o.intermediate = intermediate;
         },
         nullptr},
        {"valid past the end of its root", [&](auto& o) { o.leafCertificate.notAfter = now.addYears(25); }, nullptr},
    };
    QStringList signedFiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInSigningServer::Options options{token, key};
        c.change(options);
        startServer(options);
        const C2paConfiguration config = configuration();
        ExportManager manager;
        useStandIn(manager, config);
        int checks = 0;
        manager.setSigningCheck([&checks, config](const QSharedPointer<QAtomicInt>& flag) {
            ++checks;
            return ExportSigning::checkWith(config, flag);
        });
        Outcome outcome;
        record(manager, outcome);
        QStringList unavailable;
        QObject::connect(&manager, &ExportManager::signingUnavailable,
                         [&unavailable](const QString& message, int) { unavailable.append(message); });
        manager.startExport({signedJob("PNG", catalogueProfile("sRGB")), signedJob("JPEG", catalogueProfile("sRGB"))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, 60000));
        EXPECT_EQ(checks, 1);
        if (!c.problem) {
            EXPECT_EQ(unavailable, QStringList());
            EXPECT_EQ(outcome.succeeded, 2) << outcome.failures.join(", ").toStdString();
            for (const QString& file : filesIn(folder.path())) {
                signedFiles.append(sources.filePath(QStringLiteral("%1 %2").arg(signedFiles.size()).arg(file)));
                ASSERT_TRUE(QFile::rename(folder.filePath(file), signedFiles.last()));
            }
            continue;
        }
        EXPECT_EQ(unavailable, QStringList({texts.exportProcess.signingUnavailable.certificateNotValid +
                                            QStringLiteral("\n\n") + texts.common.details +
                                            QStringLiteral(": The signing service's certificate cannot sign content "
                                                           "credentials. ") +
                                            QLatin1String(c.problem)}));
        EXPECT_EQ(outcome.failures, QStringList()) << "one report, not one per job";
        EXPECT_EQ(outcome.succeeded, 0);
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        ASSERT_EQ(server->requestCount(), 1) << "nothing is sent to be signed";
        EXPECT_EQ(server->requests()[0].request.path, "/api/public-cert-chain");
    }

    ASSERT_EQ(signedFiles.size(), 8);
    if (const QString unavailable = IndependentReaders::referenceUnavailable(); !unavailable.isEmpty())
        GTEST_SKIP() << unavailable.toStdString();
    QString failure;
    const QStringList broken =
        IndependentReaders::notIntact(IndependentReaders::referenceVerdicts(signedFiles, &failure));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(broken, QStringList());
}
