#include "ExportSigning.h"

#include "AppConfig.h"
#include "C2paManifestBuilder.h"
#include "C2paManifestInput.h"
#include "C2paService.h"
#include "C2paSigner.h"
#include "InstallationConfig.h"

#include <QImage>
#include <QImageReader>

namespace {

const QSize kIconSize(48, 48);

// The application icon drawn from its resource into an image: a QIcon would make its pixmap on this pool thread.
QImage applicationIcon() {
    QImageReader reader(QStringLiteral(":/Icons/Vistrel.png"));
    reader.setScaledSize(kIconSize);
    return reader.read();
}

// The user's text, then the reason in English (it names what the network or the configuration said).
QString withDetails(const QString& message, const QByteArray& reason) {
    const AppStrings& texts = AppConfig::shared()->strings;
    return message + QStringLiteral("\n\n") + texts.common.details + QStringLiteral(": ") + QString::fromUtf8(reason);
}

} // namespace

QString ExportSigning::checkContentCredentials(const QSharedPointer<QAtomicInt>& cancelFlag) {
    return checkWith(C2paService::configurationFor(InstallationConfig::shared(), QString()), cancelFlag);
}

QString ExportSigning::checkWith(const C2paConfiguration& configuration, const QSharedPointer<QAtomicInt>& cancelFlag) {
    const AppStrings::ExportProcess::SigningUnavailable& texts =
        AppConfig::shared()->strings.exportProcess.signingUnavailable;
    if (!configuration.installationRefusal.isEmpty())
        return withDetails(texts.exposedConfiguration, configuration.installationRefusal);
    if (configuration.serviceBaseUrl.isEmpty())
        return texts.noService;
    if (const QByteArray problem = configuration.serviceAddressProblem(); !problem.isEmpty())
        return withDetails(texts.badAddress, problem);
    if (!configuration.timestampAuthorityUrl.isEmpty()) {
        if (const QByteArray problem = C2paConfiguration::timestampAddressProblem(configuration.timestampAuthorityUrl);
            !problem.isEmpty())
            return withDetails(texts.badAddress, problem);
    }
    RemoteSigning::C2paSigner signer(configuration, cancelFlag);
    QByteArray error;
    const QByteArray chain = signer.fetchPublicCert(error);
    if (chain.isEmpty())
        return cancelFlag && cancelFlag->loadAcquire() != 0 ? QString() : withDetails(texts.unreachable, error);
    // A certificate that cannot sign now stops the run once, before anything is converted.
    if (const QByteArray problem = RemoteSigning::C2paSigner::certificateProblem(chain); !problem.isEmpty())
        return withDetails(texts.certificateNotValid, problem);
    return QString();
}

ExportSigningOutcome ExportSigning::signWithContentCredentials(const ExportSigningRequest& request) {
    return signWith(C2paService::configurationFor(InstallationConfig::shared(), request.deviceId), request);
}

ExportSigningOutcome ExportSigning::signWith(C2paConfiguration configuration, const ExportSigningRequest& request) {
    configuration.deviceId = request.deviceId.toUtf8();
    const AppConfig* app = AppConfig::shared();
    const QImage icon = applicationIcon();
    C2paManifestInput input;
    input.claimGenerator = app->companyName + QLatin1Char(' ') + app->productName;
    input.claimGeneratorVersion = app->version;
    input.icon = icon;
    input.sourcePath = request.sourcePath;
    input.exportFormat = request.exportFormat;
    input.profileName = request.profileName;
    input.authorName = request.credentials.name;
    input.authorUrl = request.credentials.website;
    input.hasThumbnails = true;
    input.title = request.title;
    // Every target, CMYK included, is the profile the file is written with: nothing falls back.
    input.cmykFallback = false;
    const C2paManifestBuilder builder(input);

    C2paService service(configuration, request.cancelFlag);
    const C2paSignResult signature =
        service.signFile(request.inputPath, request.outputPath, builder.build(), builder.generateIngredientJson(),
                         request.sourcePath, request.ingredientThumbnail, request.claimThumbnail, icon);
    ExportSigningOutcome outcome;
    // A wait for the service that the raised flag ended is the export's cancellation, not a failure of the service.
    if (signature.errorType != ExportResult::NoError && request.cancelFlag && request.cancelFlag->loadAcquire() != 0) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.errorType = signature.errorType;
    outcome.message = signature.message;
    return outcome;
}
