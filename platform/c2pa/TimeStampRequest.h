#pragma once

#include <QByteArray>

#include <memory>
#include <string>

namespace C2pa {

// One RFC 3161 time-stamp request, made and its answer checked with OpenSSL's TS API: the query for some data (its
// SHA-256 imprint, a fresh 64-bit nonce, the authority's certificate asked for) and the checks of the reply
// before it is embedded. Nothing here reaches the network: the caller carries the bytes.
class TimeStampRequest {
public:
    // Throws C2paFailure when the query cannot be made.
    explicit TimeStampRequest(const QByteArray& data);
    ~TimeStampRequest();
    TimeStampRequest(const TimeStampRequest&) = delete;
    TimeStampRequest& operator=(const TimeStampRequest&) = delete;

    // The DER TimeStampReq.
    const QByteArray& query() const { return der; }
    // The reply as the signature carries it (the DER TimeStampResp), once it is a granted response whose token
    // covers the imprint asked for, carries the nonce asked for, and is signed, with a signature that verifies, by
    // a certificate whose critical extended key usage is time stamping alone and which chains, now, to one of the
    // roots in trustAnchorsPem (the token's own certificates serve as intermediates only). Throws C2paFailure
    // naming what is wrong otherwise; a failure of trust names the authority (its address, `authority`, and its
    // certificate's name).
    QByteArray accepted(const QByteArray& reply, const QByteArray& trustAnchorsPem, const std::string& authority) const;

    // The authority at url as a message names it: its scheme, host and port, never its path or query, which may
    // hold what the installation keeps to itself.
    static std::string authorityOf(const std::string& url);

private:
    struct Query;
    std::unique_ptr<Query> request;
    QByteArray der;
};

} // namespace C2pa
