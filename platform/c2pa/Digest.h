#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

namespace C2pa {

// A running SHA-2 hash over OpenSSL's implementation. Signing and checking a file hash every byte of it; OpenSSL's code
// for this is several times faster than QCryptographicHash's portable one (a 24 MP 16-bit TIFF took about a second with
// Qt's, a tenth with OpenSSL's, on one core here).
class Digest {
public:
    enum class Algorithm { Sha256, Sha384, Sha512 };

    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void addData(const char* data, std::size_t length);
    void addData(QByteArrayView bytes) { addData(bytes.data(), std::size_t(bytes.size())); }
    // The hash of everything added; a C2paFailure when OpenSSL could not make it.
    QByteArray result();

    static QByteArray hash(QByteArrayView bytes, Algorithm algorithm);

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context;
    bool failed = false;
};

} // namespace C2pa
