#pragma once

#include <QByteArray>

#include <memory>

// The keys and certificates of the stand-in signing service, made fresh each time: a self-signed RSA certificate
// authority and an RSA leaf it issued, whose key makes the RSA-PSS (SHA-256) signatures. With a TLS server
// certificate for 127.0.0.1 as well when asked. Nothing is read from or written to disk.
class StandInAuthority {
public:
    // Makes the keys and certificates; isValid() tells whether that worked.
    explicit StandInAuthority(bool withTlsCertificate);
    ~StandInAuthority();
    StandInAuthority(const StandInAuthority&) = delete;
    StandInAuthority& operator=(const StandInAuthority&) = delete;

    bool isValid() const;
    // The leaf certificate followed by the authority's, as PEM.
    QByteArray chainPem() const;
    QByteArray authorityPem() const;
    QByteArray leafPem() const;
    // The TLS server certificate (for 127.0.0.1, issued by the authority) and its private key, as PEM; empty
    // unless asked for.
    QByteArray tlsCertificatePem() const;
    QByteArray tlsKeyPem() const;
    // RSA-PSS with SHA-256, MGF1 with SHA-256 and a salt as long as the digest, by the leaf's key.
    QByteArray signPss(const QByteArray& data) const;
    // The leaf key's size in bytes, which every signature of it has.
    int signatureSize() const;

private:
    struct Keys;
    std::unique_ptr<Keys> keys;
};
