#pragma once

#include "StandInCertificate.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>

// The one certificate authority of the stand-ins, the tests and the fuzz seeds: a self-signed RSA root made fresh
// for each object, which issues RSA certificates for what the stand-ins do (a manifest signer, a time-stamping
// authority, a TLS server for 127.0.0.1), each with the extensions a C2PA validator or OpenSSL asks of that use.
// Nothing is read from or written to disk.
class StandInAuthority {
public:
    enum class Use {
        ManifestSigning, // key usage digitalSignature and nonRepudiation; extended usage emailProtection,
                         // documentSigning
        TimeStamping,    // key usage digitalSignature; the critical extended usage timeStamping, alone
        TlsServer,       // extended usage serverAuth, for the address 127.0.0.1
        Unqualified,     // key usage digitalSignature only: no extended usage at all
    };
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
        // The size of a fresh RSA key, and whether the root signs with SHA-1 instead of SHA-256: a key or a
        // signature too weak for TLS, for a server certificate a client must refuse for that alone.
        int rsaBits = 2048;
        bool signedWithSha1 = false;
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
