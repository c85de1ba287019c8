#include "TimeStampRequest.h"

#include "C2paFailure.h"
#include "Digest.h"
#include "TimeStampTrust.h"

#include <QUrl>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace C2pa {

namespace {

template <class T, void (*Free)(T*)>
struct Owned {
    T* pointer = nullptr;
    explicit Owned(T* pointer)
        : pointer(pointer) {}
    ~Owned() { Free(pointer); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* get() const { return pointer; }
    explicit operator bool() const { return pointer != nullptr; }
};

void freeSignerStack(STACK_OF(X509) * stack) {
    sk_X509_free(stack); // the certificates belong to the token
}

const char* statusName(long status) {
    switch (status) {
    case TS_STATUS_REJECTION:
        return "rejection";
    case TS_STATUS_WAITING:
        return "waiting";
    case TS_STATUS_REVOCATION_WARNING:
        return "revocation warning";
    case TS_STATUS_REVOCATION_NOTIFICATION:
        return "revocation notification";
    default:
        return "unknown status";
    }
}

// The authority's own words on a refusal, when it gave any.
std::string statusText(TS_STATUS_INFO* info) {
    const STACK_OF(ASN1_UTF8STRING)* texts = TS_STATUS_INFO_get0_text(info);
    if (!texts || sk_ASN1_UTF8STRING_num(texts) < 1)
        return {};
    const ASN1_UTF8STRING* text = sk_ASN1_UTF8STRING_value(texts, 0);
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)), size_t(ASN1_STRING_length(text)));
}

std::string openSslReason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    return reason ? reason : "the signature does not match";
}

} // namespace

struct TimeStampRequest::Query {
    TS_REQ* request = nullptr;
    QByteArray digest;
    ~Query() { TS_REQ_free(request); }
};

TimeStampRequest::TimeStampRequest(const QByteArray& data)
    : request(std::make_unique<Query>()) {
    request->digest = Digest::hash(data, Digest::Algorithm::Sha256);
    unsigned char random[8];
    Owned<X509_ALGOR, X509_ALGOR_free> algorithm(X509_ALGOR_new());
    Owned<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free> imprint(TS_MSG_IMPRINT_new());
    Owned<BIGNUM, BN_free> number(
        RAND_bytes(random, int(sizeof random)) == 1 ? BN_bin2bn(random, int(sizeof random), nullptr) : nullptr);
    Owned<ASN1_INTEGER, ASN1_INTEGER_free> nonce(number ? BN_to_ASN1_INTEGER(number.get(), nullptr) : nullptr);
    request->request = TS_REQ_new();
    const bool made =
        algorithm && imprint && nonce && request->request &&
        X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr) == 1 &&
        TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) == 1 &&
        TS_MSG_IMPRINT_set_msg(imprint.get(), reinterpret_cast<unsigned char*>(request->digest.data()),
                               int(request->digest.size())) == 1 &&
        TS_REQ_set_version(request->request, 1) == 1 && TS_REQ_set_msg_imprint(request->request, imprint.get()) == 1 &&
        TS_REQ_set_nonce(request->request, nonce.get()) == 1 && TS_REQ_set_cert_req(request->request, 1) == 1;
    unsigned char* bytes = nullptr;
    const int length = made ? i2d_TS_REQ(request->request, &bytes) : -1;
    if (length > 0)
        der = QByteArray(reinterpret_cast<const char*>(bytes), length);
    OPENSSL_free(bytes);
    ERR_clear_error();
    if (der.isEmpty())
        throw C2paFailure("The time-stamp request could not be made.");
}

TimeStampRequest::~TimeStampRequest() = default;

std::string TimeStampRequest::authorityOf(const std::string& url) {
    const QUrl address(QString::fromStdString(url));
    return address.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toStdString();
}

