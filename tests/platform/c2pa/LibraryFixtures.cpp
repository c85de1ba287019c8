#include "LibraryFixtures.h"

#include "Jumbf.h"
#include "StandInAuthority.h"
#include "StandInInProcessSigner.h"
#include "StandInTimeStampAuthority.h"

#include <QCborArray>
#include <QCborValue>
#include <QtEndian>

namespace LibraryFixtures {

QByteArray be32(std::uint32_t value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

QByteArray segment(unsigned char marker, const QByteArray& payload) {
    QByteArray out;
    out.append(char(0xff)).append(char(marker));
    char length[2];
    qToBigEndian<quint16>(quint16(payload.size() + 2), length);
    out.append(length, 2);
    return out + payload;
}

QByteArray chunk(const char* type, const QByteArray& data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(0);
}

QByteArray storeOf(const QList<QByteArray>& manifests) {
    return C2pa::Jumbf::superBox(C2pa::Jumbf::manifestStoreType, "c2pa", manifests);
}

QByteArray jpeg(bool withExif) {
    QByteArray bytes = QByteArray::fromHex("ffd8");
    bytes += segment(0xe0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
    if (withExif)
        bytes += segment(0xe1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16));
    bytes += segment(0xe2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(40, 'p'));
    bytes += segment(0xdb, QByteArray(65, '\x01'));
    bytes += segment(0xda, QByteArray::fromHex("03010002110311003f00"));
    bytes += QByteArray(300, '\x55') + QByteArray::fromHex("ffd9");
    return bytes;
}

QByteArray png() {
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", QByteArray::fromHex("00000002000000020802000000")) +
           chunk("sRGB", QByteArray(1, '\0')) + chunk("IDAT", QByteArray(40, 'x')) + chunk("IEND", {});
}

QByteArray tiff(bool bigEndian, bool odd) {
    auto u16 = [&](std::uint16_t v) {
        QByteArray b(2, Qt::Uninitialized);
        bigEndian ? qToBigEndian<quint16>(v, b.data()) : qToLittleEndian<quint16>(v, b.data());
        return b;
    };
    auto u32 = [&](std::uint32_t v) {
        QByteArray b(4, Qt::Uninitialized);
        bigEndian ? qToBigEndian<quint32>(v, b.data()) : qToLittleEndian<quint32>(v, b.data());
        return b;
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        QByteArray e = u16(tag) + u16(type) + u32(count);
        return type == 3 && count == 1 ? e + u16(std::uint16_t(value)) + u16(0) : e + u32(value);
    };
    // Header, 12 pixel bytes at 8, the bits-per-sample values at 20, the directory at 26.
    QByteArray bytes = (bigEndian ? QByteArray("MM") : QByteArray("II")) + u16(42) + u32(26);
    bytes += QByteArray::fromHex("ff0000 00ff00 0000ff ffffff");
    bytes += u16(8) + u16(8) + u16(8);
    const QByteArray entries[] = {entry(256, 3, 1, 2), entry(257, 3, 1, 2), entry(258, 3, 3, 20),
                                  entry(259, 3, 1, 1), entry(262, 3, 1, 2), entry(273, 4, 1, 8),
                                  entry(277, 3, 1, 3), entry(278, 3, 1, 2), entry(279, 4, 1, 12)};
    bytes += u16(std::uint16_t(std::size(entries)));
    for (const QByteArray& e : entries)
        bytes += e;
    bytes += u32(0);
    if (odd)
        bytes += 'z';
    return bytes;
}

std::string minimalManifest() {
    return R"({"claim_generator":"Library tests","title":"signed","assertions":[{"label":"c2pa.actions.v2",)"
           R"("data":{"actions":[{"action":"c2pa.edited"}]}}]})";
}

Signing sign(const QByteArray& source, const char* format, const std::string& manifest) {
    SigningInput input;
    input.manifest = manifest;
    return sign(source, format, input);
}

Signing sign(const QByteArray& source, const char* format, const SigningInput& input) {
    Signing signing;
    C2paBuilder* builder = c2pa_builder_from_json(input.manifest.c_str());
    const StandInCertificate& certificate =
        input.certificate ? *input.certificate : StandInAuthority::sharedManifestSigner();
    const StandInInProcessSigner context{&certificate, input.timeStamps};
    C2paSigner* signer =
        c2pa_signer_create(&context, &StandInInProcessSigner::signingCallback, C2paSigningPs256,
                           certificate.chainPem().constData(), input.timeStamps ? "http://tsa.test.invalid/stamp" : "");
    if (signer && input.timeStamps) {
        c2pa_signer_set_time_stamp_callback(signer, &StandInInProcessSigner::timeStampCallback);
        const QByteArray trust = input.timeStampTrust ? *input.timeStampTrust : input.timeStamps->rootPem();
        c2pa_signer_set_time_stamp_trust(signer, trust.constData());
    }
    if (!builder || !signer) {
        signing.error = lastError();
        c2pa_builder_free(builder);
        c2pa_signer_free(signer);
        return signing;
    }
    if (input.cancelled)
        c2pa_builder_set_cancel_callback(builder, &input, [](const void* context) {
            return static_cast<const SigningInput*>(context)->cancelled ? 1 : 0;
        });
    if (input.ingredientTimeStampTrust)
        c2pa_builder_set_time_stamp_trust(builder, input.ingredientTimeStampTrust->constData());
    MemoryStream ingredient(input.ingredient);
    signing.ingredientResult = c2pa_builder_add_ingredient_from_stream(
        builder, R"({"format":"cr2","instance_id":"xmp:iid:1","relationship":"parentOf","title":"IMG_1.CR2"})",
        input.ingredientFormat.c_str(), ingredient.stream());
    if (signing.ingredientResult != 0)
        signing.ingredientError = lastError();
    MemoryStream in(source);
    MemoryStream out;
    const unsigned char* store = nullptr;
    signing.result = c2pa_builder_sign(builder, format, in.stream(), out.stream(), signer, &store);
    if (signing.result < 0)
        signing.error = lastError();
    if (store)
        signing.store = QByteArray(reinterpret_cast<const char*>(store), qsizetype(signing.result));
    c2pa_manifest_bytes_free(store);
    signing.output = out.bytes();
    c2pa_builder_free(builder);
    c2pa_signer_free(signer);
    return signing;
}

std::string lastError() {
    char* text = c2pa_error();
    const std::string copy = text ? text : "";
    c2pa_release_string(text);
    return copy;
}

bool carriesStore(const QByteArray& bytes, const char* format, std::string* error) {
    MemoryStream stream(bytes);
    C2paReader* reader = c2pa_reader_from_stream(format, stream.stream());
    if (!reader && error)
        *error = lastError();
    c2pa_reader_free(reader);
    return reader != nullptr;
}

QByteArray cborAfterLabel(const QByteArray& store, const QByteArray& label) {
    const qsizetype at = store.lastIndexOf(label + '\0');
    if (at < 0)
        return {};
    const qsizetype box = at + label.size() + 1;
    if (box + 8 > store.size() || store.mid(box + 4, 4) != "cbor")
        return {};
    return store.mid(box + 8, qsizetype(u32be(store, box)) - 8);
}

Signing signWithIngredient(const QByteArray& ingredient, const char* format, SigningInput input) {
    input.ingredient = ingredient;
    input.ingredientFormat = format;
    return sign(png(), "png", input);
}

QCborMap ingredientOf(const QByteArray& store) {
    return QCborValue::fromCbor(cborAfterLabel(store, "c2pa.ingredient")).toMap();
}

QStringList recordedCodes(const QCborMap& ingredient) {
    QStringList codes;
    for (const QCborValue status : ingredient.value(QStringLiteral("validationStatus")).toArray())
        codes.append(status.toMap().value(QStringLiteral("code")).toString());
    return codes;
}

QString explanationOf(const QCborMap& ingredient, const QString& code) {
    for (const QCborValue status : ingredient.value(QStringLiteral("validationStatus")).toArray())
        if (status.toMap().value(QStringLiteral("code")).toString() == code)
            return status.toMap().value(QStringLiteral("explanation")).toString();
    return {};
}

QList<QByteArray> manifestsOf(const QByteArray& store) {
    QList<QByteArray> manifests;
    qsizetype at = 8 + 30; // after the store's own header and its description box ("c2pa")
    while (at + 8 <= store.size()) {
        const qsizetype size = qsizetype(u32be(store, at));
        if (size < 8)
            break;
        manifests.append(store.mid(at, size));
        at += size;
    }
    return manifests;
}

std::uint32_t u32be(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

} // namespace LibraryFixtures
