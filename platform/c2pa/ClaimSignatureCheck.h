#pragma once

#include <QByteArray>
#include <QDateTime>

namespace C2pa {

// The check of one manifest's claim signature: the COSE_Sign1 structure over the claim, verified with the key of the
// signing certificate its x5chain header carries, for each algorithm C2PA names (ES256/384/512, PS256/384/512,
// Ed25519). The certificate is not judged here: whether to trust it is the validator's question.
struct ClaimSignatureCheck {
    enum class Outcome {
        Validated,            // claimSignature.validated
        Mismatch,             // claimSignature.mismatch
        Missing,              // claimSignature.missing: no signature, or not a COSE_Sign1 structure
        NoCredential,         // signingCredential.invalid: no certificate that can be read
        UnsupportedAlgorithm, // algorithm.unsupported
    };
    Outcome outcome = Outcome::Missing;
    QByteArray explanation;
    QByteArray certificate; // the signing certificate (DER) of a signature that validated
    // The time of the signature's time stamp when it carries one that covers the claim and whose token's signature
    // verifies with the token's own certificate; invalid otherwise.
    QDateTime stampedAt;

    static ClaimSignatureCheck of(const QByteArray& coseSign1, const QByteArray& claim);
    const char* code() const;
};

} // namespace C2pa
