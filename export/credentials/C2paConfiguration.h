#pragma once

#include <QByteArray>

// What the remote signer needs to reach the signing service, as UTF-8 byte strings. The address, the account
// token, the HMAC key and the time-stamp authority come from the installation's configuration; the token and the
// key are secrets and are never logged, shown or stored elsewhere.
struct C2paConfiguration {
    QByteArray serviceBaseUrl; // scheme and host, no trailing slash
    QByteArray publicCertPath; // "/api/public-cert-chain"
    QByteArray signPath;       // "/api/sign/"; also part of the string the HMAC covers
    QByteArray authToken1;     // the account token
    QByteArray deviceId;       // the installation's device identifier, sent with each signing request
    QByteArray hmacKey;        // key of the HMAC-SHA256 request authentication; never sent
    // The RFC 3161 time-stamp authority that stamps every signature (plain HTTP is usual there: its answers are
    // signed themselves); empty for signatures without a time stamp. It is sent nothing but the query.
    QByteArray timestampAuthorityUrl;
    // The root certificates (PEM) a time-stamp authority's certificate must chain to: those the installation
    // names and the system's. A time stamp of ours that chains to none of them fails the signing; one in the
    // source's content credentials does not count (its signer is judged at the present time).
    QByteArray timestampTrustAnchors;
    // Why the installation's signing settings were not used (they are then empty), in English with the fix; empty
    // when they were.
    QByteArray installationRefusal;
    // Longest wait for each reply of the signing service and of the time-stamp authority, in milliseconds.
    int replyTimeoutMs = 30000;

    // Why the service address must not be used: the installation's settings were refused, it is missing, it carries a
    // user name or password (the account token and the key have settings of their own, and an address is shown in
    // messages), or it is not HTTPS (plain HTTP is allowed only to this machine's loopback address, for a local
    // stand-in). Empty when it may be used. The text never repeats the address.
    QByteArray serviceAddressProblem() const;
    // Why a time-stamp authority's address must not be used: it is not an http:// or https:// address of a host, or
    // it carries a user name or password. Empty when it may be used; the text never repeats the address.
    static QByteArray timestampAddressProblem(const QByteArray& url);
};
