#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace C2pa {

// The check of a time stamp that a manifest's signature carries (an RFC 3161 TimeStampResp, or the bare token):
// the token's imprint must be the hash of what it covers, its signature must verify with the certificate it
// carries, and that certificate must be the time-stamping certificate of an authority that chains, at the time it
// states, to one of the roots the caller trusts. A trusted time stamp's time counts; the time of one that holds in
// everything but the roots it chains to is given too, for the claims made before trust was asked of time stamps.
struct TimeStampCheck {
    enum class Outcome {
        Trusted,         // timeStamp.validated and timeStamp.trusted
        Untrusted,       // timeStamp.untrusted (after timeStamp.validated when only the trust is missing)
        Mismatch,        // timeStamp.mismatch: it covers other bytes
        OutsideValidity, // timeStamp.outsideValidity: the authority's certificate was not valid at its time
        Malformed,       // timeStamp.malformed: no time stamp that can be read, or more than one
    };
    struct Finding {
        QByteArray code;
        QByteArray explanation;
    };

    Outcome outcome = Outcome::Malformed;
    QDateTime time; // the time it states; valid only when trusted, or when only the trust in its authority is missing
    QList<Finding> findings;

    static TimeStampCheck of(const QByteArray& token, const QByteArray& covered, const QByteArray& trustedRootsPem);
};

} // namespace C2pa
