#include "TimeStampCheck.h"

#include "TimeStampTrust.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace C2pa {

namespace {

template <class T, void (*Free)(T*)>
struct Release {
    void operator()(T* pointer) const { Free(pointer); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Release<T, Free>>;

void freeSigners(STACK_OF(X509) * stack) {
    sk_X509_free(stack); // the certificates belong to the token
}

TimeStampCheck finding(TimeStampCheck check, TimeStampCheck::Outcome outcome, const char* code,
                       const std::string& explanation) {
    check.outcome = outcome;
    check.findings.append({code, QByteArray::fromStdString(explanation)});
    ERR_clear_error();
    return check;
}

QDateTime timeOf(const ASN1_GENERALIZEDTIME* time) {
    std::tm when{};
    if (!time || ASN1_TIME_to_tm(time, &when) != 1)
        return {};
    return QDateTime(QDate(when.tm_year + 1900, when.tm_mon + 1, when.tm_mday),
                     QTime(when.tm_hour, when.tm_min, when.tm_sec), Qt::UTC);
}

} // namespace

TimeStampCheck TimeStampCheck::of(const QByteArray& token, const QByteArray& covered,
                                  const QByteArray& trustedRootsPem) {
    TimeStampCheck check;
    // A TimeStampResp, as signers embed it, or the bare token.
    const auto* p = reinterpret_cast<const unsigned char*>(token.constData());
    Owned<TS_RESP, TS_RESP_free> response(d2i_TS_RESP(nullptr, &p, long(token.size())));
    Owned<PKCS7, PKCS7_free> bare(nullptr);
    PKCS7* signedData = response ? TS_RESP_get_token(response.get()) : nullptr;
    if (!signedData) {
        p = reinterpret_cast<const unsigned char*>(token.constData());
        bare.reset(d2i_PKCS7(nullptr, &p, long(token.size())));
        signedData = bare.get();
    }
    if (!signedData || !PKCS7_type_is_signed(signedData))
        return finding(check, Outcome::Malformed, "timeStamp.malformed", "The time stamp is not an RFC 3161 token.");
    Owned<TS_TST_INFO, TS_TST_INFO_free> info(PKCS7_to_TS_TST_INFO(signedData));
    TS_MSG_IMPRINT* imprint = info ? TS_TST_INFO_get_msg_imprint(info.get()) : nullptr;
    const ASN1_OBJECT* algorithm = nullptr;
    if (imprint)
        X509_ALGOR_get0(&algorithm, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
    const EVP_MD* digest = algorithm ? EVP_get_digestbyobj(algorithm) : nullptr;
    const QDateTime stated = info ? timeOf(TS_TST_INFO_get_time(info.get())) : QDateTime();
    if (!digest || !stated.isValid())
        return finding(check, Outcome::Malformed, "timeStamp.malformed",
                       "The time stamp states no time or no imprint that can be read.");

    // The token's own signature, by the certificate it carries; whether to trust that certificate comes after.
    Owned<STACK_OF(X509), freeSigners> signers(PKCS7_get0_signers(signedData, nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) != 1 ||
        PKCS7_verify(signedData, nullptr, nullptr, nullptr, nullptr, PKCS7_NOVERIFY) != 1)
        return finding(check, Outcome::Untrusted, "timeStamp.untrusted",
                       "The time stamp's signature does not verify with the certificate it carries.");

    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const ASN1_OCTET_STRING* message = TS_MSG_IMPRINT_get_msg(imprint);
    if (EVP_Digest(covered.constData(), size_t(covered.size()), hash, &length, digest, nullptr) != 1 ||
        QByteArray(reinterpret_cast<const char*>(hash), int(length)) !=
            QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(message)), ASN1_STRING_length(message)))
        return finding(check, Outcome::Mismatch, "timeStamp.mismatch",
                       "The time stamp covers other bytes than the claim signature's.");

    X509* authority = sk_X509_value(signers.get(), 0);
    const std::string name = TimeStampTrust::nameOf(authority);
    std::time_t at = std::time_t(stated.toSecsSinceEpoch());
    if (X509_cmp_time(X509_get0_notBefore(authority), &at) > 0 || X509_cmp_time(X509_get0_notAfter(authority), &at) < 0)
        return finding(check, Outcome::OutsideValidity, "timeStamp.outsideValidity",
                       "The certificate of the time-stamp authority " + name + " was not valid at the time it states.");
    check.findings.append(
        {"timeStamp.validated", "The time stamp covers the claim signature: " + QByteArray::fromStdString(name) + "."});
    check.time = stated;
    if (!TimeStampTrust::timeStampingOnly(authority))
        return finding(check, Outcome::Untrusted, "timeStamp.untrusted",
                       "The certificate of the time-stamp authority " + name + " is not one for time stamping.");
    int roots = 0;
    Owned<X509_STORE, X509_STORE_free> store(TimeStampTrust::rootsOf(trustedRootsPem, roots));
    if (!store || roots == 0)
        return finding(check, Outcome::Untrusted, "timeStamp.untrusted",
                       "No root certificate is configured to trust the time-stamp authority " + name + ".");
    if (const int error = TimeStampTrust::chainError(store.get(), authority, signedData->d.sign->cert, at))
        return finding(check, Outcome::Untrusted, "timeStamp.untrusted",
                       "The time-stamp authority " + name + " does not chain to a trusted root (" +
                           X509_verify_cert_error_string(error) + ").");
    check.outcome = Outcome::Trusted;
    check.findings.append({"timeStamp.trusted", "The time-stamp authority " + QByteArray::fromStdString(name) +
                                                    " chains to a trusted root."});
    ERR_clear_error();
    return check;
}

} // namespace C2pa
