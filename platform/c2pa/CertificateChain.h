#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

namespace C2pa {

// The signer's certificate chain, from PEM text, signing certificate first. Only RSA signing keys are taken,
// since every signature here is PS256 (RSASSA-PSS with SHA-256, MGF1 with SHA-256, a 32-byte salt).
class CertificateChain {
public:
    // Throws C2paFailure when the text holds no certificate or the first one has no RSA key.
    explicit CertificateChain(const QByteArray& pem);
    ~CertificateChain();
    CertificateChain(const CertificateChain&) = delete;
    CertificateChain& operator=(const CertificateChain&) = delete;

    const QList<QByteArray>& der() const { return certificates; }
    // The DER certificates of PEM text, in its order, whatever their keys; empty when it holds none.
    static QList<QByteArray> derOf(const QByteArray& pem);
    // Length of every signature the signing key makes.
    int signatureSize() const { return keySize; }
    // Whether signature is the signing key's PS256 signature of data.
    bool verifies(const QByteArray& data, const QByteArray& signature) const;

private:
    struct Key;
    QList<QByteArray> certificates;
    std::unique_ptr<Key> key;
    int keySize = 0;
};

} // namespace C2pa
