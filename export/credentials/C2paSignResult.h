#pragma once

#include "queue/ExportResult.h"

#include <QString>

// The outcome of signing one exported file, with the error category the export queue passes on.
struct C2paSignResult {
    // NoError after a successful signing, RateLimitExceeded when the service refused for rate limiting, OtherError
    // for every other failure (also the value of a result not yet filled, so that nothing unfilled reads as success).
    ExportResult::C2paErrorType errorType = ExportResult::OtherError;
    QString message; // failure text; empty on success
};
