#include "ClaimSignatureCheck.h"

#include "CborCheck.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace C2pa {

namespace {

constexpr qint64 kHeaderAlgorithm = 1;
constexpr qint64 kHeaderX5Chain = 33;

struct Algorithm {
    qint64 cose;
    const EVP_MD* (*digest)();
    enum Kind { Ecdsa, Pss, EdDsa } kind;
};

const Algorithm kAlgorithms[] = {
    {-7, &EVP_sha256, Algorithm::Ecdsa}, {-35, &EVP_sha384, Algorithm::Ecdsa}, {-36, &EVP_sha512, Algorithm::Ecdsa},
    {-37, &EVP_sha256, Algorithm::Pss},  {-38, &EVP_sha384, Algorithm::Pss},   {-39, &EVP_sha512, Algorithm::Pss},
    {-8, nullptr, Algorithm::EdDsa},
};

ClaimSignatureCheck result(ClaimSignatureCheck::Outcome outcome, const char* explanation) {
    ClaimSignatureCheck check;
    check.outcome = outcome;
    check.explanation = explanation;
    return check;
}

// The header value under the integer label or, as some writers put it, its name.
QCborValue header(const QCborMap& map, qint64 label, const char* name) {
    const QCborValue byNumber = map.value(label);
    return byNumber.isUndefined() ? map.value(QLatin1String(name)) : byNumber;
}

// COSE's r|s form of an ECDSA signature as the DER that OpenSSL verifies; empty when it is not one.
QByteArray derEcdsa(const QByteArray& raw) {
    if (raw.isEmpty() || raw.size() % 2 != 0)
        return {};
    const int half = int(raw.size() / 2);
    ECDSA_SIG* signature = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), half, nullptr);
    BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + half, half, nullptr);
    QByteArray der;
    if (signature && r && s && ECDSA_SIG_set0(signature, r, s) == 1) {
        r = s = nullptr; // owned by the signature now
        unsigned char* bytes = nullptr;
        const int length = i2d_ECDSA_SIG(signature, &bytes);
        if (length > 0)
            der = QByteArray(reinterpret_cast<const char*>(bytes), length);
        OPENSSL_free(bytes);
    }
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(signature);
    return der;
}

bool verifies(const Algorithm& algorithm, EVP_PKEY* key, const QByteArray& data, const QByteArray& signature) {
    const int type = EVP_PKEY_get_base_id(key);
    if ((algorithm.kind == Algorithm::Ecdsa && type != EVP_PKEY_EC) ||
        (algorithm.kind == Algorithm::Pss && type != EVP_PKEY_RSA && type != EVP_PKEY_RSA_PSS) ||
        (algorithm.kind == Algorithm::EdDsa && type != EVP_PKEY_ED25519))
        return false;
    const QByteArray bytes = algorithm.kind == Algorithm::Ecdsa ? derEcdsa(signature) : signature;
    if (bytes.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX* keyContext = nullptr;
    bool good = context && EVP_DigestVerifyInit(context.get(), &keyContext,
                                                algorithm.digest ? algorithm.digest() : nullptr, nullptr, key) == 1;
    if (good && algorithm.kind == Algorithm::Pss)
        good = EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING) == 1 &&
               EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, RSA_PSS_SALTLEN_DIGEST) == 1 &&
               EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, algorithm.digest()) == 1;
    good = good && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                    size_t(bytes.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                                    size_t(data.size())) == 1;
    ERR_clear_error();
    return good;
}

// The COSE countersignature structure of a time stamp under the signature's protected header.
QByteArray counterSigned(const QByteArray& protectedBytes, const QByteArray& covered) {
    return QCborArray{QStringLiteral("CounterSignature"), protectedBytes, QByteArray(), covered}.toCborValue().toCbor();
}

} // namespace

