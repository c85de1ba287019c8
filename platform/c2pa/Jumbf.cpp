#include "Jumbf.h"

#include <QtEndian>

#include <cstring>

namespace C2pa::Jumbf {

namespace {

// The C2PA and JUMBF type UUIDs share the tail 0011-0010-8000-00AA00389B71 after a four-character code.
QByteArray isoType(const char code[5]) {
    return QByteArray(code, 4) + QByteArray::fromHex("0011001080000"
                                                     "0aa00389b71");
}

std::uint32_t u32At(const QByteArray& bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

} // namespace

const QByteArray manifestStoreType = isoType("c2pa");
const QByteArray manifestType = isoType("c2ma");
const QByteArray updateManifestType = isoType("c2um");
const QByteArray assertionStoreType = isoType("c2as");
const QByteArray claimType = isoType("c2cl");
const QByteArray signatureType = isoType("c2cs");
const QByteArray credentialsType = isoType("c2vc");
const QByteArray dataBoxesType = isoType("c2db");
const QByteArray cborType = isoType("cbor");
const QByteArray jsonType = isoType("json");
const QByteArray embeddedFileType = QByteArray::fromHex("40cb0c32bb8a489da70b2ad6f47f4369");

void appendU32(QByteArray& out, std::uint32_t value) {
    char b[4];
    qToBigEndian<quint32>(value, b);
    out.append(b, 4);
}

void appendU16(QByteArray& out, std::uint16_t value) {
    char b[2];
    qToBigEndian<quint16>(value, b);
    out.append(b, 2);
}

QByteArray box(const char* type, const QByteArray& payload) {
    QByteArray out;
    out.reserve(payload.size() + 8);
    appendU32(out, std::uint32_t(payload.size() + 8));
    out.append(type, 4);
    out.append(payload);
    return out;
}

QByteArray superBox(const QByteArray& typeUuid, const QByteArray& label, const QList<QByteArray>& contentBoxes) {
    QByteArray description = typeUuid;
    description.append(char(0x03)); // requestable, with a label
    description.append(label);
    description.append('\0');
    QByteArray payload = box("jumd", description);
    for (const QByteArray& content : contentBoxes)
        payload.append(content);
    return box("jumb", payload);
}

QByteArray hashedPart(const QByteArray& superBoxBytes) {
    return superBoxBytes.mid(8);
}

bool splitBoxes(const QByteArray& bytes, qsizetype begin, qsizetype end, QList<BoxView>& boxes, BoxBudget* budget) {
    boxes.clear();
    if (begin < 0 || end > bytes.size() || begin > end)
        return false;
    qsizetype at = begin;
    while (at < end) {
        if (end - at < 8)
            return false;
        if (budget) {
            if (budget->left <= 0) {
                budget->exhausted = true;
                boxes.clear();
                return false;
            }
            --budget->left;
        }
        BoxView view;
        view.offset = at;
        view.type = bytes.mid(at + 4, 4);
        std::uint64_t size = u32At(bytes, at);
        if (size == 1) {
            if (end - at < 16)
                return false;
            size = std::uint64_t(u32At(bytes, at + 8)) << 32 | u32At(bytes, at + 12);
            view.headerSize = 16;
        } else if (size == 0) {
            size = std::uint64_t(end - at); // the box runs to the end of its container
        }
        if (size < std::uint64_t(view.headerSize) || size > std::uint64_t(end - at))
            return false;
        view.size = qsizetype(size);
        boxes.append(view);
        at += view.size;
    }
    return true;
}

bool parseSuperBox(const QByteArray& bytes, const BoxView& box, SuperBoxView& out, BoxBudget* budget) {
    if (box.type != "jumb")
        return false;
    QList<BoxView> children;
    if (!splitBoxes(bytes, box.payloadOffset(), box.offset + box.size, children, budget) || children.isEmpty())
        return false;
    const BoxView& description = children.first();
    if (description.type != "jumd" || description.payloadSize() < 17)
        return false;
    const qsizetype start = description.payloadOffset();
    const qsizetype end = description.offset + description.size;
    out.typeUuid = bytes.mid(start, 16);
    const auto toggles = static_cast<unsigned char>(bytes[start + 16]);
    out.label.clear();
    if (toggles & 0x02) {
        const qsizetype labelStart = start + 17;
        // The label ends inside its description box; nothing beyond it is searched.
        const void* zero = std::memchr(bytes.constData() + labelStart, 0, size_t(end - labelStart));
        if (!zero)
            return false;
        out.label = bytes.mid(labelStart, static_cast<const char*>(zero) - (bytes.constData() + labelStart));
    }
    out.contents = children.mid(1);
    return true;
}

} // namespace C2pa::Jumbf
