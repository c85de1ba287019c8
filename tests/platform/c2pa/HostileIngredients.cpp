#include "HostileIngredients.h"

#include "Jumbf.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace Jumbf = C2pa::Jumbf;

namespace HostileIngredients {

namespace {

// The head of a CBOR item of the major type with its argument.
QByteArray head(int major, quint64 value) {
    const char type = char(major << 5);
    QByteArray out;
    if (value < 24) {
        out.append(char(type | char(value)));
    } else if (value < 0x100) {
        out.append(char(type | 24)).append(char(value));
    } else if (value < 0x10000) {
        out.append(char(type | 25));
        out.append(char(value >> 8)).append(char(value));
    } else {
        out.append(char(type | 26));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char(value >> shift));
    }
    return out;
}

QByteArray text(const QByteArray& utf8) {
    return head(3, quint64(utf8.size())) + utf8;
}

QByteArray bytes(const QByteArray& value) {
    return head(2, quint64(value.size())) + value;
}

QByteArray hashedLink(const QByteArray& label, const QByteArray& assertionBox) {
    return QByteArray(1, char(0xa2)) + text("url") + text("self#jumbf=c2pa.assertions/" + label) + text("hash") +
           bytes(QCryptographicHash::hash(Jumbf::hashedPart(assertionBox), QCryptographicHash::Sha256));
}

QByteArray cborAssertion(const QByteArray& label, const QByteArray& cbor) {
    return Jumbf::superBox(Jumbf::cborType, label, {Jumbf::box("cbor", cbor)});
}

// A hard binding that binds nothing, so that readers take the store and its validation goes to its end.
QByteArray binding() {
    return cborAssertion("c2pa.hash.data", QByteArray(1, char(0xa0)));
}

// A claim v1 with the fields its schema requires, the links given and, last, the link to its hard binding.
QByteArray claimWith(const QByteArray& references, int count) {
    return QByteArray(1, char(0xa6)) + text("claim_generator") + text("hostile") + text("signature") +
           text("self#jumbf=c2pa.signature") + text("dc:format") + text("image/png") + text("instanceID") +
           text("xmp:iid:hostile") + text("alg") + text("sha256") + text("assertions") + head(4, quint64(count) + 1) +
           references + hashedLink("c2pa.hash.data", binding());
}

QByteArray storeOf(const QByteArray& label, const QList<QByteArray>& assertions, const QByteArray& claim) {
    const QByteArray manifest = Jumbf::superBox(
        Jumbf::manifestType, label,
        {Jumbf::superBox(Jumbf::assertionStoreType, "c2pa.assertions", assertions + QList<QByteArray>{binding()}),
         Jumbf::superBox(Jumbf::claimType, "c2pa.claim", {Jumbf::box("cbor", claim)}),
         Jumbf::superBox(Jumbf::signatureType, "c2pa.signature", {Jumbf::box("cbor", QByteArray(1, char(0x80)))})});
    return Jumbf::superBox(Jumbf::manifestStoreType, "c2pa", {manifest});
}

QByteArray be32(quint32 value) {
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(value, out.data());
    return out;
}

QByteArray chunk(const char* type, const QByteArray& data) {
    return be32(quint32(data.size())) + type + data + be32(0);
}

} // namespace

QByteArray labelAndReferences(int labelSize, int references) {
    const QByteArray label = "urn:uuid:" + QByteArray(qMax(0, labelSize - 9), 'L');
    return pngCarrying(storeOf(label, {}, claimWith(QByteArray(references, char(0xa0)), references)));
}

QByteArray assertionLinkedOften(int assertionSize, int references) {
    const QByteArray assertion = cborAssertion("big", bytes(QByteArray(assertionSize, 'b')));
    const QByteArray reference = hashedLink("big", assertion);
    QByteArray all;
    all.reserve(reference.size() * references);
    for (int i = 0; i < references; ++i)
        all += reference;
    return pngCarrying(storeOf("urn:uuid:often", {assertion}, claimWith(all, references)));
}

QByteArray manyAssertions(int assertions) {
    QList<QByteArray> boxes;
    QByteArray references;
    for (int i = 0; i < assertions; ++i) {
        const QByteArray label = "a" + QByteArray::number(i);
        boxes.append(cborAssertion(label, QByteArray(1, char(0xa0))));
        references += hashedLink(label, boxes.last());
    }
    return pngCarrying(storeOf("urn:uuid:many", boxes, claimWith(references, assertions)));
}

QByteArray boxFlood(int boxes) {
    QByteArray empty;
    empty.reserve(8 * boxes);
    for (int i = 0; i < boxes; ++i)
        empty += be32(8) + "free";
    const QByteArray assertion =
        Jumbf::box("jumb", Jumbf::box("jumd", Jumbf::cborType + QByteArray(1, char(0x03)) + "flood" + '\0') + empty);
    return pngCarrying(storeOf("urn:uuid:boxes", {assertion}, claimWith(hashedLink("flood", assertion), 1)));
}

QByteArray cborFlood(int items) {
    const QByteArray assertion = cborAssertion("flood", head(4, quint64(items)) + QByteArray(items, char(0x01)));
    return pngCarrying(storeOf("urn:uuid:items", {assertion}, claimWith(hashedLink("flood", assertion), 1)));
}

QByteArray claimFlood(int items) {
    return pngCarrying(storeOf("urn:uuid:claim", {}, claimWith(QByteArray(items, char(0xa0)), items)));
}

QList<std::pair<const char*, QByteArray>> atTheBound() {
    return {
        {"label-64KiB-20000-references", labelAndReferences(65536, 20000)},
        {"label-64KiB-1M-references", labelAndReferences(65536, 1000000)},
        {"assertion-8MB-linked-2000-times", assertionLinkedOften(8 * 1000 * 1000, 2000)},
        {"assertion-8MB-linked-1000-times", assertionLinkedOften(8 * 1000 * 1000, 1000)},
        {"100000-assertions", manyAssertions(100000)},
        {"2M-empty-boxes", boxFlood(2000000)},
        {"cbor-16M-items", cborFlood(16000000)},
        {"claim-16M-items", claimFlood(16000000)},
    };
}

QList<std::pair<const char*, QByteArray>> seeds() {
    return {
        {"label-4KiB-2000-references", labelAndReferences(4096, 2000)},
        {"assertion-64KiB-linked-2000-times", assertionLinkedOften(65536, 2000)},
        {"3000-assertions", manyAssertions(3000)},
        {"20000-empty-boxes", boxFlood(20000)},
        {"cbor-100000-items", cborFlood(100000)},
        {"claim-100000-items", claimFlood(100000)},
    };
}

QByteArray pngCarrying(const QByteArray& store) {
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", QByteArray::fromHex("00000002000000020802000000")) +
           chunk("caBX", store) + chunk("IDAT", QByteArray(40, 'x')) + chunk("IEND", {});
}

} // namespace HostileIngredients
