#pragma once

#include <QByteArray>

namespace C2pa {

// One result of a validation as C2PA records it: the status code, the JUMBF URI of what was checked, and why.
struct ValidationStatus {
    QByteArray code;
    QByteArray url;
    QByteArray explanation; // empty when the code says it all
};

} // namespace C2pa
