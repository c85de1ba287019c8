#include "StandInCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>

namespace {

QByteArray drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, qsizetype(size));
    BIO_free(bio);
    return bytes;
}

} // namespace

StandInCertificate::StandInCertificate(x509_st* certificate, evp_pkey_st* key, const QByteArray& issuerChainPem)
    : certificate(certificate)
    , privateKey(key)
    , issuers(issuerChainPem) {}

StandInCertificate::~StandInCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(privateKey);
}

QByteArray StandInCertificate::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_X509(bio, certificate) != 1) {
        BIO_free(bio);
        return {};
    }
    return drain(bio);
}

QByteArray StandInCertificate::der() const {
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(certificate, &bytes);
    QByteArray out = length > 0 ? QByteArray(reinterpret_cast<const char*>(bytes), length) : QByteArray();
    OPENSSL_free(bytes);
    return out;
}

QByteArray StandInCertificate::keyPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PrivateKey(bio, privateKey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        return {};
    }
    return drain(bio);
}

QByteArray StandInCertificate::chainPem() const {
    return pem() + issuers;
}

int StandInCertificate::signatureSize() const {
    return EVP_PKEY_get_size(privateKey);
}

QByteArray StandInCertificate::signPss(const QByteArray& data) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    QByteArray signature(signatureSize(), '\0');
    size_t length = size_t(signature.size());
    const bool signedIt =
        context && EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, privateKey) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, 32) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(context);
    if (!signedIt)
        return {};
    signature.resize(qsizetype(length));
    return signature;
}

intptr_t StandInCertificate::signingCallback(const void* context, const unsigned char* data, uintptr_t size,
                                             unsigned char* signature, uintptr_t capacity) {
    const auto* self = static_cast<const StandInCertificate*>(context);
    if (!self || (!data && size > 0) || !signature)
        return -1;
    const QByteArray made = self->signPss(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (made.isEmpty() || uintptr_t(made.size()) > capacity)
        return -1;
    std::memcpy(signature, made.constData(), size_t(made.size()));
    return made.size();
}
