#include "StandInAuthority.h"

#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

struct Extension {
    int nid;
    const char* value;
    // Named by its object identifier instead of a NID: one OpenSSL may not know.
    const char* name = nullptr;
};

bool addExtension(X509* cert, X509* issuer, const Extension& wanted) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = wanted.name ? X509V3_EXT_nconf(nullptr, &ctx, wanted.name, wanted.value)
                                            : X509V3_EXT_conf_nid(nullptr, &ctx, wanted.nid, wanted.value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

bool setTime(ASN1_TIME* field, const QDateTime& time) {
    return ASN1_TIME_set(field, time_t(time.toSecsSinceEpoch())) != nullptr;
}

bool signWith(X509* cert, EVP_PKEY* issuerKey, StandInAuthority::Signature signature) {
    using Signature = StandInAuthority::Signature;
    switch (signature) {
    case Signature::Sha256:
        return X509_sign(cert, issuerKey, EVP_sha256()) > 0;
    case Signature::Sha1:
        return X509_sign(cert, issuerKey, EVP_sha1()) > 0;
    case Signature::Md5:
        return X509_sign(cert, issuerKey, EVP_md5()) > 0;
    case Signature::PssSha256:
    case Signature::PssSha1:
        break;
    }
    const EVP_MD* digest = signature == Signature::PssSha1 ? EVP_sha1() : EVP_sha256();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyContext = nullptr;
    const bool good = context && EVP_DigestSignInit(context, &keyContext, digest, nullptr, issuerKey) == 1 &&
                      EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
                      EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1 &&
                      EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, digest) == 1 && X509_sign_ctx(cert, context) > 0;
    EVP_MD_CTX_free(context);
    return good;
}

// Who issues a certificate: its issuer (null: the certificate itself) and the key that signs it, how.
struct Issuing {
    X509* issuer = nullptr;
    EVP_PKEY* key = nullptr;
    StandInAuthority::Signature signature = StandInAuthority::Signature::Sha256;
    bool authorityKeyId = true;
    // 1 for a version 1 certificate, which has no extensions.
    int version = 3;
};

// A certificate for key, named commonName, issued as issuing says.
X509* makeCertificate(EVP_PKEY* key, const QByteArray& commonName, long serial, const QDateTime& notBefore,
                      const QDateTime& notAfter, const Issuing& issuing, const std::vector<Extension>& extensions) {
    X509* cert = X509_new();
    if (!cert)
        return nullptr;
    X509_set_version(cert, issuing.version - 1);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    bool good = setTime(X509_getm_notBefore(cert), notBefore) && setTime(X509_getm_notAfter(cert), notAfter) &&
                X509_set_pubkey(cert, key) == 1;
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vistrel stand-ins"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.constData()), int(commonName.size()),
                               -1, 0);
    X509* issuer = issuing.issuer ? issuing.issuer : cert;
    good = good && X509_set_issuer_name(cert, X509_get_subject_name(issuer)) == 1;
    if (issuing.version >= 3) {
        // The subject key identifier comes first: the authority key identifier of a self-signed certificate needs
        // it.
        good = good && addExtension(cert, issuer, {NID_subject_key_identifier, "hash"});
        for (const Extension& extension : extensions)
            good = good && addExtension(cert, issuer, extension);
        if (issuing.authorityKeyId)
            good = good && addExtension(cert, issuer, {NID_authority_key_identifier, "keyid:always"});
    }
    good = good && signWith(cert, issuing.key, issuing.signature);
    if (!good) {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

std::vector<Extension> extensionsFor(StandInAuthority::Use use) {
    switch (use) {
    case StandInAuthority::Use::ManifestSigning:
        return {{NID_basic_constraints, "critical,CA:FALSE"},
                {NID_key_usage, "critical,digitalSignature,nonRepudiation"},
                {NID_ext_key_usage, "emailProtection,1.3.6.1.5.5.7.3.36"}};
    case StandInAuthority::Use::TimeStamping:
        return {{NID_basic_constraints, "critical,CA:FALSE"},
                {NID_key_usage, "critical,digitalSignature"},
                {NID_ext_key_usage, "critical,timeStamping"}};
    case StandInAuthority::Use::TlsServer:
        return {{NID_basic_constraints, "critical,CA:FALSE"},
                {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                {NID_ext_key_usage, "serverAuth"},
                {NID_subject_alt_name, "IP:127.0.0.1"}};
    case StandInAuthority::Use::Unqualified:
        return {{NID_basic_constraints, "critical,CA:FALSE"}, {NID_key_usage, "critical,digitalSignature"}};
    case StandInAuthority::Use::Intermediate:
        return {{NID_basic_constraints, "critical,CA:TRUE"}, {NID_key_usage, "critical,keyCertSign,cRLSign"}};
    }
    return {};
}

// The use's extensions with those the request replaces, leaves out ("-") or adds.
std::vector<Extension> extensionsOf(const StandInAuthority::Request& request) {
    std::vector<Extension> extensions = extensionsFor(request.use);
    for (const auto& [nid, value] :
         {std::pair{NID_basic_constraints, &request.basicConstraints}, std::pair{NID_key_usage, &request.keyUsage},
          std::pair{NID_ext_key_usage, &request.extendedKeyUsage},
          std::pair{NID_subject_alt_name, &request.subjectAltName}}) {
        if (value->isEmpty())
            continue;
        const auto own = std::find_if(extensions.begin(), extensions.end(),
                                      [nid = nid](const Extension& extension) { return extension.nid == nid; });
        if (own != extensions.end())
            extensions.erase(own);
        if (*value != "-")
            extensions.push_back({nid, value->constData()});
    }
    for (const auto& [name, value] : request.extraExtensions)
        extensions.push_back({NID_undef, value.constData(), name.constData()});
    return extensions;
}

EVP_PKEY* rsaKey(int bits, unsigned long exponent) {
    if (exponent == RSA_F4)
        return EVP_RSA_gen(unsigned(bits));
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIGNUM* e = BN_new();
    if (context && e && BN_set_word(e, exponent) == 1 && EVP_PKEY_keygen_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) == 1 && EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, e) == 1)
        EVP_PKEY_keygen(context, &key);
    BN_free(e);
    EVP_PKEY_CTX_free(context);
    return key;
}

