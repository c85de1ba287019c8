#pragma once

#include <QByteArray>

#include <memory>

// A signing chain made for one test run: a root authority and a signing certificate it issued, both RSA, with
// the extensions a C2PA validator asks of a manifest signer (key usage digitalSignature, extended key usage
// emailProtection, key identifiers). The keys never leave memory.
class TestSigningChain {
public:
    explicit TestSigningChain(int signingKeyBits = 2048);
    ~TestSigningChain();
    TestSigningChain(const TestSigningChain&) = delete;
    TestSigningChain& operator=(const TestSigningChain&) = delete;

    // Signing certificate first, then the root.
    QByteArray chainPem() const;
    QByteArray signingCertificatePem() const;
    // A PS256 signature (RSASSA-PSS, SHA-256, MGF1 SHA-256, 32-byte salt) with the signing key.
    QByteArray sign(const QByteArray& data) const;
    int signatureSize() const;

    // One chain for the whole test program: making RSA keys takes a while.
    static const TestSigningChain& shared();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
