#pragma once

#include "StandInHttpRequest.h"

#include <QString>

// One request the stand-in signing service received, with its verdict on the request's authentication.
struct StandInRecord {
    StandInHttpRequest request;
    // Signing requests only: empty when the Authorization header's HMAC and time stamp were accepted, else why not.
    QString authProblem;
    // The HTTP status the stand-in answered with; 0 when it did not answer (a stall or a dropped connection).
    int answeredStatus = 0;
};
