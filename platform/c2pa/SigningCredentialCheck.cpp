#include "SigningCredentialCheck.h"

#include <openssl/err.h>
#include <openssl/objects.h>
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

} // namespace

QList<SigningCredentialCheck::Finding> SigningCredentialCheck::of(const QByteArray& certificateDer,
                                                                  const QDateTime& when, bool stamped) {
    QList<Finding> findings;
    const auto* p = reinterpret_cast<const unsigned char*>(certificateDer.constData());
    std::unique_ptr<X509, void (*)(X509*)> certificate(d2i_X509(nullptr, &p, long(certificateDer.size())), X509_free);
    ERR_clear_error();
    if (!certificate) {
        findings.append(Finding{"signingCredential.invalid", "The signing certificate cannot be read."});
        return findings;
    }
    X509* cert = certificate.get();

    std::time_t at = std::time_t(when.toSecsSinceEpoch());
    if (X509_cmp_time(X509_get0_notAfter(cert), &at) < 0)
        findings.append(Finding{"signingCredential.expired",
                                stamped ? "The signing certificate had expired when the claim was signed."
                                        : "The signing certificate has expired, and no trusted time stamp shows that "
                                          "the claim was signed before."});
    else if (X509_cmp_time(X509_get0_notBefore(cert), &at) > 0)
        findings.append(Finding{"signingCredential.invalid",
                                stamped ? "The signing certificate was not yet valid when the claim was signed."
                                        : "The signing certificate is not yet valid."});

    // A certificate authority's certificate signs certificates, not claims.
    std::unique_ptr<BASIC_CONSTRAINTS, void (*)(BASIC_CONSTRAINTS*)> constraints(
        static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert, NID_basic_constraints, nullptr, nullptr)),
        BASIC_CONSTRAINTS_free);
    ERR_clear_error();
    if (constraints && constraints->ca)
        findings.append(
            Finding{"signingCredential.invalid", "The signing certificate is a certificate authority's (CA:TRUE)."});

    const std::uint32_t flags = X509_get_extension_flags(cert);
    if (!(flags & EXFLAG_KUSAGE))
        findings.append(Finding{"signingCredential.invalid", "The signing certificate has no key usage."});
    else if (!(X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE))
        findings.append(
            Finding{"signingCredential.invalid", "The signing certificate's key usage does not allow signing."});

    std::unique_ptr<EXTENDED_KEY_USAGE, void (*)(EXTENDED_KEY_USAGE*)> usages(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert, NID_ext_key_usage, nullptr, nullptr)),
        EXTENDED_KEY_USAGE_free);
    ERR_clear_error();
    if (!usages || sk_ASN1_OBJECT_num(usages.get()) == 0) {
        findings.append(Finding{"signingCredential.invalid", "The signing certificate has no extended key usage."});
        return findings;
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
        findings.append(
            Finding{"signingCredential.invalid",
                    "The signing certificate's extended key usage includes any usage, time stamping or OCSP "
                    "signing."});
    else if (!claimSigning)
        findings.append(Finding{"signingCredential.invalid",
                                "The signing certificate's extended key usage does not name claim signing."});
    return findings;
}

} // namespace C2pa
