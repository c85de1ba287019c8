#pragma once

#include "StandInCertificate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>

#include <memory>

// The one certificate authority of the stand-ins, the tests and the fuzz seeds: a self-signed RSA root made fresh
// for each object, which issues certificates for what the stand-ins do (a manifest signer, a time-stamping
// authority, a TLS server for 127.0.0.1, an intermediate authority), each with the extensions a C2PA validator or
// OpenSSL asks of that use, or made wrong in one way a test asks for. Nothing is read from or written to disk.
class StandInAuthority {
public:
    enum class Use {
        ManifestSigning, // key usage digitalSignature and nonRepudiation; extended usage emailProtection,
                         // documentSigning
        TimeStamping,    // key usage digitalSignature; the critical extended usage timeStamping, alone
        TlsServer,       // extended usage serverAuth, for the address 127.0.0.1
        Unqualified,     // key usage digitalSignature only: no extended usage at all
        Intermediate,    // CA:TRUE, key usage keyCertSign and cRLSign: an authority between the root and a leaf
    };
    // How the issuer signs the certificate.
    enum class Signature { Sha256, Sha1, Md5, PssSha256, PssSha1 };
    struct Request {
        Use use = Use::ManifestSigning;
        QByteArray commonName = "Stand-in signer";
        // Null: from an hour ago to 30 days ahead.
        QDateTime notBefore{};
        QDateTime notAfter{};
        // 0: the authority's next serial number. Two certificates of one serial (and key) stand in for a
        // certificate that was swapped.
        long serial = 0;
        // Sign with the key of this certificate instead of a fresh one.
        const StandInCertificate* sameKeyAs = nullptr;
        // The size and public exponent of a fresh RSA key, and how the issuer signs: a key or a signature too weak
        // for TLS or for C2PA, for a certificate a client must refuse for that alone.
        int rsaBits = 2048;
        unsigned long rsaExponent = 65537;
        Signature signature = Signature::Sha256;
        // A fresh EC key on this curve (an OpenSSL NID) instead of an RSA key; 0 for RSA.
        int ecCurve = 0;
        // A fresh key of this other kind (EVP_PKEY_DSA, EVP_PKEY_ED25519 or EVP_PKEY_ED448) instead; 0 for none.
        int otherKey = 0;
        // 1: an X.509 version 1 certificate, which carries no extensions at all.
        int version = 3;
        // In OpenSSL's configuration form, what replaces the use's basic constraints, key usage or extended key
        // usage ("" leaves the use's own; "-" leaves the extension out).
        QByteArray basicConstraints{};
        QByteArray keyUsage{};
        QByteArray extendedKeyUsage{};
        // Further extensions, each named by its object identifier (dotted, or OpenSSL's short name), with its value
        // in OpenSSL's configuration form: {"1.3.6.1.4.1.55555.1", "critical,DER:05:00"} for one no reader knows.
        QList<QPair<QByteArray, QByteArray>> extraExtensions{};
        // What replaces the use's subject alternative name (a TLS server's "IP:127.0.0.1"), in the same form.
        QByteArray subjectAltName{};
        // Whether the certificate names its issuer's key (the Authority Key Identifier).
        bool authorityKeyId = true;
        // Issued and signed by this certificate (an Intermediate one) instead of the root; or by itself.
        const StandInCertificate* issuer = nullptr;
        bool selfSigned = false;
    };

    // Makes the root, valid from twenty years ago to twenty years ahead, so that it covers any window a test gives
    // its certificates; isValid() tells whether that worked.
    explicit StandInAuthority(const QByteArray& commonName = "Stand-in signing authority");
    ~StandInAuthority();
    StandInAuthority(const StandInAuthority&) = delete;
    StandInAuthority& operator=(const StandInAuthority&) = delete;

    bool isValid() const;
    QByteArray rootPem() const;
    // A certificate the root issued; null when making it failed.
    std::unique_ptr<StandInCertificate> issue(const Request& request) const;

    // A manifest signer made once per process, for code that signs in-process (making RSA keys takes a while).
    static const StandInCertificate& sharedManifestSigner();

private:
    std::unique_ptr<StandInCertificate> root;
    mutable long nextSerial = 2;
};
