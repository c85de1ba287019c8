#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace C2pa {

// JUMBF boxes (ISO/IEC 19566-5): a box is LBox (4 bytes, big-endian, the whole box), TBox (4 characters) and its
// payload; a superbox ('jumb') holds a description box ('jumd': type UUID, toggles, label) and content boxes.
namespace Jumbf {

// Type UUIDs of the C2PA superboxes and of the JUMBF content types.
extern const QByteArray manifestStoreType;  // c2pa
extern const QByteArray manifestType;       // c2ma
extern const QByteArray updateManifestType; // c2um
extern const QByteArray assertionStoreType; // c2as
extern const QByteArray claimType;          // c2cl
extern const QByteArray signatureType;      // c2cs
extern const QByteArray credentialsType;    // c2vc, the verifiable credentials of claims before version 2
extern const QByteArray dataBoxesType;      // c2db
extern const QByteArray cborType;
extern const QByteArray jsonType;
extern const QByteArray embeddedFileType;

void appendU32(QByteArray& out, std::uint32_t value);
void appendU16(QByteArray& out, std::uint16_t value);

// One box of the given four-character type around payload.
QByteArray box(const char* type, const QByteArray& payload);
// A superbox of the given type UUID, requestable and labelled, around content boxes already encoded.
QByteArray superBox(const QByteArray& typeUuid, const QByteArray& label, const QList<QByteArray>& contentBoxes);
// What a hashed reference to a superbox covers: the box without its own eight-byte header.
QByteArray hashedPart(const QByteArray& superBoxBytes);

// A box found inside a byte array: where it starts and how long it is.
struct BoxView {
    QByteArray type;
    qsizetype offset = 0;     // of the box's first byte
    qsizetype headerSize = 8; // 8, or 16 with an XLBox
    qsizetype size = 0;       // the whole box
    qsizetype payloadOffset() const { return offset + headerSize; }
    qsizetype payloadSize() const { return size - headerSize; }
};

// How many more boxes may be taken out of one store: a store of a few bytes per box would otherwise make millions.
struct BoxBudget {
    qsizetype left = 0;
    bool exhausted = false;
};

// The boxes that fill bytes[begin, end) one after another; false when a length runs past end or is impossible, or
// when the budget (if given) runs out, which then says so.
bool splitBoxes(const QByteArray& bytes, qsizetype begin, qsizetype end, QList<BoxView>& boxes,
                BoxBudget* budget = nullptr);

// A parsed superbox: its description and the boxes that follow it.
struct SuperBoxView {
    QByteArray typeUuid;
    QByteArray label; // without the terminating zero; empty when the description carries none
    QList<BoxView> contents;
};

// Parses the superbox `box` of `bytes`; false when it is not a well-formed superbox (or the budget ran out).
bool parseSuperBox(const QByteArray& bytes, const BoxView& box, SuperBoxView& out, BoxBudget* budget = nullptr);

} // namespace Jumbf
} // namespace C2pa
