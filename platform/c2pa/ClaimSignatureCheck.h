#pragma once

#include <QByteArray>

namespace C2pa {

// The check of one manifest's claim signature: the COSE_Sign1 structure over the claim, verified with the key of the
// signing certificate its x5chain header carries, for each algorithm C2PA names (ES256/384/512, PS256/384/512,
// Ed25519). Neither the certificate nor a time stamp is judged here: whether to trust them is the validator's
// question. Headers and structure must be CBOR that every reader takes the same way (CborCheck).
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
    QByteArray certificate; // the signing certificate (DER) of a signature that validated or did not match
    // The first time stamp of the signature's unprotected header (a v1 "sigTst" over the claim, or a v2
    // "sigTst2" over the signature) and the bytes it must cover, for TimeStampCheck; empty when there is none.
    QByteArray timeStamp;
    QByteArray timeStamped;
    int timeStamps = 0; // how many tokens the header carries

    static ClaimSignatureCheck of(const QByteArray& coseSign1, const QByteArray& claim);
    const char* code() const;
};

} // namespace C2pa
