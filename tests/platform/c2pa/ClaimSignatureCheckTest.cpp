// The check of an ingredient's claim signature, for each algorithm C2PA names: signatures made here with OpenSSL
// over the COSE Sig_structure, in COSE's own forms (r|s for ECDSA).
#include "ClaimSignatureCheck.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

using C2pa::ClaimSignatureCheck;
using Outcome = ClaimSignatureCheck::Outcome;

namespace {

using Key = std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)>;

struct Algorithm {
    const char* name;
    qint64 cose;
    const EVP_MD* (*digest)();
    int ecBits; // ECDSA: the size of r and of s in bits; 0 otherwise
};

Key keyFor(const Algorithm& algorithm) {
    if (algorithm.cose == -8)
        return Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    if (algorithm.ecBits)
        return Key(EVP_EC_gen(algorithm.ecBits == 256   ? "P-256"
                              : algorithm.ecBits == 384 ? "P-384"
                                                        : "P-521"),
                   EVP_PKEY_free);
    return Key(EVP_RSA_gen(2048), EVP_PKEY_free);
}

QByteArray selfSignedDer(EVP_PKEY* key) {
    std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), X509_free);
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("check"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    X509_sign(certificate.get(), key, EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256());
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(certificate.get(), &bytes);
    QByteArray der(reinterpret_cast<const char*>(bytes), length);
    OPENSSL_free(bytes);
    return der;
}

// The signature as COSE carries it: ECDSA's DER turned into r|s of fixed width, the others as OpenSSL makes them.
QByteArray signCose(const Algorithm& algorithm, EVP_PKEY* key, const QByteArray& data) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* keyContext = nullptr;
    EVP_DigestSignInit(context.get(), &keyContext, algorithm.digest ? algorithm.digest() : nullptr, nullptr, key);
    if (!algorithm.ecBits && algorithm.digest) {
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST);
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, algorithm.digest());
    }
    size_t length = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(data.constData());
    EVP_DigestSign(context.get(), nullptr, &length, input, size_t(data.size()));
    QByteArray signature(qsizetype(length), '\0');
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, input,
                   size_t(data.size()));
    signature.resize(qsizetype(length));
    if (!algorithm.ecBits)
        return signature;
    const auto* der = reinterpret_cast<const unsigned char*>(signature.constData());
    std::unique_ptr<ECDSA_SIG, void (*)(ECDSA_SIG*)> parsed(d2i_ECDSA_SIG(nullptr, &der, long(signature.size())),
                                                            ECDSA_SIG_free);
    const int width = (algorithm.ecBits + 7) / 8;
    QByteArray raw(2 * width, '\0');
    BN_bn2binpad(ECDSA_SIG_get0_r(parsed.get()), reinterpret_cast<unsigned char*>(raw.data()), width);
    BN_bn2binpad(ECDSA_SIG_get0_s(parsed.get()), reinterpret_cast<unsigned char*>(raw.data()) + width, width);
    return raw;
}

QByteArray coseSign1(const QCborMap& protectedHeader, const QByteArray& signature) {
    const QByteArray protectedBytes = protectedHeader.toCborValue().toCbor();
    return QCborValue(QCborTag(18), QCborArray{protectedBytes, QCborMap(), QCborValue(nullptr), signature}).toCbor();
}

QByteArray sigStructure(const QCborMap& protectedHeader, const QByteArray& claim) {
    return QCborArray{QStringLiteral("Signature1"), protectedHeader.toCborValue().toCbor(), QByteArray(), claim}
        .toCborValue()
        .toCbor();
}

const QByteArray kClaim =
    QCborMap{{QStringLiteral("claim_generator"), QStringLiteral("a camera")}}.toCborValue().toCbor();

} // namespace

TEST(ClaimSignatureCheckTest, EachAlgorithmC2paNamesVerifiesAndAChangedClaimDoesNot) {
    const Algorithm algorithms[] = {
        {"ES256", -7, &EVP_sha256, 256}, {"ES384", -35, &EVP_sha384, 384}, {"ES512", -36, &EVP_sha512, 521},
        {"PS256", -37, &EVP_sha256, 0},  {"PS384", -38, &EVP_sha384, 0},   {"PS512", -39, &EVP_sha512, 0},
        {"Ed25519", -8, nullptr, 0},
    };
    for (const Algorithm& algorithm : algorithms) {
        SCOPED_TRACE(algorithm.name);
        const Key key = keyFor(algorithm);
        ASSERT_TRUE(key);
        QCborMap header;
        header[1] = algorithm.cose;
        header[33] = selfSignedDer(key.get());
        const QByteArray signature = signCose(algorithm, key.get(), sigStructure(header, kClaim));
        const QByteArray cose = coseSign1(header, signature);
        EXPECT_EQ(ClaimSignatureCheck::of(cose, kClaim).outcome, Outcome::Validated);
        EXPECT_EQ(ClaimSignatureCheck::of(cose, kClaim + "x").outcome, Outcome::Mismatch);
        EXPECT_STREQ(ClaimSignatureCheck::of(cose, kClaim + "x").code(), "claimSignature.mismatch");
        // The chain as an array, leaf first, reads the same.
        header[33] = QCborArray{selfSignedDer(key.get())};
        EXPECT_EQ(ClaimSignatureCheck::of(
                      coseSign1(header, signCose(algorithm, key.get(), sigStructure(header, kClaim))), kClaim)
                      .outcome,
                  Outcome::Validated);
    }
}

TEST(ClaimSignatureCheckTest, WhatIsNoUsableSignatureSaysWhy) {
    const Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    QCborMap unknown;
    unknown[1] = -999;
    unknown[33] = selfSignedDer(key.get());
    QCborMap noChain;
    noChain[1] = -7;
    QCborMap badChain;
    badChain[1] = -7;
    badChain[33] = QByteArray("not a certificate");
    QCborMap es256;
    es256[1] = -7;
    es256[33] = selfSignedDer(key.get());
    QCborMap wrongKey; // an RSA algorithm over an EC key
    wrongKey[1] = -37;
    wrongKey[33] = selfSignedDer(key.get());
    struct Case {
        const char* name;
        QByteArray cose;
        Outcome outcome;
        const char* code;
    };
    const Case cases[] = {
        {"not CBOR", QByteArray("\xff", 1), Outcome::Missing, "claimSignature.missing"},
        {"not COSE_Sign1", QCborArray{1, 2}.toCborValue().toCbor(), Outcome::Missing, "claimSignature.missing"},
        {"unknown algorithm", coseSign1(unknown, QByteArray(64, 's')), Outcome::UnsupportedAlgorithm,
         "algorithm.unsupported"},
        {"no x5chain", coseSign1(noChain, QByteArray(64, 's')), Outcome::NoCredential, "signingCredential.invalid"},
        {"x5chain not a certificate", coseSign1(badChain, QByteArray(64, 's')), Outcome::NoCredential,
         "signingCredential.invalid"},
        {"key of another kind", coseSign1(wrongKey, QByteArray(256, 's')), Outcome::Mismatch,
         "claimSignature.mismatch"},
        {"r|s of odd length", coseSign1(es256, QByteArray(63, 's')), Outcome::Mismatch, "claimSignature.mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClaimSignatureCheck check = ClaimSignatureCheck::of(c.cose, kClaim);
        EXPECT_EQ(check.outcome, c.outcome);
        EXPECT_STREQ(check.code(), c.code);
        EXPECT_FALSE(check.explanation.isEmpty());
    }
}
