#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace C2pa {

// The profile C2PA asks of a claim signer's certificate, short of trust: valid at the time of signing, a key usage
// that allows digital signatures, an extended key usage that names claim signing (e-mail protection, document
// signing or C2PA's own claim signing) and neither any usage nor a time-stamping or OCSP one, and no certificate
// authority's basic constraints (CA:TRUE). Whether the
// certificate chains to a trusted root is not asked here.
struct SigningCredentialCheck {
    struct Finding {
        QByteArray code; // signingCredential.expired or signingCredential.invalid
        QByteArray explanation;
    };

    // What is wrong with the DER certificate at `when`: the time a trusted time stamp states (`stamped`), or now;
    // empty when nothing is.
    static QList<Finding> of(const QByteArray& certificateDer, const QDateTime& when, bool stamped = false);
};

} // namespace C2pa
