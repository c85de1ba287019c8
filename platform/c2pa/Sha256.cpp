#include "Sha256.h"

#include "C2paFailure.h"

#include <openssl/evp.h>

namespace C2pa {

Sha256::Sha256()
    : context(EVP_MD_CTX_new()) {
    if (!context || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context), EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
        throw C2paFailure("SHA-256 is not available.");
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

void Sha256::add(const QByteArray& bytes) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), bytes.constData(), size_t(bytes.size()));
}

QByteArray Sha256::result() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QByteArray Sha256::of(const QByteArray& bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.result();
}

} // namespace C2pa
