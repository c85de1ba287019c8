#include "StandInAuthority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

struct Extension {
    int nid;
    const char* value;
};

// A certificate for key, named commonName, issued by issuer (itself when null) and signed with issuerKey.
Cert makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                     std::initializer_list<Extension> extensions) {
    Cert cert(X509_new());
    if (!cert)
        return nullptr;
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Stand-in signing service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* issuing = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuing));
    // The subject key identifier comes first: the authority key identifier of a self-signed certificate needs it.
    if (!addExtension(cert.get(), issuing, NID_subject_key_identifier, "hash"))
        return nullptr;
    for (const Extension& extension : extensions)
        if (!addExtension(cert.get(), issuing, extension.nid, extension.value))
            return nullptr;
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

QByteArray readBio(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray bytes(data, int(size));
    BIO_free(bio);
    return bytes;
}

QByteArray certificatePem(X509* cert) {
    if (!cert)
        return QByteArray();
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return readBio(bio);
}

QByteArray keyPem(EVP_PKEY* key) {
    if (!key)
        return QByteArray();
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return readBio(bio);
}

} // namespace

struct StandInAuthority::Keys {
    Pkey authorityKey;
    Cert authority;
    Pkey leafKey;
    Cert leaf;
    Pkey tlsKey;
    Cert tls;
};

StandInAuthority::StandInAuthority(bool withTlsCertificate)
    : keys(std::make_unique<Keys>()) {
    keys->authorityKey.reset(EVP_RSA_gen(2048));
    keys->leafKey.reset(EVP_RSA_gen(2048));
    if (!keys->authorityKey || !keys->leafKey)
        return;
    keys->authority =
        makeCertificate(keys->authorityKey.get(), "Stand-in signing authority", 1, nullptr, keys->authorityKey.get(),
                        {{NID_basic_constraints, "critical,CA:TRUE"},
                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                         {NID_authority_key_identifier, "keyid:always"}});
    if (!keys->authority)
        return;
    keys->leaf =
        makeCertificate(keys->leafKey.get(), "Stand-in signer", 2, keys->authority.get(), keys->authorityKey.get(),
                        {{NID_basic_constraints, "critical,CA:FALSE"},
                         {NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                         {NID_ext_key_usage, "emailProtection,1.3.6.1.5.5.7.3.36"},
                         {NID_authority_key_identifier, "keyid:always"}});
    if (withTlsCertificate && keys->leaf) {
        keys->tlsKey.reset(EVP_RSA_gen(2048));
        if (keys->tlsKey)
            keys->tls =
                makeCertificate(keys->tlsKey.get(), "127.0.0.1", 3, keys->authority.get(), keys->authorityKey.get(),
                                {{NID_basic_constraints, "critical,CA:FALSE"},
                                 {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                 {NID_ext_key_usage, "serverAuth"},
                                 {NID_subject_alt_name, "IP:127.0.0.1"},
                                 {NID_authority_key_identifier, "keyid:always"}});
        if (!keys->tls)
            keys->leaf.reset();
    }
}

StandInAuthority::~StandInAuthority() = default;

bool StandInAuthority::isValid() const {
    return keys->leaf != nullptr;
}

QByteArray StandInAuthority::chainPem() const {
    return leafPem() + authorityPem();
}

QByteArray StandInAuthority::authorityPem() const {
    return certificatePem(keys->authority.get());
}

QByteArray StandInAuthority::leafPem() const {
    return certificatePem(keys->leaf.get());
}

QByteArray StandInAuthority::tlsCertificatePem() const {
    return certificatePem(keys->tls.get());
}

QByteArray StandInAuthority::tlsKeyPem() const {
    return keyPem(keys->tlsKey.get());
}

int StandInAuthority::signatureSize() const {
    return keys->leafKey ? EVP_PKEY_get_size(keys->leafKey.get()) : 0;
}

QByteArray StandInAuthority::signPss(const QByteArray& data) const {
    if (!isValid())
        return QByteArray();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    QByteArray signature;
    size_t size = 0;
    if (EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, keys->leafKey.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256()) == 1 &&
        EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size())) == 1) {
        signature.resize(qsizetype(size));
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1)
            signature.resize(qsizetype(size));
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    return signature;
}
