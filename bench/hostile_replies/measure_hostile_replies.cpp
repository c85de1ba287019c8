// What a hostile reply costs the signer: each case starts the stand-in signing service (and time-stamp authority)
// on 127.0.0.1 in one of its hostile modes and signs one small PNG through the content-credential service with the
// real 30 s deadline, in a child process of its own under /usr/bin/time and an address-space cap, which reports the
// outcome; the wall time and the peak resident size are /usr/bin/time's.
//
//   measure_hostile_replies [--cap-mb N] [--deadline-s S]  every case, a table in Markdown on standard output;
//                                                   each child is held to N MB of address space (default 6000) and
//                                                   killed after S seconds (default 120)
//   measure_hostile_replies --case NAME [--cap-mb N] one case in this process (what the table's children run)
#include "C2paConfiguration.h"
#include "C2paManifestBuilder.h"
#include "C2paManifestInput.h"
#include "C2paService.h"
#include "C2paSignResult.h"
#include "InstallationConfig.h"
#include "StandInSigningServer.h"
#include "StandInTimeStampAuthority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

constexpr const char* kToken = "measure-account-token";
constexpr const char* kKey = "measure-hmac-key-0123456789abcdef0123456"; // 40 bytes

using SignReply = StandInSigningServer::SignReply;
using ChainReply = StandInSigningServer::ChainReply;
using Failure = StandInTimeStampAuthority::Failure;

struct Case {
    const char* name;
    const char* what;
    ChainReply chain = ChainReply::Chain;
    SignReply sign = SignReply::Signature;
    int signStatus = 0;
    bool stamped = false;
    Failure stamp = Failure::None;
    int stampStatus = 500;
    // The service's address carries a user name and this password: whether it reaches the message or the log.
    const char* password = nullptr;
    // The installation names this file of time-stamp roots ("pipe": a pipe of its own), read as every signed
    // export's service reads the installation's roots.
    const char* roots = nullptr;
    // The answer the signing service (SignReply::Given) or the authority (Failure::Given) gives as it is.
    StandInAnswer (*given)() = nullptr;
};

const Case kCases[] = {
    {"chain-endless", "certificate chain: endless chunked 200", ChainReply::Endless},
    {"sign-endless", "signing: endless chunked 200", ChainReply::Chain, SignReply::Endless, 200},
    {"sign-401-endless", "signing: 401 with an endless body", ChainReply::Chain, SignReply::Endless, 401},
    {"sign-gzip-bomb", "signing: gzip bomb (256 MiB inflated)", ChainReply::Chain, SignReply::GzipBomb},
    {"sign-header-flood", "signing: header lines without end", ChainReply::Chain, SignReply::HeaderFlood},
    {"tsa-endless", "time stamp: endless chunked 200", ChainReply::Chain, SignReply::Signature, 0, true,
     Failure::Endless, 200},
    {"tsa-401-endless", "time stamp: 401 with an endless body", ChainReply::Chain, SignReply::Signature, 0, true,
     Failure::Endless, 401},
    {"tsa-gzip-bomb", "time stamp: gzip bomb (256 MiB inflated)", ChainReply::Chain, SignReply::Signature, 0, true,
     Failure::GzipBomb},
    {"tsa-header-flood", "time stamp: header lines without end", ChainReply::Chain, SignReply::Signature, 0, true,
     Failure::HeaderFlood},
    {"userinfo-404", "service address with user:password@, the chain answers 404", ChainReply::NotFound,
     SignReply::Signature, 0, false, Failure::None, 500, "s3cret-pw"},
    {"roots-pipe", "stamped signing; the installation's time-stamp roots file is a pipe", ChainReply::Chain,
     SignReply::Signature, 0, true, Failure::None, 500, nullptr, "pipe"},
    {"roots-dev-zero", "stamped signing; the installation's time-stamp roots file is /dev/zero", ChainReply::Chain,
     SignReply::Signature, 0, true, Failure::None, 500, nullptr, "/dev/zero"},
    {"sign-gzip-empty-flood", "signing: close-framed gzip of empty blocks without end", ChainReply::Chain,
     SignReply::Given, 0, false, Failure::None, 500, nullptr, nullptr, StandInAnswer::endlessEmptyGzip},
    {"sign-deflate-then-flood", "signing: close-framed deflate of 27 bytes, then bytes without end", ChainReply::Chain,
     SignReply::Given, 0, false, Failure::None, 500, nullptr, nullptr, StandInAnswer::deflateThenEndless},
    {"tsa-gzip-empty-flood", "time stamp: close-framed gzip of empty blocks without end", ChainReply::Chain,
     SignReply::Signature, 0, true, Failure::Given, 500, nullptr, nullptr, StandInAnswer::endlessEmptyGzip},
    {"signed", "a signing that succeeds, stamped (for scale)", ChainReply::Chain, SignReply::Signature, 0, true},
};

