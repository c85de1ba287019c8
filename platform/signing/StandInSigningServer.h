#pragma once

#include "StandInRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <memory>

class StandInAuthority;
class StandInCertificate;
class StandInListener;

// A local stand-in for the remote signing service, for tests: an HTTP (or HTTPS) server on 127.0.0.1 at a port the
// system picks, running on a thread of its own. It makes a fresh certificate authority and RSA leaf at start,
// serves the chain at /api/public-cert-chain, checks each signing request's HMAC and time stamp at /api/sign/,
// signs with RSA-PSS, records every request, and can be switched to each failure the client must survive. It
// answers at most a bounded number of requests and lives a bounded time, then stops listening by itself.
class StandInSigningServer {
public:
    struct Options {
        QByteArray accountToken;
        QByteArray hmacKey;
        // How far the request's time stamp may lie from the stand-in's clock, either way.
        int timeWindowSeconds = 300;
        int maxRequests = 64;
        int lifetimeMs = 120000;
        // Serve HTTPS with a certificate for 127.0.0.1 issued by the stand-in's authority.
        bool tls = false;
        // The signing certificate's validity; null: from an hour ago to 30 days ahead. A window in the past gives
        // a certificate that has expired, as a service certificate does after its year.
        QDateTime leafValidFrom{};
        QDateTime leafValidUntil{};
    };

    enum class ChainReply {
        Chain,        // 200 with {"certificate_chain_pem": leaf and authority}
        NotFound,     // 404
        ServerError,  // 500
        NotJson,      // 200 with a body that is not JSON
        WithoutChain, // 200 with a JSON object lacking "certificate_chain_pem"
        Stall,        // reads the request and never answers
    };
    enum class SignReply {
        Signature,          // 200 with {"signature_base64": a PSS signature of the part's bytes}
        HttpStatus,         // the status given to setSignReply, with a small JSON body
        NotJson,            // 200 with a body that is not JSON
        WithoutSignature,   // 200 with a JSON object lacking "signature_base64"
        WrongSignature,     // 200 with a well-formed signature of other bytes
        OversizedSignature, // 200 with a signature four times the key's size
        NotBase64,          // 200 with the signature's Base64 broken by a character outside the alphabet
        Stall,              // reads the request and never answers
        Drop,               // reads the request and closes the connection without an answer
        ClosedPort,         // stops listening once the chain has been served, so signing meets a closed port
    };

    explicit StandInSigningServer(const Options& options);
    ~StandInSigningServer();
    StandInSigningServer(const StandInSigningServer&) = delete;
    StandInSigningServer& operator=(const StandInSigningServer&) = delete;

    // Makes the keys and starts listening; false when either failed.
    bool start();
    // Closes every connection and stops the thread; also done by the destructor.
    void stop();

    quint16 port() const { return listeningPort; }
    // "http://127.0.0.1:<port>" (https with tls), without a trailing slash.
    QString baseUrl() const;
    QByteArray chainPem() const;
    QByteArray authorityPem() const;
    QByteArray leafPem() const;

    void setChainReply(ChainReply reply);
    void setSignReply(SignReply reply, int httpStatus = 0);

    QList<StandInRecord> requests() const;
    int requestCount() const;
    // Whether the stand-in has stopped listening by itself (request or lifetime bound reached).
    bool hasStoppedListening() const;

    // Used by the listener on the server's thread.
    struct Behaviour {
        ChainReply chain = ChainReply::Chain;
        SignReply sign = SignReply::Signature;
        int signStatus = 0;
    };
    Behaviour behaviour() const;
    // Records a request and says whether the request bound still allows an answer.
    bool record(const StandInRecord& record);
    void markStoppedListening();
    const Options& options() const { return settings; }
    const StandInCertificate& signer() const { return *leaf; }
    const StandInCertificate& tlsCertificate() const { return *tls; }

private:
    Options settings;
    std::unique_ptr<StandInAuthority> authority;
    std::unique_ptr<StandInCertificate> leaf;
    std::unique_ptr<StandInCertificate> tls;
    QThread thread;
    StandInListener* listener = nullptr;
    quint16 listeningPort = 0;
    mutable QMutex mutex;
    Behaviour current;
    QList<StandInRecord> received;
    bool stoppedListening = false;
};
