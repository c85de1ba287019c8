#pragma once

#include <QMetaType>
#include <QString>

// The outcome of one export job. It crosses from the export pool to the GUI thread in a queued signal.
struct ExportResult {
    // Which signing failure, if any: the main window answers a rate-limit refusal with its own dialog.
    enum C2paErrorType { NoError = 0, RateLimitExceeded = 1, OtherError = 2 };

    int slotId = 0;
    QString sourcePath;
    bool success = false; // the exported file stands in its final place
    QString errorMessage; // user-facing text of the failure or cancellation; empty on success
    C2paErrorType errorType = NoError;
    // A cancelled job is neither a success nor a failure. It is a field, not a word looked for in the translated
    // message, so that every language counts it the same.
    bool cancelled = false;
};

Q_DECLARE_METATYPE(ExportResult)
Q_DECLARE_METATYPE(ExportResult::C2paErrorType)
