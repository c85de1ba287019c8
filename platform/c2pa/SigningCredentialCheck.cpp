#include "SigningCredentialCheck.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <memory>

namespace C2pa {

namespace {

// Usages that say a certificate signs claims: e-mail protection, document signing, C2PA's claim signing.
bool namesClaimSigning(const ASN1_OBJECT* usage) {
    static const char* const kDocumentSigning = "1.3.6.1.5.5.7.3.36";
    static const char* const kClaimSigning = "1.3.6.1.4.1.62558.2.1";
    if (OBJ_obj2nid(usage) == NID_email_protect)
        return true;
    char text[80];
    if (OBJ_obj2txt(text, int(sizeof text), usage, 1) <= 0)
        return false;
    return std::strcmp(text, kDocumentSigning) == 0 || std::strcmp(text, kClaimSigning) == 0;
}

const QByteArray kInvalid = "signingCredential.invalid";

// An object identifier by its long name, or in dotted form when OpenSSL has none.
QByteArray nameOf(const ASN1_OBJECT* object) {
    char text[80];
    const int length = OBJ_obj2txt(text, int(sizeof text), object, 0);
    return length > 0 ? QByteArray(text, qMin(length, int(sizeof text) - 1)) : QByteArray("an unknown algorithm");
}

bool isSha2(int nid) {
    return nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512;
}

// Why an RSA-PSS signature's parameters are not C2PA's (SHA-2 with MGF1 over the same hash); empty when they are.
// Parameters left out mean SHA-1.
QByteArray pssProblem(const X509_ALGOR* algorithm) {
    int type = V_ASN1_UNDEF;
    const void* value = nullptr;
    X509_ALGOR_get0(nullptr, &type, &value, algorithm);
    if (type != V_ASN1_SEQUENCE)
        return "The signing certificate's RSA-PSS signature states no parameters.";
    ASN1_TYPE parameter{};
    parameter.type = V_ASN1_SEQUENCE;
    parameter.value.sequence = static_cast<ASN1_STRING*>(const_cast<void*>(value));
    std::unique_ptr<RSA_PSS_PARAMS, void (*)(RSA_PSS_PARAMS*)> pss(
        static_cast<RSA_PSS_PARAMS*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(RSA_PSS_PARAMS), &parameter)),
        RSA_PSS_PARAMS_free);
    ERR_clear_error();
    if (!pss)
        return "The signing certificate's RSA-PSS signature parameters cannot be read.";
    const int hash = pss->hashAlgorithm ? OBJ_obj2nid(pss->hashAlgorithm->algorithm) : NID_sha1;
    if (!isSha2(hash))
        return "The signing certificate's RSA-PSS signature hashes with " +
               (pss->hashAlgorithm ? nameOf(pss->hashAlgorithm->algorithm) : QByteArray("SHA-1")) +
               "; C2PA allows SHA-256, SHA-384 or SHA-512.";
    int maskHash = NID_sha1;
    if (pss->maskGenAlgorithm) {
        if (OBJ_obj2nid(pss->maskGenAlgorithm->algorithm) != NID_mgf1)
            return "The signing certificate's RSA-PSS signature uses another mask generation than MGF1.";
        std::unique_ptr<X509_ALGOR, void (*)(X509_ALGOR*)> mask(
            static_cast<X509_ALGOR*>(
                ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(X509_ALGOR), pss->maskGenAlgorithm->parameter)),
            X509_ALGOR_free);
        ERR_clear_error();
        maskHash = mask ? OBJ_obj2nid(mask->algorithm) : NID_undef;
    }
    if (maskHash != hash)
        return "The signing certificate's RSA-PSS signature masks with another hash than it signs with.";
    return QByteArray();
}

// Why the algorithm the issuer signed the certificate with is not one C2PA allows; empty when it is.
QByteArray signatureProblem(const X509* cert) {
    const X509_ALGOR* algorithm = nullptr;
    X509_get0_signature(nullptr, &algorithm, cert);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    switch (OBJ_obj2nid(object)) {
    case NID_sha256WithRSAEncryption:
    case NID_sha384WithRSAEncryption:
    case NID_sha512WithRSAEncryption:
    case NID_ecdsa_with_SHA256:
    case NID_ecdsa_with_SHA384:
    case NID_ecdsa_with_SHA512:
    case NID_ED25519:
        return QByteArray();
    case NID_rsassaPss:
        return pssProblem(algorithm);
    default:
        return "The signing certificate is signed with an algorithm C2PA does not allow (" + nameOf(object) + ").";
    }
}

