#pragma once

#include "StandInHttpService.h"

#include <QByteArray>
#include <QDateTime>

#include <atomic>
#include <memory>

class StandInAuthority;
class StandInCertificate;

// A local stand-in for an RFC 3161 time-stamp authority, for tests: an HTTP (or HTTPS) server on 127.0.0.1 at a
// port the system picks, with its own root and time-stamping certificate made when it is constructed. It answers a
// DER TimeStampReq posted to any path with a TimeStampResp made by OpenSSL's TS_RESP_CTX (SHA-256 and its larger
// siblings, ESS signing-certificate v2, the certificate included when asked), at the time of a clock that can be
// set, and can be switched to each failure a client must refuse.
class StandInTimeStampAuthority : public StandInHttpService {
public:
    struct Options {
        int maxRequests = 64;
        int lifetimeMs = 120000;
        // Serve HTTPS with a certificate for 127.0.0.1 issued by the stand-in's own root.
        bool tls = false;
    };
    enum class Failure {
        None,
        HttpError,                // the HTTP status given to setFailure
        NotDer,                   // 200 with a body that is no TimeStampResp
        WrongImprint,             // a granted token over another imprint
        WrongNonce,               // a granted token with another nonce
        Rejection,                // the status "rejection"
        Stall,                    // takes the request and never answers
        WithoutTimeStampingUsage, // a token whose certificate lacks the time-stamping extended key usage
        Redirect,                 // 307 to the redirect target
        Endless,                  // the HTTP status given to setFailure with a chunked body that never ends
        HeaderFlood,              // 200 with header lines that never end
        GzipBomb,                 // 200 with a gzip body that inflates to 256 MiB
        Given,                    // the answer given to setAnswer
    };

    explicit StandInTimeStampAuthority(const Options& options);
    ~StandInTimeStampAuthority() override;

    // Whether the keys and certificates were made.
    bool isValid() const;
    // Starts listening; false on failure.
    bool start();
    void stop();

    // The address a client posts its queries to.
    QString url() const;
    QByteArray rootPem() const;
    QByteArray certificatePem() const;

    // The time the tokens state from now on; null for the real clock.
    void setClock(const QDateTime& time);
    void setFailure(Failure failure, int httpStatus = 500);
    // Answers every query with this answer (Failure::Given), raw or endless ones included.
    void setAnswer(const StandInAnswer& answer);
    void setRedirectTarget(const QByteArray& url);

    // The TimeStampResp for a DER TimeStampReq, as this authority answers it now (clock and failure included,
    // those of HTTP aside); bytes that are no query get a rejection for their format. Empty when no response
    // could be made. For signers that reach the authority in-process.
    QByteArray respond(const QByteArray& query) const;

    StandInAnswer answer(const StandInHttpRequest& request, StandInRecord& record) override;

private:
    struct Behaviour {
        Failure failure = Failure::None;
        int httpStatus = 500;
        QDateTime clock;
        QByteArray redirectTarget;
        StandInAnswer given;
    };
    Behaviour behaviour() const;
    QByteArray respond(const QByteArray& query, const Behaviour& behaviour) const;

    Options settings;
    std::unique_ptr<StandInAuthority> authority;
    std::unique_ptr<StandInCertificate> stamping;
    std::unique_ptr<StandInCertificate> unqualified; // the same key and serial, without the usage
    std::unique_ptr<StandInCertificate> tls;
    Behaviour current;
    mutable std::atomic<long> serialNumber{1};
};
