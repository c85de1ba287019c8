#include "ExportSigning.h"

#include <QDebug>

// Until the content-credential service is part of the build, a signed export fails with this text and the plain
// file is not kept.
ExportSigningOutcome ExportSigning::signWithContentCredentials(const ExportSigningRequest& request) {
    qWarning() << "[Export] Content credentials are not available in this build; not signing" << request.inputPath;
    ExportSigningOutcome outcome;
    outcome.errorType = ExportResult::OtherError;
    outcome.message = QStringLiteral("Content credentials are not available in this build.");
    return outcome;
}
