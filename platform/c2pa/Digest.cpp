#include "Digest.h"

#include "C2paFailure.h"

#include <openssl/evp.h>

namespace C2pa {

namespace {

const EVP_MD* digestOf(Digest::Algorithm algorithm) {
    switch (algorithm) {
    case Digest::Algorithm::Sha384:
        return EVP_sha384();
    case Digest::Algorithm::Sha512:
        return EVP_sha512();
    case Digest::Algorithm::Sha256:
        break;
    }
    return EVP_sha256();
}

} // namespace

void Digest::Free::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Digest::Digest(Algorithm algorithm)
    : context(EVP_MD_CTX_new()) {
    failed = !context || EVP_DigestInit_ex(context.get(), digestOf(algorithm), nullptr) != 1;
}

Digest::~Digest() = default;

void Digest::addData(const char* data, std::size_t length) {
    if (!failed && length > 0)
        failed = EVP_DigestUpdate(context.get(), data, length) != 1;
}

QByteArray Digest::result() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (failed || EVP_DigestFinal_ex(context.get(), value, &length) != 1)
        throw C2paFailure("A hash could not be made.");
    failed = true; // finished: nothing more can be added
    return QByteArray(reinterpret_cast<const char*>(value), int(length));
}

QByteArray Digest::hash(QByteArrayView bytes, Algorithm algorithm) {
    Digest digest(algorithm);
    digest.addData(bytes);
    return digest.result();
}

} // namespace C2pa