// A DSA key of 2048 bits (its parameters made fresh), or an EdDSA key.
EVP_PKEY* otherKey(int type) {
    if (type == EVP_PKEY_ED25519)
        return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (type == EVP_PKEY_ED448)
        return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED448");
    if (type != EVP_PKEY_DSA)
        return nullptr;
    EVP_PKEY* parameters = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    if (context && EVP_PKEY_paramgen_init(context) == 1 && EVP_PKEY_CTX_set_dsa_paramgen_bits(context, 2048) == 1 &&
        EVP_PKEY_paramgen(context, &parameters) == 1) {
        EVP_PKEY_CTX* keyContext = EVP_PKEY_CTX_new_from_pkey(nullptr, parameters, nullptr);
        if (keyContext && EVP_PKEY_keygen_init(keyContext) == 1)
            EVP_PKEY_keygen(keyContext, &key);
        EVP_PKEY_CTX_free(keyContext);
    }
    EVP_PKEY_free(parameters);
    EVP_PKEY_CTX_free(context);
    return key;
}

} // namespace

StandInAuthority::StandInAuthority(const QByteArray& commonName) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    X509* certificate = makeCertificate(key, commonName, 1, now.addYears(-20), now.addYears(20), Issuing{nullptr, key},
                                        extensionsFor(Use::Intermediate));
    if (!certificate) {
        EVP_PKEY_free(key);
        return;
    }
    root = std::make_unique<StandInCertificate>(certificate, key, QByteArray());
}

StandInAuthority::~StandInAuthority() = default;

bool StandInAuthority::isValid() const {
    return root != nullptr;
}

QByteArray StandInAuthority::rootPem() const {
    return root ? root->pem() : QByteArray();
}

std::unique_ptr<StandInCertificate> StandInAuthority::issue(const Request& request) const {
    if (!isValid())
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (request.sameKeyAs) {
        key = request.sameKeyAs->key();
        EVP_PKEY_up_ref(key);
    } else if (request.otherKey) {
        key = otherKey(request.otherKey);
    } else if (request.ecCurve) {
        key = EVP_EC_gen(OBJ_nid2sn(request.ecCurve));
    } else {
        key = rsaKey(request.rsaBits, request.rsaExponent);
    }
    if (!key)
        return nullptr;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime notBefore = request.notBefore.isValid() ? request.notBefore : now.addSecs(-3600);
    const QDateTime notAfter = request.notAfter.isValid() ? request.notAfter : now.addDays(30);
    const long serial = request.serial > 0 ? request.serial : nextSerial++;
    const StandInCertificate* issuer = request.issuer ? request.issuer : root.get();
    Issuing issuing{request.selfSigned ? nullptr : issuer->x509(), request.selfSigned ? key : issuer->key(),
                    request.signature, request.authorityKeyId, request.version};
    X509* cert = makeCertificate(key, request.commonName, serial, notBefore, notAfter, issuing, extensionsOf(request));
    if (!cert) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return std::make_unique<StandInCertificate>(cert, key, request.selfSigned ? QByteArray() : issuer->chainPem());
}

const StandInCertificate& StandInAuthority::sharedManifestSigner() {
    static const StandInAuthority authority;
    static const std::unique_ptr<StandInCertificate> signer = authority.issue({});
    return *signer;
}
