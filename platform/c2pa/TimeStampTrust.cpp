#include "TimeStampTrust.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace C2pa::TimeStampTrust {

bool timeStampingOnly(X509* certificate) {
    const int at = X509_get_ext_by_NID(certificate, NID_ext_key_usage, -1);
    return at >= 0 && X509_EXTENSION_get_critical(X509_get_ext(certificate, at)) == 1 &&
           (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) &&
           X509_get_extended_key_usage(certificate) == XKU_TIMESTAMP;
}

std::string nameOf(X509* certificate) {
    char text[256] = {};
    X509_NAME* subject = X509_get_subject_name(certificate);
    if (X509_NAME_get_text_by_NID(subject, NID_commonName, text, int(sizeof text)) > 0)
        return text;
    X509_NAME_oneline(subject, text, int(sizeof text));
    return text;
}

X509_STORE* rootsOf(const QByteArray& pem, int& count) {
    count = 0;
    X509_STORE* store = X509_STORE_new();
    BIO* bio = store && !pem.isEmpty() ? BIO_new_mem_buf(pem.constData(), int(pem.size())) : nullptr;
    while (X509* root = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) {
        if (X509_STORE_add_cert(store, root) == 1)
            ++count;
        X509_free(root);
    }
    BIO_free(bio);
    ERR_clear_error(); // the reading loop ends on an error: no further certificate
    return store;
}

int chainError(X509_STORE* roots, X509* certificate, STACK_OF(X509) * carried, std::time_t when) {
    X509_STORE_CTX* chain = X509_STORE_CTX_new();
    STACK_OF(X509)* intermediates = carried ? X509_chain_up_ref(carried) : sk_X509_new_null();
    int error = X509_V_ERR_UNSPECIFIED;
    if (chain && intermediates && X509_STORE_CTX_init(chain, roots, certificate, intermediates) == 1) {
        X509_STORE_CTX_set_purpose(chain, X509_PURPOSE_TIMESTAMP_SIGN);
        if (when != 0)
            X509_STORE_CTX_set_time(chain, 0, when);
        error = X509_verify_cert(chain) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(chain);
        if (error == X509_V_OK)
            error = 0;
        else if (error == 0)
            error = X509_V_ERR_UNSPECIFIED;
    }
    X509_STORE_CTX_free(chain);
    sk_X509_pop_free(intermediates, X509_free);
    ERR_clear_error();
    return error;
}

} // namespace C2pa::TimeStampTrust