// Every line the signer logs, to tell whether a password reached the log.
QByteArray& logged() {
    static QByteArray lines;
    return lines;
}

void keepLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    logged() += message.toUtf8() + '\n';
}

const Case* findCase(const QString& name) {
    for (const Case& c : kCases)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

int runCase(const Case& c, qint64 capMb) {
    // Nothing a hostile reply does may take the machine with it.
    const rlimit cap{rlim_t(capMb) << 20, rlim_t(capMb) << 20};
    setrlimit(RLIMIT_AS, &cap);
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("input.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    if (!image.save(input))
        return 2;

    StandInSigningServer::Options options{kToken, kKey};
    options.lifetimeMs = 180000;
    StandInSigningServer server(options);
    StandInTimeStampAuthority authority(StandInTimeStampAuthority::Options{64, 180000, false});
    if (!server.start() || (c.stamped && !authority.start()))
        return 2;
    server.setChainReply(c.chain);
    server.setSignReply(c.sign, c.signStatus);
    if (c.stamp != Failure::None)
        authority.setFailure(c.stamp, c.stampStatus);
    if (c.given && c.sign == SignReply::Given)
        server.setSignAnswer(c.given());
    if (c.given && c.stamp == Failure::Given)
        authority.setAnswer(c.given());

    QElapsedTimer clock;
    clock.start();
    C2paConfiguration configuration;
    if (c.roots) {
        QString roots = QLatin1String(c.roots);
        if (roots == QLatin1String("pipe")) {
            roots = folder.filePath(QStringLiteral("roots.pem"));
            ::mkfifo(QFile::encodeName(roots).constData(), 0600);
        }
        const QString ini = folder.filePath(QStringLiteral("installation.ini"));
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly) || file.write("[signing]\ntimestampRoots=" + roots.toUtf8() + '\n') <= 0)
            return 2;
        file.close();
        configuration = C2paService::configurationFor(InstallationConfig(ini), QString());
    }
    configuration.serviceBaseUrl = server.baseUrl().toUtf8();
    if (c.password)
        configuration.serviceBaseUrl.replace("://", QByteArray("://measure-user:") + c.password + '@');
    configuration.publicCertPath = "/api/public-cert-chain";
    configuration.signPath = "/api/sign/";
    configuration.authToken1 = kToken;
    configuration.deviceId = "measure-device";
    configuration.hmacKey = kKey;
    if (c.stamped) {
        configuration.timestampAuthorityUrl = authority.url().toUtf8();
        configuration.timestampTrustAnchors += authority.rootPem();
    }
    configuration.replyTimeoutMs = 30000;

    C2paManifestInput manifest;
    manifest.claimGenerator = QStringLiteral("Measure");
    manifest.claimGeneratorVersion = QStringLiteral("1");
    manifest.sourcePath = input;
    manifest.exportFormat = QStringLiteral("PNG");
    manifest.title = QStringLiteral("output.png");
    const C2paManifestBuilder builder(manifest);
    qInstallMessageHandler(keepLog);
    C2paService service(configuration, {});
    const C2paSignResult result =
        service.signFile(input, folder.filePath(QStringLiteral("output.png")), builder.build(),
                         builder.generateIngredientJson(), input, {}, {}, {});
    std::printf("outcome\t%s\n", result.errorType == ExportResult::NoError
                                     ? "signed"
                                     : qPrintable(result.message.left(160).replace(QLatin1Char('\n'), ' ')));
    if (c.password)
        std::printf("password\t%s in the message, %s in the log\n",
                    result.message.contains(QLatin1String(c.password)) ? "shown" : "not",
                    logged().contains(c.password) ? "written" : "not");
    std::printf("elapsed\t%.1f\n", double(clock.elapsed()) / 1000.0);
    return 0;
}