QByteArray TimeStampRequest::accepted(const QByteArray& reply, const QByteArray& trustAnchorsPem,
                                      const std::string& authority) const {
    const auto* p = reinterpret_cast<const unsigned char*>(reply.constData());
    Owned<TS_RESP, TS_RESP_free> response(d2i_TS_RESP(nullptr, &p, long(reply.size())));
    ERR_clear_error();
    if (!response || p != reinterpret_cast<const unsigned char*>(reply.constData()) + reply.size())
        throw C2paFailure("The time-stamp authority's reply is not a time-stamp response.");

    TS_STATUS_INFO* status = TS_RESP_get_status_info(response.get());
    const long code = status ? ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status)) : -1;
    if (code != TS_STATUS_GRANTED && code != TS_STATUS_GRANTED_WITH_MODS) {
        const std::string text = status ? statusText(status) : std::string();
        throw C2paFailure(std::string("The time-stamp authority refused the time stamp (") + statusName(code) +
                          (text.empty() ? "" : ": " + text) + ").");
    }
    TS_TST_INFO* info = TS_RESP_get_tst_info(response.get());
    PKCS7* token = TS_RESP_get_token(response.get());
    if (!info || !token || !PKCS7_type_is_signed(token))
        throw C2paFailure("The time-stamp authority's reply holds no time-stamp token.");

    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info);
    const ASN1_OCTET_STRING* digest = imprint ? TS_MSG_IMPRINT_get_msg(imprint) : nullptr;
    const X509_ALGOR* algorithm = imprint ? TS_MSG_IMPRINT_get_algo(imprint) : nullptr;
    const ASN1_OBJECT* algorithmId = nullptr;
    if (algorithm)
        X509_ALGOR_get0(&algorithmId, nullptr, nullptr, algorithm);
    if (!digest || !algorithmId || OBJ_obj2nid(algorithmId) != NID_sha256 ||
        QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)), ASN1_STRING_length(digest)) !=
            request->digest)
        throw C2paFailure("The time-stamp authority's token covers other data than it was asked to stamp.");
    const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(info);
    if (!nonce || ASN1_INTEGER_cmp(nonce, TS_REQ_get_nonce(request->request)) != 0)
        throw C2paFailure("The time-stamp authority's token answers another request: its nonce differs.");

    Owned<STACK_OF(X509), freeSignerStack> signers(PKCS7_get0_signers(token, nullptr, 0));
    ERR_clear_error();
    if (!signers || sk_X509_num(signers.get()) != 1)
        throw C2paFailure("The time-stamp authority's token does not carry the certificate that signed it.");
    if (!TimeStampTrust::timeStampingOnly(sk_X509_value(signers.get(), 0)))
        throw C2paFailure("The time-stamp authority's token is not signed by a certificate for time stamping.");

    // Trust: the signer's certificate must chain to one of the configured roots, now and for time stamping; what the
    // token carries may fill in intermediates but is never a root itself.
    X509* signer = sk_X509_value(signers.get(), 0);
    int roots = 0;
    X509_STORE* store = TimeStampTrust::rootsOf(trustAnchorsPem, roots);
    if (!store)
        throw C2paFailure("Out of memory.");
    if (roots == 0) {
        X509_STORE_free(store);
        throw C2paFailure("No root certificate is configured to trust the time-stamp authority " + authority + ".");
    }
    Owned<TS_VERIFY_CTX, TS_VERIFY_CTX_free> verify(TS_REQ_to_TS_VERIFY_CTX(request->request, nullptr));
    if (!verify) {
        X509_STORE_free(store);
        throw C2paFailure("Out of memory.");
    }
    TS_VERIFY_CTX_set_store(verify.get(), store); // owned by the context from here
    STACK_OF(X509)* carried = token->d.sign->cert;
    if (const int error = TimeStampTrust::chainError(store, signer, carried, 0))
        throw C2paFailure("The time-stamp authority " + authority + " (" + TimeStampTrust::nameOf(signer) +
                          ") is not trusted: its certificate does not chain to a configured root (" +
                          X509_verify_cert_error_string(error) + ").");
    if (carried)
        TS_VERIFY_CTX_set_certs(verify.get(), X509_chain_up_ref(carried));
    TS_VERIFY_CTX_set_flags(verify.get(), TS_VFY_SIGNATURE | TS_VFY_VERSION | TS_VFY_IMPRINT | TS_VFY_NONCE);
    if (TS_RESP_verify_response(verify.get(), response.get()) != 1)
        throw C2paFailure("The time-stamp authority's token does not verify: " + openSslReason() + ".");
    ERR_clear_error();
    return reply;
}

} // namespace C2pa
