#pragma once

#include "StandInAuthority.h"
#include "StandInHttpService.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class StandInCertificate;

// A local stand-in for the remote signing service, for tests: an HTTP (or HTTPS) server on 127.0.0.1 at a port the
// system picks, running on a thread of its own. It makes a fresh certificate authority and RSA leaf at start,
// serves the chain at /api/public-cert-chain, checks each signing request's HMAC and time stamp at /api/sign/,
// signs with RSA-PSS, records every request, and can be switched to each failure the client must survive. It
// answers at most a bounded number of requests and lives a bounded time, then stops listening by itself.
class StandInSigningServer : public StandInHttpService {
public:
    struct Options {
        QByteArray accountToken;
        QByteArray hmacKey;
        // How far the request's time stamp may lie from the stand-in's clock, either way.
        int timeWindowSeconds = 300;
        int maxRequests = 64;
        int lifetimeMs = 120000;
        // Serve HTTPS with a certificate for 127.0.0.1 issued by the stand-in's authority, made as tlsCertificate asks.
        bool tls = false;
        StandInAuthority::Request tlsCertificate{StandInAuthority::Use::TlsServer, "127.0.0.1"};
        // The signing certificate as it is asked for: a validity window in the past gives a certificate that has
        // expired, as a service certificate does after its year; a certificate for another use than claim signing,
        // or made wrong in another way, makes signatures no reader accepts.
        StandInAuthority::Request leafCertificate{StandInAuthority::Use::ManifestSigning, "Stand-in signer"};
        // An authority between the root and the signing certificate, as it is asked for (its use Intermediate);
        // unset: the root issues the signing certificate. The chain served then holds all three.
        std::optional<StandInAuthority::Request> intermediate{};
    };

    enum class ChainReply {
        Chain,        // 200 with {"certificate_chain_pem": leaf and authority}
        NotFound,     // 404
        ServerError,  // 500
        NotJson,      // 200 with a body that is not JSON
        WithoutChain, // 200 with a JSON object lacking "certificate_chain_pem"
        Stall,        // reads the request and never answers
        Redirect,     // 307 to the redirect target
        Oversized,    // 200 with a JSON body of 2 MiB
        Endless,      // 200 with a chunked body that never ends
        Given,        // the answer given to setChainAnswer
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
        Redirect,           // 307 to the redirect target
        Oversized,          // 200 with a JSON body of 2 MiB
        Echo,               // 200 with a long body that is not JSON and repeats the request's headers
        Endless,            // the status given to setSignReply (200 when none) with a chunked body that never ends
        HeaderFlood,        // 200 with header lines that never end
        GzipBomb,           // 200 with a gzip body that inflates to 256 MiB
        Given,              // the answer given to setSignAnswer
    };

    explicit StandInSigningServer(const Options& options);
    ~StandInSigningServer() override;

    // Makes the keys and starts listening; false when either failed.
    bool start();
    // Closes every connection and stops the thread; also done by the destructor.
    void stop();

    QByteArray chainPem() const;
    QByteArray authorityPem() const;
    QByteArray leafPem() const;

    void setChainReply(ChainReply reply);
    void setSignReply(SignReply reply, int httpStatus = 0);
    // Answers every request for the chain with this answer (ChainReply::Given), raw or endless ones included.
    void setChainAnswer(const StandInAnswer& answer);
    // Answers every signing request with this answer (SignReply::Given), raw or endless ones included.
    void setSignAnswer(const StandInAnswer& answer);
    // Where the Redirect replies send the client: another listener, which must see no request.
    void setRedirectTarget(const QByteArray& url);

    StandInAnswer answer(const StandInHttpRequest& request, StandInRecord& record) override;

private:
    struct Behaviour {
        ChainReply chain = ChainReply::Chain;
        SignReply sign = SignReply::Signature;
        int signStatus = 0;
        QByteArray redirectTarget;
        StandInAnswer given;
        StandInAnswer givenChain;
    };
    Behaviour behaviour() const;
    StandInAnswer answerChain(const Behaviour& behaviour) const;
    StandInAnswer answerSign(const StandInHttpRequest& request, const Behaviour& behaviour,
                             StandInRecord& record) const;
    // Why the signing request's authentication fails; empty when it passes.
    QString authenticationProblem(const StandInHttpRequest& request) const;

    Options settings;
    std::unique_ptr<StandInAuthority> authority;
    std::unique_ptr<StandInCertificate> intermediate;
    std::unique_ptr<StandInCertificate> leaf;
    std::unique_ptr<StandInCertificate> tls;
    Behaviour current;
};
