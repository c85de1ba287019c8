// What a hostile reply costs the signer: each case starts the stand-in signing service (and time-stamp authority)
// on 127.0.0.1 in one of its hostile modes and signs one small PNG through the content-credential service with the
// real 30 s deadline, in a child process of its own under /usr/bin/time and an address-space cap, which reports the
// outcome; the wall time and the peak resident size are /usr/bin/time's.
//
//   measure_hostile_replies                 every case, a table in Markdown on standard output
//   measure_hostile_replies --case NAME     one case in this process (what the table's children run)
#include "C2paConfiguration.h"
#include "C2paManifestBuilder.h"
#include "C2paManifestInput.h"
#include "C2paService.h"
#include "C2paSignResult.h"
#include "StandInSigningServer.h"
#include "StandInTimeStampAuthority.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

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
    {"signed", "a signing that succeeds, stamped (for scale)", ChainReply::Chain, SignReply::Signature, 0, true},
};

const Case* findCase(const QString& name) {
    for (const Case& c : kCases)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

int runCase(const Case& c) {
    // Nothing a hostile reply does may take the machine with it.
    const rlimit cap{rlim_t(8) << 30, rlim_t(8) << 30};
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

    C2paConfiguration configuration;
    configuration.serviceBaseUrl = server.baseUrl().toUtf8();
    configuration.publicCertPath = "/api/public-cert-chain";
    configuration.signPath = "/api/sign/";
    configuration.authToken1 = kToken;
    configuration.deviceId = "measure-device";
    configuration.hmacKey = kKey;
    if (c.stamped) {
        configuration.timestampAuthorityUrl = authority.url().toUtf8();
        configuration.timestampTrustAnchors = authority.rootPem();
    }
    configuration.replyTimeoutMs = 30000;

    C2paManifestInput manifest;
    manifest.claimGenerator = QStringLiteral("Measure");
    manifest.claimGeneratorVersion = QStringLiteral("1");
    manifest.sourcePath = input;
    manifest.exportFormat = QStringLiteral("PNG");
    manifest.title = QStringLiteral("output.png");
    const C2paManifestBuilder builder(manifest);
    C2paService service(configuration, {});
    QElapsedTimer clock;
    clock.start();
    const C2paSignResult result =
        service.signFile(input, folder.filePath(QStringLiteral("output.png")), builder.build(),
                         builder.generateIngredientJson(), input, {}, {}, {});
    std::printf("outcome\t%s\n", result.errorType == ExportResult::NoError
                                     ? "signed"
                                     : qPrintable(result.message.left(160).replace(QLatin1Char('\n'), ' ')));
    std::printf("elapsed\t%.1f\n", double(clock.elapsed()) / 1000.0);
    return 0;
}

int runAll(const QString& program) {
    std::printf("| case | what | outcome | wall s | peak RSS MB |\n|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (const Case& c : kCases) {
        QProcess child;
        child.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("time\t%e\t%M"), program,
                                                      QStringLiteral("--case"), QLatin1String(c.name)});
        child.waitForFinished(300000);
        QString outcome = QStringLiteral("(no outcome: exit %1)").arg(child.exitCode());
        QString wall, peak;
        for (const QString& line :
             QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError()).split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.value(0) == QLatin1String("outcome"))
                outcome = fields.value(1);
            else if (fields.value(0) == QLatin1String("time")) {
                wall = fields.value(1);
                peak = QString::number(fields.value(2).toLongLong() / 1024);
            } else if (line.contains(QLatin1String("terminate")) || line.contains(QLatin1String("bad_alloc")))
                outcome = line.trimmed();
        }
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
    const qsizetype at = arguments.indexOf(QStringLiteral("--case"));
    if (at < 0)
        return runAll(app.applicationFilePath());
    const Case* chosen = findCase(arguments.value(at + 1));
    if (!chosen) {
        std::fprintf(stderr, "unknown case\n");
        return 2;
    }
    return runCase(*chosen);
}
