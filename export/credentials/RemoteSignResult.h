#pragma once

#include <QByteArray>

#include <vector>

// The outcome of one request to the remote signing service.
struct RemoteSignResult {
    // 0 signed; 1 refused for rate limiting (HTTP 429); 2 a network failure without an HTTP error status (also a
    // reply that did not come in time); 3 any other failure.
    int status = 3;
    std::vector<unsigned char> signature; // status 0 only
    QByteArray errorMessage;              // user-facing text, UTF-8; empty for status 0
};
