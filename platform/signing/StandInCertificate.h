#pragma once

#include <QByteArray>

#include <cstdint>

struct x509_st;
struct evp_pkey_st;

// One certificate a StandInAuthority issued, with its private key, which never leaves memory. Signs as the
// stand-in services sign: RSASSA-PSS with SHA-256, MGF1 with SHA-256 and a 32-byte salt (C2PA's PS256).
class StandInCertificate {
public:
    // Takes ownership of both.
    StandInCertificate(x509_st* certificate, evp_pkey_st* key, const QByteArray& issuerChainPem);
    ~StandInCertificate();
    StandInCertificate(const StandInCertificate&) = delete;
    StandInCertificate& operator=(const StandInCertificate&) = delete;

    QByteArray pem() const;
    QByteArray der() const;
    QByteArray keyPem() const;
    // This certificate, then the certificates up to the root that issued it, as PEM.
    QByteArray chainPem() const;
    // The key's size in bytes, which every signature of it has.
    int signatureSize() const;
    // Empty when signing failed.
    QByteArray signPss(const QByteArray& data) const;

    // For the stand-ins that sign with OpenSSL themselves; owned by this object.
    x509_st* x509() const { return certificate; }
    evp_pkey_st* key() const { return privateKey; }

    // A signing callback as the C2PA library calls it, for code that signs in-process (tests, the fuzz seeds): the
    // context is the StandInCertificate to sign with. The signature's length, or -1 when it does not fit.
    static intptr_t signingCallback(const void* context, const unsigned char* data, uintptr_t size,
                                    unsigned char* signature, uintptr_t capacity);

private:
    x509_st* certificate;
    evp_pkey_st* privateKey;
    QByteArray issuers;
};
