#pragma once

#include "C2paConfiguration.h"
#include "ContentCredentialsSettings.h"
#include "ExportResult.h"

#include <QAtomicInt>
#include <QImage>
#include <QSharedPointer>
#include <QString>

#include <functional>

// The signing step of an export: the plain file signed with content credentials into a new file, on the export task's
// pool thread. Thumbnails travel as images: pixmaps are not made outside the GUI thread.
struct ExportSigningRequest {
    QString inputPath;  // the plain exported file
    QString outputPath; // where the signed file is written
    QString sourcePath; // the original file, the manifest's ingredient
    QString exportFormat;
    QString profileName; // the description of the profile the exported pixels are in
    QString title;       // the final file name
    ContentCredentialsSettings credentials;
    QString deviceId;
    QImage ingredientThumbnail; // the source as loaded, at most 1024 x 1024
    QImage claimThumbnail;      // the exported image as it looks, at most 1024 x 1024
    QSharedPointer<QAtomicInt> cancelFlag;
};

struct ExportSigningOutcome {
    ExportResult::C2paErrorType errorType = ExportResult::NoError;
    QString message;        // the signing service's text of a failure
    bool cancelled = false; // the wait for the service ended because the export was cancelled
};

using ExportSigner = std::function<ExportSigningOutcome(const ExportSigningRequest&)>;

// Whether the signing of a batch can start at all, asked once before anything of the batch is converted: empty
// when it can, else the message the user is shown, in their language, with the reason after it. Runs on a pool
// thread; a raised cancel flag ends its wait for the service.
using ExportSigningCheck = std::function<QString(const QSharedPointer<QAtomicInt>& cancelFlag)>;

class ExportSigning {
public:
    ExportSigning() = delete;

    // The signer every export uses unless the queue is given another: the manifest built from the request and the
    // file signed through the content-credential service of the installation's configuration.
    static ExportSigningOutcome signWithContentCredentials(const ExportSigningRequest& request);
    // The same through the signing service of the configuration (its device identifier replaced by the request's).
    static ExportSigningOutcome signWith(C2paConfiguration configuration, const ExportSigningRequest& request);

    // The check every signed batch starts with unless the queue is given another: the installation's signing
    // service is configured, its addresses may be used, and it hands out its certificate.
    static QString checkContentCredentials(const QSharedPointer<QAtomicInt>& cancelFlag);
    static QString checkWith(const C2paConfiguration& configuration, const QSharedPointer<QAtomicInt>& cancelFlag);
};
