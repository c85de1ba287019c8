#include "C2paService.h"

#include "AppConfig.h"
#include "C2paSigner.h"
#include "C2paWrapper.h"
#include "InstallationConfig.h"
#include "RegularFile.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// More than the root certificates an installation names hold, all files together (a bundle of every public
// authority's roots is some 200 KB).
constexpr qint64 maxRootsBytes = 4 * 1024 * 1024;

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The roots a time stamp may chain to: the files the installation names, then the system's CA bundle. Only regular
// files are read (a pipe would hold every signed export and every preview's check for ever), within one bound for
// all of them together.
QByteArray readTimeStampRoots(const QStringList& files) {
    QByteArray pem;
    for (const QString& path : files) {
        RegularFile file(path, maxRootsBytes - pem.size());
        const QByteArray bytes = file.readAll();
        if (bytes.isNull()) {
            qWarning().noquote() << "[C2PA] The time-stamp root file" << path << "is not read:" << file.reason();
            continue;
        }
        pem += bytes + '\n';
    }
    for (const QSslCertificate& root : QSslConfiguration::systemCaCertificates())
        pem += root.toPem();
    return pem;
}

// Read once for each list of files (the installation names one), however many exports ask.
QByteArray timeStampRoots(const InstallationConfig& installation) {
    static QMutex mutex;
    static QHash<QStringList, QByteArray> read;
    const QStringList files = installation.timestampRootFiles();
    QMutexLocker lock(&mutex);
    const auto found = read.constFind(files);
    if (found != read.constEnd())
        return found.value();
    return *read.insert(files, readTimeStampRoots(files));
}

} // namespace

C2paService::C2paService(QObject* parent)
    : C2paService(configurationFor(InstallationConfig::shared(), QString()), {}, parent) {}

C2paService::C2paService(const QString& deviceId, QSharedPointer<QAtomicInt> cancelFlag, QObject* parent)
    : C2paService(configurationFor(InstallationConfig::shared(), deviceId), std::move(cancelFlag), parent) {}

C2paService::C2paService(const C2paConfiguration& configuration, QSharedPointer<QAtomicInt> cancelFlag, QObject* parent)
    : QObject(parent)
    , signer(new RemoteSigning::C2paSigner(configuration, std::move(cancelFlag))) {}

C2paService::~C2paService() {
    delete signer;
}

C2paConfiguration C2paService::configurationFor(const InstallationConfig& installation, const QString& deviceId) {
    const AppConfig* app = AppConfig::shared();
    C2paConfiguration configuration;
    configuration.serviceBaseUrl = installation.signingServiceUrl().toUtf8();
    configuration.installationRefusal = installation.signingRefusal().toUtf8();
    configuration.publicCertPath = app->publicCertPath.toUtf8();
    configuration.signPath = app->signPath.toUtf8();
    configuration.authToken1 = installation.accountToken();
    configuration.deviceId = deviceId.toUtf8();
    configuration.hmacKey = installation.hmacKey();
    configuration.timestampAuthorityUrl = installation.timestampAuthorityUrl().toUtf8();
    // Asked for our own time stamps and for those in a source's content credentials alike.
    configuration.timestampTrustAnchors = timeStampRoots(installation);
    return configuration;
}

C2paSignResult C2paService::signFile(const QString& inputPath, const QString& outputPath, const QString& manifestJson,
                                     const QString& ingredientJson, const QString& ingredientSourcePath,
                                     const QImage& ingredientThumbnail, const QImage& claimThumbnail,
                                     const QImage& icon) {
    qInfo().noquote() << "[C2PA] Starting remote signing for:" << quoted(inputPath);
    C2paSignResult result;
    try {
        QByteArray errorText;
        if (signer->signFile(inputPath.toUtf8(), outputPath.toUtf8(), manifestJson.toUtf8(), ingredientJson.toUtf8(),
                             ingredientSourcePath.toUtf8(), ingredientThumbnail, claimThumbnail, icon, errorText)) {
            qInfo().noquote() << "[C2PA] Signing successful. Output:" << quoted(outputPath);
            result.errorType = ExportResult::NoError;
            return result;
        }
        qWarning().noquote() << "[C2PA] Signing failed. Raw error from wrapper:"
                             << quoted(QString::fromUtf8(errorText));
        // Failures before or after the request to the service leave the remote result without a message.
        const RemoteSignResult remote = signer->getLastRemoteSignResult();
        result.errorType = remote.status == 1 ? ExportResult::RateLimitExceeded : ExportResult::OtherError;
        result.message = QString::fromUtf8(remote.errorMessage.isEmpty() ? errorText : remote.errorMessage);
    } catch (const std::exception& failure) {
        qWarning().noquote() << "[C2PA] Signing threw an unhandled exception:" << failure.what();
        result.errorType = ExportResult::OtherError;
        result.message = QString::fromUtf8(failure.what());
    } catch (...) {
        const QString text = QStringLiteral("An unknown error occurred while signing.");
        qWarning().noquote() << "[C2PA] Signing threw an unhandled exception:" << text;
        result.errorType = ExportResult::OtherError;
        result.message = text;
    }
    return result;
}

bool C2paService::fileHasC2pa(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    try {
        return C2paWrapper::hasManifest(std::filesystem::path(
            std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), size_t(utf8.size()))));
    } catch (const std::exception& failure) {
        qWarning().noquote() << "[C2PA] Exception during fileHasC2pa check:" << failure.what();
        return false;
    }
}
