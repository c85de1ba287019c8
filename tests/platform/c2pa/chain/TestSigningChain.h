#pragma once

#include <QByteArray>

#include <cstdint>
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

    // A signing callback of our C2PA library: signs with the chain given as context, or the shared one when it is
    // null; -1 when the signature does not fit.
    static intptr_t signingCallback(const void* context, const unsigned char* data, uintptr_t size,
                                    unsigned char* signature, uintptr_t capacity);

    // One chain for the whole test program: making RSA keys takes a while.
    static const TestSigningChain& shared();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