// Why the certificate's key is not one C2PA lets sign claims; empty when it is.
QByteArray keyProblem(const X509* cert) {
    const EVP_PKEY* key = X509_get0_pubkey(cert);
    ERR_clear_error();
    if (!key)
        return "The signing certificate's key cannot be read.";
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
    case EVP_PKEY_RSA_PSS: {
        if (const int bits = EVP_PKEY_get_bits(key); bits < 2048)
            return "The signing certificate's RSA key has " + QByteArray::number(bits) +
                   " bits; C2PA asks for 2048 at least.";
        BIGNUM* exponent = nullptr;
        const bool proper = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &exponent) == 1 && BN_is_odd(exponent) &&
                            !BN_is_one(exponent) && !BN_is_negative(exponent);
        BN_free(exponent);
        ERR_clear_error();
        return proper ? QByteArray() : "The signing certificate's RSA key has an improper public exponent.";
    }
    case EVP_PKEY_EC: {
        char curve[64] = {};
        size_t length = 0;
        if (EVP_PKEY_get_group_name(key, curve, sizeof curve, &length) != 1 || length == 0) {
            ERR_clear_error();
            return "The signing certificate's EC key names no curve.";
        }
        const int nid = OBJ_sn2nid(curve);
        if (nid == NID_X9_62_prime256v1 || nid == NID_secp384r1 || nid == NID_secp521r1)
            return QByteArray();
        return "The signing certificate's EC key is on a curve C2PA does not name (" + QByteArray(curve) +
               "); it allows P-256, P-384 and P-521.";
    }
    case EVP_PKEY_ED25519:
        return QByteArray();
    default:
        return "The signing certificate's key is of a kind C2PA does not sign claims with.";
    }
}

using Finding = SigningCredentialCheck::Finding;
using Certificate = std::unique_ptr<X509, void (*)(X509*)>;

Certificate certificateOf(const QByteArray& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    Certificate certificate(d2i_X509(nullptr, &p, long(der.size())), X509_free);
    ERR_clear_error();
    return certificate;
}

const Finding kUnreadable{kInvalid, "The signing certificate cannot be read."};

// The extensions readers know the meaning of, and so take marked critical: the certificate profile's own, those of
// paths, policies and names RFC 5280 defines for an end entity, where to find revocation, and the old Netscape
// certificate type. A certificate that marks another one critical may not be used by a reader that does not know
// it (RFC 5280, 4.2), and C2PA's readers do not.
bool isRecognised(int nid) {
    switch (nid) {
    case NID_authority_key_identifier:
    case NID_subject_key_identifier:
    case NID_key_usage:
    case NID_certificate_policies:
    case NID_policy_mappings:
    case NID_subject_alt_name:
    case NID_basic_constraints:
    case NID_name_constraints:
    case NID_policy_constraints:
    case NID_ext_key_usage:
    case NID_crl_distribution_points:
    case NID_inhibit_any_policy:
    case NID_info_access:
    case NID_netscape_cert_type:
        return true;
    default:
        return false;
    }
}

// The critical extensions of the certificate that readers do not know, by object identifier; empty when none.
QByteArray unrecognisedCritical(const X509* cert) {
    QByteArrayList unknown;
    for (int i = 0; i < X509_get_ext_count(cert); ++i) {
        const X509_EXTENSION* extension = X509_get_ext(cert, i);
        const ASN1_OBJECT* object = X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension));
        if (X509_EXTENSION_get_critical(extension) <= 0 || isRecognised(OBJ_obj2nid(object)))
            continue;
        char text[80];
        const int length = OBJ_obj2txt(text, int(sizeof text), object, 1);
        unknown.append(length > 0 ? QByteArray(text, qMin(length, int(sizeof text) - 1)) : QByteArray("?"));
    }
    return unknown.join(", ");
}

