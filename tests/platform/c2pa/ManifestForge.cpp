#include "ManifestForge.h"

#include "Jumbf.h"
#include "StandInAuthority.h"
#include "StandInTimeStampAuthority.h"
#include "TimeStampRequest.h"

#include <QCborArray>
#include <QCborValue>
#include <QCryptographicHash>
#include <QUuid>
#include <QtEndian>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Jumbf = C2pa::Jumbf;

namespace ManifestForge {

namespace {

QByteArray be32(quint32 value) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(value, out.data());
    return out;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QCryptographicHash::Algorithm algorithmNamed(const QString& name) {
    if (name == QLatin1String("sha384"))
        return QCryptographicHash::Sha384;
    if (name == QLatin1String("sha512"))
        return QCryptographicHash::Sha512;
    return QCryptographicHash::Sha256;
}

QByteArray textItem(const QByteArray& utf8) {
    QByteArray out(1, char(0x60 + utf8.size())); // short texts only
    return out + utf8;
}

// The data hash over a PNG, in numbers of fixed width so that its size does not depend on them.
QByteArray dataHash(quint32 start, quint32 length, const QByteArray& hash) {
    auto u32 = [](quint32 value) { return QByteArray(1, char(0x1a)) + be32(value); };
    return QByteArray(1, char(0xa5)) + textItem("exclusions") + char(0x81) + char(0xa2) + textItem("start") +
           u32(start) + textItem("length") + u32(length) + textItem("name") + textItem("jumbf manifest") +
           textItem("alg") + textItem("sha256") + textItem("hash") + char(0x58) + char(32) + hash + textItem("pad") +
           char(0x40);
}

QByteArray pngSignature() {
    return QByteArray::fromHex("89504e470d0a1a0a");
}

QByteArray chunk(const char* type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(0);
}

QByteArray superBoxOfCbor(const QByteArray& type, const QByteArray& label, const QByteArray& cbor) {
    return Jumbf::superBox(type, label, {Jumbf::box("cbor", cbor)});
}

QByteArray coseSignature(const Manifest& manifest, const QByteArray& claim) {
    const Signer& signer = manifest.signer ? *manifest.signer : standInSigner();
    QCborMap protectedHeader;
    protectedHeader[1] = signer.algorithm;
    if (signer.chain.size() == 1) {
        protectedHeader[33] = signer.chain.first();
    } else {
        QCborArray chain;
        for (const QByteArray& der : signer.chain)
            chain.append(der);
        protectedHeader[33] = chain;
    }
    const QByteArray protectedBytes = protectedHeader.toCborValue().toCbor();
    const QByteArray toBeSigned =
        QCborArray{QStringLiteral("Signature1"), protectedBytes, QByteArray(), claim}.toCborValue().toCbor();
    QByteArray signature = signer.sign(toBeSigned);
    if (manifest.signature == Manifest::Signature::Zeros)
        signature.fill('\0');
    QCborMap unprotectedHeader;
    if (manifest.timeStamps) {
        // v1 stamps the claim; v2 the signature, as its CBOR byte string.
        QByteArray covered = manifest.timeStampV2 ? QCborValue(signature).toCbor() : claim;
        if (manifest.timeStampOverOtherBytes)
            covered += "other";
        const QByteArray counterSigned =
            QCborArray{QStringLiteral("CounterSignature"), protectedBytes, QByteArray(), covered}
                .toCborValue()
                .toCbor();
        const C2pa::TimeStampRequest request(counterSigned);
        const QCborMap token{{QStringLiteral("val"), manifest.timeStamps->respond(request.query())}};
        QCborArray tokens;
        for (int i = 0; i < manifest.timeStampTokens; ++i)
            tokens.append(token);
        unprotectedHeader[manifest.timeStampV2 ? QStringLiteral("sigTst2") : QStringLiteral("sigTst")] =
            QCborMap{{QStringLiteral("tstTokens"), tokens}};
    }
    unprotectedHeader[QStringLiteral("pad")] = QByteArray();
    return QCborValue(QCborTag(18), QCborArray{protectedBytes, unprotectedHeader, QCborValue(nullptr), signature})
        .toCbor();
}

QByteArray buildManifest(const Manifest& manifest, const QByteArray& binding) {
    const QByteArray label =
        manifest.label.isEmpty() ? "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) : manifest.label;
    QList<QByteArray> boxes;
    QCborArray links;
    for (const Assertion& assertion : manifest.assertions) {
        boxes.append(assertionBox(assertion));
        links.append(hashedUri(QStringLiteral("self#jumbf=c2pa.assertions/") + QString::fromUtf8(assertion.label),
                               boxes.last()));
    }
    if (!binding.isEmpty()) {
        boxes.append(superBoxOfCbor(Jumbf::cborType, "c2pa.hash.data",
                                    manifest.editBinding ? manifest.editBinding(binding) : binding));
        links.append(hashedUri(QStringLiteral("self#jumbf=c2pa.assertions/c2pa.hash.data"), boxes.last()));
    }
    QCborMap claim;
    if (manifest.claimVersion >= 2) {
        claim[QStringLiteral("instanceID")] = QStringLiteral("xmp:iid:forged");
        claim[QStringLiteral("claim_generator_info")] =
            QCborMap{{QStringLiteral("name"), QStringLiteral("forge")}, {QStringLiteral("version"), "1.0"}};
        claim[QStringLiteral("signature")] = QStringLiteral("self#jumbf=c2pa.signature");
        claim[QStringLiteral("created_assertions")] = links;
        claim[QStringLiteral("alg")] = QStringLiteral("sha256");
    } else {
        claim[QStringLiteral("claim_generator")] = QStringLiteral("forge/1.0");
        claim[QStringLiteral("claim_generator_info")] = QCborArray{QCborMap{{QStringLiteral("name"), "forge"}}};
        claim[QStringLiteral("signature")] = QStringLiteral("self#jumbf=c2pa.signature");
        claim[QStringLiteral("assertions")] = links;
        claim[QStringLiteral("dc:format")] = QStringLiteral("image/png");
        claim[QStringLiteral("instanceID")] = QStringLiteral("xmp:iid:forged");
        claim[QStringLiteral("alg")] = QStringLiteral("sha256");
    }
    if (manifest.editClaim)
        manifest.editClaim(claim);
    const QByteArray claimBytes = manifest.encodeClaim ? manifest.encodeClaim(claim) : claim.toCborValue().toCbor();

    QList<QByteArray> parts{
        Jumbf::superBox(Jumbf::assertionStoreType, "c2pa.assertions", boxes),
        superBoxOfCbor(Jumbf::claimType, manifest.claimVersion >= 2 ? "c2pa.claim.v2" : "c2pa.claim", claimBytes)};
    if (manifest.signature != Manifest::Signature::Absent)
        parts.append(superBoxOfCbor(Jumbf::signatureType, "c2pa.signature", coseSignature(manifest, claimBytes)));
    parts += manifest.extraBoxes;
    return Jumbf::superBox(manifest.update ? Jumbf::updateManifestType : Jumbf::manifestType, label, parts);
}

Signer makeSigner(X509* certificate, EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    Signer signer;
    signer.chain.append(QByteArray(reinterpret_cast<const char*>(der), length));
    OPENSSL_free(der);
    EVP_PKEY_up_ref(key);
    std::shared_ptr<EVP_PKEY> owned(key, EVP_PKEY_free);
    signer.sign = [owned](const QByteArray& data) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_PKEY_CTX* keyContext = nullptr;
        size_t size = size_t(EVP_PKEY_get_size(owned.get()));
        QByteArray signature(qsizetype(size), '\0');
        EVP_DigestSignInit(context, &keyContext, EVP_sha256(), nullptr, owned.get());
        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PSS_PADDING);
        EVP_PKEY_CTX_set_rsa_pss_saltlen(keyContext, 32);
        EVP_PKEY_CTX_set_rsa_mgf1_md(keyContext, EVP_sha256());
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(context);
        return signature;
    };
    return signer;
}

} // namespace

