#include "CertificateChain.h"

#include "C2paFailure.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace C2pa {

struct CertificateChain::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

QList<QByteArray> CertificateChain::derOf(const QByteArray& pem) {
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!bio)
        throw C2paFailure("Out of memory.");
    QList<QByteArray> certificates;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate, &der);
        if (length > 0)
            certificates.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
        X509_free(certificate);
    }
    BIO_free(bio);
    ERR_clear_error(); // the reading loop ends on an error: no further certificate
    return certificates;
}

CertificateChain::CertificateChain(const QByteArray& pem)
    : certificates(derOf(pem))
    , key(std::make_unique<Key>()) {
    if (certificates.isEmpty())
        throw C2paFailure("The certificate chain holds no certificate.");
    const auto* p = reinterpret_cast<const unsigned char*>(certificates.first().constData());
    X509* signing = d2i_X509(nullptr, &p, long(certificates.first().size()));
    key->pkey = signing ? X509_get_pubkey(signing) : nullptr;
    X509_free(signing);
    ERR_clear_error();
    if (!key->pkey || EVP_PKEY_base_id(key->pkey) != EVP_PKEY_RSA)
        throw C2paFailure("The signing certificate has no RSA key, which PS256 needs.");
    keySize = EVP_PKEY_get_size(key->pkey);
}

CertificateChain::~CertificateChain() = default;

bool CertificateChain::verifies(const QByteArray& data, const QByteArray& signature) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return false;
    EVP_PKEY_CTX* keyContext = nullptr;
    bool good = EVP_DigestVerifyInit(context, &keyContext, EVP_sha256(), nullptr, key->pkey) == 1 &&
                EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
                EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, 32) == 1 &&
                EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1;
    good = good && EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                    size_t(signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                                    size_t(data.size())) == 1;
    EVP_MD_CTX_free(context);
    return good;
}

} // namespace C2pa