void addProfileFindings(X509* cert, QList<Finding>& findings) {
    for (const QByteArray& problem : {signatureProblem(cert), keyProblem(cert)})
        if (!problem.isEmpty())
            findings.append(Finding{kInvalid, problem});
    // An older certificate carries no extensions: what the profile asks of them it lacks for that one reason.
    if (const long version = X509_get_version(cert); version != X509_VERSION_3) {
        findings.append(Finding{kInvalid, "The signing certificate is of X.509 version " +
                                              QByteArray::number(version + 1) + "; C2PA asks for version 3."});
        return;
    }
    if (const QByteArray unknown = unrecognisedCritical(cert); !unknown.isEmpty())
        findings.append(Finding{kInvalid, "The signing certificate has an extension marked critical that is not "
                                          "recognised (" +
                                              unknown + ")."});
    if (X509_get_ext_by_NID(cert, NID_authority_key_identifier, -1) < 0)
        findings.append(Finding{kInvalid, "The signing certificate has no Authority Key Identifier."});

    // A certificate authority's certificate signs certificates, not claims.
    std::unique_ptr<BASIC_CONSTRAINTS, void (*)(BASIC_CONSTRAINTS*)> constraints(
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert, NID_basic_constraints, nullptr, nullptr)),
        BASIC_CONSTRAINTS_free);
    ERR_clear_error();
    const bool authority = constraints && constraints->ca;
    if (authority)
        findings.append(Finding{kInvalid, "The signing certificate is a certificate authority's (CA:TRUE)."});

    const std::uint32_t flags = X509_get_extension_flags(cert);
    if (!(flags & EXFLAG_KUSAGE)) {
        findings.append(Finding{kInvalid, "The signing certificate has no key usage."});
    } else {
        const std::uint32_t usage = X509_get_key_usage(cert);
        if (!(usage & KU_DIGITAL_SIGNATURE))
            findings.append(Finding{kInvalid, "The signing certificate's key usage does not allow signing."});
        if ((usage & KU_KEY_CERT_SIGN) && !authority)
            findings.append(Finding{kInvalid, "The signing certificate's key usage allows signing certificates "
                                              "(keyCertSign) but it is no certificate authority's."});
    }

    std::unique_ptr<EXTENDED_KEY_USAGE, void (*)(EXTENDED_KEY_USAGE*)> usages(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)),
        EXTENDED_KEY_USAGE_free);
    ERR_clear_error();
    if (!usages || sk_ASN1_OBJECT_num(usages.get()) == 0) {
        findings.append(Finding{kInvalid, "The signing certificate has no extended key usage."});
        return;
    }
    bool claimSigning = false;
    bool forbidden = false;
    for (int i = 0; i < sk_ASN1_OBJECT_num(usages.get()); ++i) {
        const ASN1_OBJECT* usage = sk_ASN1_OBJECT_value(usages.get(), i);
        const int nid = OBJ_obj2nid(usage);
        forbidden = forbidden || nid == NID_anyExtendedKeyUsage || nid == NID_time_stamp || nid == NID_OCSP_sign;
        claimSigning = claimSigning || namesClaimSigning(usage);
    }
    if (forbidden)
        findings.append(Finding{kInvalid, "The signing certificate's extended key usage includes any usage, time "
                                          "stamping or OCSP signing."});
    else if (!claimSigning)
        findings.append(Finding{kInvalid, "The signing certificate's extended key usage does not name claim signing."});
}

} // namespace

QList<SigningCredentialCheck::Finding> SigningCredentialCheck::of(const QByteArray& certificateDer,
                                                                  const QDateTime& when, bool stamped) {
    const Certificate certificate = certificateOf(certificateDer);
    if (!certificate)
        return {kUnreadable};
    X509* cert = certificate.get();
    QList<Finding> findings;
    std::time_t at = std::time_t(when.toSecsSinceEpoch());
    if (X509_cmp_time(X509_get0_notAfter(cert), &at) < 0)
        findings.append(Finding{"signingCredential.expired",
                                stamped ? "The signing certificate had expired when the claim was signed."
                                        : "The signing certificate has expired, and no trusted time stamp shows that "
                                          "the claim was signed before."});
    else if (X509_cmp_time(X509_get0_notBefore(cert), &at) > 0)
        // Outside its validity either way: readers tell a certificate not yet valid as they tell an expired one.
        findings.append(Finding{"signingCredential.expired",
                                stamped ? "The signing certificate was not yet valid when the claim was signed."
                                        : "The signing certificate is not yet valid."});
    addProfileFindings(cert, findings);
    return findings;
}

QList<SigningCredentialCheck::Finding> SigningCredentialCheck::profileOf(const QByteArray& certificateDer) {
    const Certificate certificate = certificateOf(certificateDer);
    if (!certificate)
        return {kUnreadable};
    QList<Finding> findings;
    addProfileFindings(certificate.get(), findings);
    return findings;
}

} // namespace C2pa