Signer signerOf(const StandInCertificate& certificate) {
    Signer signer;
    signer.chain.append(certificate.der());
    const StandInCertificate* source = &certificate;
    signer.sign = [source](const QByteArray& data) { return source->signPss(data); };
    return signer;
}

Signer chainSignerOf(const StandInCertificate& certificate) {
    Signer signer;
    const QByteArray pem = certificate.chainPem();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    while (X509* member = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(member, &der);
        signer.chain.append(QByteArray(reinterpret_cast<const char*>(der), length));
        OPENSSL_free(der);
        X509_free(member);
    }
    BIO_free(bio);
    ERR_clear_error();
    const StandInCertificate* source = &certificate;
    if (const int kind = EVP_PKEY_get_base_id(certificate.key()); kind == EVP_PKEY_ED25519 || kind == EVP_PKEY_ED448) {
        // EdDSA signs the bytes themselves, with no digest of its own choosing.
        signer.algorithm = -8;
        signer.sign = [source](const QByteArray& data) {
            EVP_MD_CTX* context = EVP_MD_CTX_new();
            QByteArray signature(EVP_PKEY_get_size(source->key()), '\0');
            size_t length = size_t(signature.size());
            const bool made =
                EVP_DigestSignInit(context, nullptr, nullptr, nullptr, source->key()) == 1 &&
                EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                               reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
            EVP_MD_CTX_free(context);
            signature.resize(made ? qsizetype(length) : 0);
            return signature;
        };
        return signer;
    }
    if (EVP_PKEY_get_base_id(certificate.key()) != EVP_PKEY_EC) {
        signer.sign = [source](const QByteArray& data) { return source->signPss(data); };
        return signer;
    }
    const int bits = EVP_PKEY_get_bits(certificate.key());
    const EVP_MD* digest = bits > 384 ? EVP_sha512() : bits > 256 ? EVP_sha384() : EVP_sha256();
    signer.algorithm = bits > 384 ? -36 : bits > 256 ? -35 : -7;
    signer.sign = [source, digest, half = (bits + 7) / 8](const QByteArray& data) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        QByteArray der(EVP_PKEY_get_size(source->key()), '\0');
        size_t length = size_t(der.size());
        EVP_DigestSignInit(context, nullptr, digest, nullptr, source->key());
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(der.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(context);
        // COSE carries r and s side by side, each at the curve's size.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
        ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &p, long(length));
        QByteArray raw(2 * half, '\0');
        if (signature) {
            BN_bn2binpad(ECDSA_SIG_get0_r(signature), reinterpret_cast<unsigned char*>(raw.data()), half);
            BN_bn2binpad(ECDSA_SIG_get0_s(signature), reinterpret_cast<unsigned char*>(raw.data()) + half, half);
        }
        ECDSA_SIG_free(signature);
        return raw;
    };
    return signer;
}

