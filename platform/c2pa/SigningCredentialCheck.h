#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace C2pa {

// The profile C2PA asks of a claim signer's certificate, short of trust: valid at the time of signing; signed with
// an algorithm C2PA allows (RSA PKCS#1 v1.5, RSA-PSS or ECDSA over SHA-256, SHA-384 or SHA-512, or Ed25519: no SHA-1
// nor MD5); an RSA key of 2048 bits at least with a proper public exponent, an EC key on P-256, P-384 or P-521, or
// an Ed25519 key; an Authority Key Identifier; a key usage that allows digital signatures and not the signing of
// certificates (keyCertSign); an extended key usage that names claim signing (e-mail protection, document signing
// or C2PA's own claim signing) and neither any usage nor a time-stamping or OCSP one; no certificate authority's
// basic constraints (CA:TRUE); an X.509 version 3 certificate; and no extension marked critical that readers do not
// recognise. The Authority Key Identifier is asked of a self-signed certificate too, as readers
// ask it. Only the signing certificate is judged: the others of its chain matter to trust, which is not asked here.
struct SigningCredentialCheck {
    struct Finding {
        QByteArray code; // signingCredential.expired or signingCredential.invalid
        QByteArray explanation;
    };

    // What is wrong with the DER certificate at `when`: the time a trusted time stamp states (`stamped`), or now;
    // empty when nothing is.
    static QList<Finding> of(const QByteArray& certificateDer, const QDateTime& when, bool stamped = false);
    // What is wrong with the DER certificate but its validity dates, which a signer judges at the time it signs.
    static QList<Finding> profileOf(const QByteArray& certificateDer);
};

} // namespace C2pa