int runAll(const QString& program, qint64 capMb, int deadlineS) {
    std::printf("| case | what | outcome | wall s | peak RSS MB |\n|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const Case& c : kCases) {
        QProcess child;
        // A data folder of its own: the configuration record reads the installation's file from there.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            environment.insert(QLatin1String(name), home.path());
        child.setProcessEnvironment(environment);
        // A case that hangs is killed at its deadline (timeout is waited for by time, and waits for the case).
        child.start(QStringLiteral("/usr/bin/time"),
                    {QStringLiteral("-f"), QStringLiteral("time\t%e\t%M"), QStringLiteral("timeout"),
                     QStringLiteral("-s"), QStringLiteral("KILL"), QString::number(deadlineS), program,
                     QStringLiteral("--case"), QLatin1String(c.name), QStringLiteral("--cap-mb"),
                     QString::number(capMb)});
        child.waitForFinished((deadlineS + 30) * 1000);
        QString outcome = QStringLiteral("(no outcome: exit %1)").arg(child.exitCode());
        QString wall, peak;
        bool killed = false;
        for (const QString& line :
             QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("outcome"))
                outcome = fields.value(1);
            else if (fields.value(0) == QLatin1String("password"))
                outcome += QLatin1String("; password ") + fields.value(1);
            else if (fields.value(0) == QLatin1String("time")) {
                wall = fields.value(1);
                peak = QString::number(fields.value(2).toLongLong() / 1024);
            } else if (line.contains(QLatin1String("terminate")) || line.contains(QLatin1String("bad_alloc"))) {
                outcome = line.trimmed();
            } else if (line.startsWith(QLatin1String("Command exited with non-zero status 137")) ||
                       line.startsWith(QLatin1String("Command terminated by signal 9"))) {
                outcome = QStringLiteral("**hung: killed after %1 s**").arg(deadlineS);
                killed = true;
            }
        }
        // What a killed child held is not reported to its parent.
        if (killed)
            peak = QStringLiteral("n/a");
        std::printf("| %s | %s | %s | %s | %s |\n", c.name, c.what, qPrintable(outcome), qPrintable(wall),
                    qPrintable(peak));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype capAt = arguments.indexOf(QStringLiteral("--cap-mb"));
    const qint64 capMb = capAt < 0 ? 6000 : arguments.value(capAt + 1).toLongLong();
    if (capMb <= 0) {
        std::fprintf(stderr, "--cap-mb needs a number of megabytes\n");
        return 2;
    }
    const qsizetype at = arguments.indexOf(QStringLiteral("--case"));
    const qsizetype deadlineAt = arguments.indexOf(QStringLiteral("--deadline-s"));
    const int deadlineS = deadlineAt < 0 ? 120 : arguments.value(deadlineAt + 1).toInt();
    if (at < 0)
        return runAll(app.applicationFilePath(), capMb, deadlineS > 0 ? deadlineS : 120);
    const Case* chosen = findCase(arguments.value(at + 1));
    if (!chosen) {
        std::fprintf(stderr, "unknown case\n");
        return 2;
    }
    return runCase(*chosen, capMb);
}