const Signer& standInSigner() {
    static const Signer signer = signerOf(StandInAuthority::sharedManifestSigner());
    return signer;
}

std::shared_ptr<const Signer> certificateAuthoritySigner() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 7);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30 * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Forged authority that signs claims"), -1, -1, 0);
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // It names its own key as a certificate authority's does, so that CA:TRUE is all that is wrong with it.
    for (const auto& [nid, value] :
         {std::pair{NID_subject_key_identifier, "hash"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"},
          std::pair{NID_key_usage, "critical,digitalSignature,keyCertSign"},
          std::pair{NID_ext_key_usage, "emailProtection"}, std::pair{NID_authority_key_identifier, "keyid:always"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());
    auto signer = std::make_shared<Signer>(makeSigner(certificate, key));
    X509_free(certificate);
    EVP_PKEY_free(key);
    return signer;
}

Assertion cborAssertion(const QByteArray& label, const QCborValue& value) {
    return {label, value.toCbor(), false, {}};
}

QByteArray assertionBox(const Assertion& assertion) {
    if (!assertion.box.isEmpty())
        return assertion.box;
    if (assertion.json)
        return Jumbf::superBox(Jumbf::jsonType, assertion.label, {Jumbf::box("json", assertion.content)});
    return superBoxOfCbor(Jumbf::cborType, assertion.label, assertion.content);
}

QCborMap hashedUri(const QString& url, const QByteArray& box, const QString& algorithm) {
    QCborMap uri{{QStringLiteral("url"), url},
                 {QStringLiteral("hash"), QCryptographicHash::hash(box.mid(8), algorithmNamed(algorithm))}};
    if (algorithm != QLatin1String("sha256"))
        uri[QStringLiteral("alg")] = algorithm;
    return uri;
}

QByteArray labelOf(const QByteArray& manifestBox) {
    return manifestBox.mid(8 + 8 + 17).split('\0').first();
}

QCborMap manifestLink(const QByteArray& manifestBox, const QString& algorithm) {
    return hashedUri(QStringLiteral("self#jumbf=/c2pa/") + QString::fromUtf8(labelOf(manifestBox)), manifestBox,
                     algorithm);
}

Assertion parentIngredient(const QByteArray& parentBox, int claimVersion, const QString& linkAlgorithm) {
    QCborMap ingredient;
    ingredient[QStringLiteral("dc:title")] = QStringLiteral("parent.png");
    ingredient[QStringLiteral("dc:format")] = QStringLiteral("image/png");
    ingredient[QStringLiteral("relationship")] = QStringLiteral("parentOf");
    if (claimVersion < 2) {
        ingredient[QStringLiteral("instanceID")] = QStringLiteral("xmp:iid:parent");
        ingredient[QStringLiteral("c2pa_manifest")] = manifestLink(parentBox, linkAlgorithm);
        return cborAssertion("c2pa.ingredient", ingredient);
    }
    ingredient[QStringLiteral("activeManifest")] = manifestLink(parentBox, linkAlgorithm);
    // The signature box is the manifest's last superbox of its kind: found by its label.
    const QByteArray label = "c2pa.signature";
    const qsizetype description = parentBox.lastIndexOf(Jumbf::signatureType);
    const qsizetype box = description - 16; // jumb header, jumd header
    if (description > 16) {
        const qsizetype size = qFromBigEndian<quint32>(parentBox.constData() + box);
        ingredient[QStringLiteral("claimSignature")] =
            hashedUri(QStringLiteral("self#jumbf=/c2pa/") + QString::fromUtf8(labelOf(parentBox)) +
                          QStringLiteral("/") + QString::fromUtf8(label),
                      parentBox.mid(box, size));
    }
    const QCborMap empty{{QStringLiteral("success"), QCborArray()},
                         {QStringLiteral("informational"), QCborArray()},
                         {QStringLiteral("failure"), QCborArray()}};
    ingredient[QStringLiteral("validationResults")] = QCborMap{{QStringLiteral("activeManifest"), empty}};
    return cborAssertion("c2pa.ingredient.v3", ingredient);
}

QCborMap action(const QString& name, const Assertion* ingredient) {
    QCborMap action{{QStringLiteral("action"), name}};
    if (ingredient)
        action[QStringLiteral("parameters")] = QCborMap{
            {QStringLiteral("ingredients"),
             QCborArray{hashedUri(QStringLiteral("self#jumbf=c2pa.assertions/") + QString::fromUtf8(ingredient->label),
                                  assertionBox(*ingredient))}}};
    return action;
}

QCborMap createdAction() {
    return QCborMap{{QStringLiteral("action"), QStringLiteral("c2pa.created")},
                    {QStringLiteral("digitalSourceType"),
                     QStringLiteral("http://cv.iptc.org/newscodes/digitalsourcetype/digitalCapture")}};
}

Assertion actionsAssertion(const QByteArray& label, const QCborArray& actions) {
    return cborAssertion(label, QCborMap{{QStringLiteral("actions"), actions}});
}

Assertion embeddedFile(const QByteArray& label) {
    Assertion assertion{label, {}, false, {}};
    assertion.box = Jumbf::superBox(
        Jumbf::embeddedFileType, label,
        {Jumbf::box("bfdb", QByteArray(1, '\0') + "image/png" + '\0'), Jumbf::box("bidb", pngSignature())});
    return assertion;
}

Assertion openedActions(const Assertion& ingredient, bool update) {
    QCborArray actions{action(QStringLiteral("c2pa.opened"), &ingredient)};
    if (update)
        actions.append(action(QStringLiteral("c2pa.edited.metadata")));
    return actionsAssertion(update ? "c2pa.actions" : "c2pa.actions.v2", actions);
}

QByteArray manifestBox(const Manifest& manifest) {
    return buildManifest(manifest,
                         manifest.bindsAsset && !manifest.update ? dataHash(0, 0, QByteArray(32, '\0')) : QByteArray());
}

QByteArray pngCarrying(const QByteArray& store) {
    return pngSignature() + chunk("IHDR", QByteArray::fromHex("00000002000000020802000000")) + chunk("caBX", store) +
           chunk("IDAT", QByteArray(40, 'x')) + chunk("IEND", {});
}

namespace {

// The store storeWith makes of a data hash over the PNG that will carry it.
QByteArray boundStore(const std::function<QByteArray(const QByteArray&)>& storeWith) {
    constexpr quint32 chunkAt = 8 + 25; // after the signature and the header chunk
    QByteArray store = storeWith(dataHash(0, 0, QByteArray(32, '\0')));
    // The bytes outside the chunk do not depend on the store; the exclusion's length does, and a time stamp's
    // token may change its length by a byte from one request to the next: made again until it holds.
    const QByteArray unhashed = pngCarrying(store);
    const QByteArray hash = sha256(unhashed.left(chunkAt) + unhashed.mid(chunkAt + 12 + store.size()));
    for (quint32 length = quint32(12 + store.size()), round = 0; round < 16; ++round) {
        store = storeWith(dataHash(chunkAt, length, hash));
        if (quint32(12 + store.size()) == length)
            break;
        length = quint32(12 + store.size());
    }
    return store;
}

} // namespace

Forged png(const QList<QByteArray>& earlier, const Manifest& active) {
    Manifest fixed = active;
    if (fixed.label.isEmpty())
        fixed.label = "urn:uuid:" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const bool binds = fixed.bindsAsset && !fixed.update;
    auto storeWith = [&](const QByteArray& binding) {
        return Jumbf::superBox(Jumbf::manifestStoreType, "c2pa",
                               earlier + QList<QByteArray>{buildManifest(fixed, binding)});
    };
    const QByteArray store = binds ? boundStore(storeWith) : storeWith({});
    Forged forged;
    forged.store = store;
    forged.png = pngCarrying(store);
    forged.manifests = earlier;
    // The active manifest's box as stored: after the store's own header and description, and the earlier boxes.
    qsizetype at = 8 + 30;
    for (const QByteArray& box : earlier)
        at += box.size();
    forged.manifests.append(store.mid(at));
    return forged;
}

Forged pngBoundThrough(const Manifest& holder, const Manifest& active) {
    Manifest linking = active;
    linking.bindsAsset = false;
    const QString url = QStringLiteral("self#jumbf=/c2pa/") + QString::fromUtf8(holder.label) +
                        QStringLiteral("/c2pa.assertions/c2pa.hash.data");
    QByteArray bindingBox;
    linking.editClaim = [&, edit = active.editClaim](QCborMap& claim) {
        const QString list = claim.contains(QLatin1String("created_assertions")) ? QStringLiteral("created_assertions")
                                                                                 : QStringLiteral("assertions");
        QCborArray links = claim.value(list).toArray();
        links.append(hashedUri(url, bindingBox));
        claim[list] = links;
        if (edit)
            edit(claim);
    };
    Forged forged;
    forged.store = boundStore([&](const QByteArray& binding) {
        bindingBox = superBoxOfCbor(Jumbf::cborType, "c2pa.hash.data", binding);
        return Jumbf::superBox(Jumbf::manifestStoreType, "c2pa",
                               {buildManifest(holder, binding), buildManifest(linking, {})});
    });
    forged.png = pngCarrying(forged.store);
    return forged;
}

QByteArray rawMap(const QList<std::pair<QString, QByteArray>>& entries) {
    QByteArray out(1, char(0xa0 + entries.size())); // small maps only
    for (const auto& [key, value] : entries)
        out += QCborValue(key).toCbor() + value;
    return out;
}

} // namespace ManifestForge
