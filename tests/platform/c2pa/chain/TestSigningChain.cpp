/*
 * Makes a throwaway chain of two RSA certificates, a self-signed root and a signer issued by it,
 * and signs data with the signer's key as PS256. The constructor builds keys and certificates
 * once, and the other methods only read them, giving out PEM text, signatures or their size. The
 * static callback offers the same signing to a C interface. Failed key generation, extension
 * building or signing throws std::runtime_error.
 */
#include "TestSigningChain.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <stdexcept>

namespace {

EVP_PKEY* rsaKey(int bits) {
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (!key)
        throw std::runtime_error("RSA key generation failed");
    return key;
}

// The value is OpenSSL's configuration text, resolved against the two certificates in the context:
// "hash" is computed from the subject's public key, and "keyid:always" copies the issuer's key
// identifier. The subject's key must therefore be set, and the issuer must already have its own
// identifier.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("bad certificate extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// A null issuer makes a self-signed root, for which issuerKey must be the certificate's own key.
// The caller owns the result.
X509* certificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
    X509* cert = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Starting an hour back keeps the certificate valid when clocks differ slightly; the end is
    // 3600 * 24 * 30 seconds, or 30 days, from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vistrel Duru tests"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* issuerCert = issuer ? issuer : cert;
    addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, issuerCert, NID_ext_key_usage, "emailProtection");
    } else {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above. Success returns the signature's size, hence the test for zero or less.
    if (X509_sign(cert, issuerKey, EVP_sha256()) <= 0)
        throw std::runtime_error("certificate signing failed");
    return cert;
}

QByteArray pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the text is copied before the BIO is freed.
    QByteArray text(data, int(length));
    BIO_free(bio);
    return text;
}

} // namespace

struct TestSigningChain::Parts {
    EVP_PKEY* rootKey = nullptr;
    EVP_PKEY* signingKey = nullptr;
    X509* root = nullptr;
    X509* signing = nullptr;
    // The free functions accept null, so a chain whose construction threw halfway releases just
    // what it had made.
    ~Parts() {
        X509_free(signing);
        X509_free(root);
        EVP_PKEY_free(signingKey);
        EVP_PKEY_free(rootKey);
    }
};

TestSigningChain::TestSigningChain(int signingKeyBits)
    : parts(std::make_unique<Parts>()) {
    parts->rootKey = rsaKey(2048);
    parts->signingKey = rsaKey(signingKeyBits);
    // The root has to exist first: the signer takes its issuer name and authority key identifier
    // from it and is signed with its key.
    parts->root = certificate(parts->rootKey, "Test root", nullptr, parts->rootKey, 1);
    parts->signing = certificate(parts->signingKey, "Test signer", parts->root, parts->rootKey, 2);
}

// Defaulted here because destroying Parts needs its full definition, which only this source file
// has.
TestSigningChain::~TestSigningChain() = default;

QByteArray TestSigningChain::chainPem() const {
    return pem(parts->signing) + pem(parts->root);
}

QByteArray TestSigningChain::signingCertificatePem() const {
    return pem(parts->signing);
}

int TestSigningChain::signatureSize() const {
    // For RSA this is the length of the modulus in bytes: 256 for a key of 2048 bits.
    return EVP_PKEY_get_size(parts->signingKey);
}

QByteArray TestSigningChain::sign(const QByteArray& data) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Filled in by EVP_DigestSignInit and owned by the digest context, so it is not freed
    // separately.
    EVP_PKEY_CTX* keyContext = nullptr;
    QByteArray signature(signatureSize(), '\0');
    size_t length = size_t(signature.size());
    const bool good =
        EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, parts->signingKey) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, 32) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1 &&
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(context);
    if (!good)
        throw std::runtime_error("PS256 signing failed");
    signature.resize(qsizetype(length));
    return signature;
}

const TestSigningChain& TestSigningChain::shared() {
    // Built on the first call and kept for the rest of the run, so the costly key generation
    // happens once.
    static const TestSigningChain chain;
    return chain;
}

intptr_t TestSigningChain::signingCallback(const void* context, const unsigned char* data, uintptr_t size,
                                           unsigned char* signature, uintptr_t capacity) {
    // Without a context the shared chain signs; otherwise the context must point to a
    // TestSigningChain that is still alive.
    const TestSigningChain& chain = context ? *static_cast<const TestSigningChain*>(context) : shared();
    const QByteArray made = chain.sign(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (uintptr_t(made.size()) > capacity)
        return -1;
    std::memcpy(signature, made.constData(), size_t(made.size()));
    return made.size();
}