ClaimSignatureCheck ClaimSignatureCheck::of(const QByteArray& coseSign1, const QByteArray& claim) {
    if (const QByteArray problem = cborProblem(coseSign1); !problem.isEmpty())
        return result(Outcome::Missing, "The claim signature " + problem + ".");
    QCborParserError error;
    QCborValue cose = QCborValue::fromCbor(coseSign1, &error);
    if (cose.isTag())
        cose = cose.taggedValue();
    const QCborArray parts = cose.toArray();
    if (parts.size() != 4 || !parts.at(0).isByteArray() || !parts.at(1).isMap() || !parts.at(3).isByteArray())
        return result(Outcome::Missing, "The claim signature is not a COSE_Sign1 structure.");
    const QByteArray protectedBytes = parts.at(0).toByteArray();
    if (const QByteArray problem = cborProblem(protectedBytes); !problem.isEmpty() || !isCborMap(protectedBytes))
        return result(Outcome::Missing, "The claim signature's protected header " +
                                            (problem.isEmpty() ? QByteArray("is not a map") : problem) + ".");
    const QCborMap protectedHeader = QCborValue::fromCbor(protectedBytes, &error).toMap();
    const QCborMap unprotectedHeader = parts.at(1).toMap();

    const qint64 algorithmId = header(protectedHeader, kHeaderAlgorithm, "alg").toInteger(0);
    const Algorithm* algorithm = nullptr;
    for (const Algorithm& known : kAlgorithms)
        if (known.cose == algorithmId)
            algorithm = &known;
    if (!algorithm)
        return result(Outcome::UnsupportedAlgorithm, "The claim signature's algorithm is not one C2PA allows.");

    QCborValue chain = header(protectedHeader, kHeaderX5Chain, "x5chain");
    if (chain.isUndefined())
        chain = header(unprotectedHeader, kHeaderX5Chain, "x5chain");
    const QByteArray leaf = chain.isArray() ? chain.toArray().at(0).toByteArray() : chain.toByteArray();
    const auto* p = reinterpret_cast<const unsigned char*>(leaf.constData());
    std::unique_ptr<X509, void (*)(X509*)> certificate(
        leaf.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(leaf.size())), X509_free);
    EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
    ERR_clear_error();
    if (!key)
        return result(Outcome::NoCredential, "The claim signature carries no signing certificate that can be read.");

    // The COSE Sig_structure of a COSE_Sign1 with the claim as its detached payload.
    const QByteArray signedBytes =
        QCborArray{QStringLiteral("Signature1"), protectedBytes, QByteArray(), claim}.toCborValue().toCbor();
    if (!verifies(*algorithm, key, signedBytes, parts.at(3).toByteArray())) {
        ClaimSignatureCheck mismatch =
            result(Outcome::Mismatch, "The claim signature does not match the claim and its certificate.");
        mismatch.certificate = leaf;
        return mismatch;
    }
    ClaimSignatureCheck validated = result(Outcome::Validated, "");
    validated.certificate = leaf;
    for (const char* header : {"sigTst2", "sigTst"}) {
        const QCborArray tokens =
            unprotectedHeader.value(QLatin1String(header)).toMap().value(QStringLiteral("tstTokens")).toArray();
        if (tokens.isEmpty())
            continue;
        validated.timeStamps = int(tokens.size());
        validated.timeStamp = tokens.at(0).toMap().value(QStringLiteral("val")).toByteArray();
        const bool overSignature = header[6] == '2';
        validated.timeStamped =
            counterSigned(protectedBytes, overSignature ? QCborValue(parts.at(3).toByteArray()).toCbor() : claim);
        break;
    }
    return validated;
}

const char* ClaimSignatureCheck::code() const {
    switch (outcome) {
    case Outcome::Validated:
        return "claimSignature.validated";
    case Outcome::Mismatch:
        return "claimSignature.mismatch";
    case Outcome::Missing:
        return "claimSignature.missing";
    case Outcome::NoCredential:
        return "signingCredential.invalid";
    case Outcome::UnsupportedAlgorithm:
        return "algorithm.unsupported";
    }
    return "general.error";
}

} // namespace C2pa
