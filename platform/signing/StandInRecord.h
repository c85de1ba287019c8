#pragma once

#include "StandInHttpRequest.h"

#include <QString>

// One request a stand-in service received, with the signing service's verdict on its authentication.
struct StandInRecord {
    StandInHttpRequest request;
    // Signing requests only: empty when the Authorization header's HMAC and time stamp were accepted, else why not.
    QString authProblem;
    // The HTTP status the stand-in answered with; 0 when it did not answer (a stall or a dropped connection).
    int answeredStatus = 0;
};
