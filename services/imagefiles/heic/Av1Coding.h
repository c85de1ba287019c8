#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

#include <optional>

// The little of AV1's bitstream that tells how large a picture its decoder allocates: the headers of its open
// bitstream units (OBUs) and, in a sequence header, the largest frame the sequence codes (max_frame_width_minus_1 and
// max_frame_height_minus_1), which every frame of it is held to.
namespace Av1Coding {

// The OBU type of a sequence header.
constexpr int kSequenceHeader = 1;
// The most bytes an OBU's header takes: its type byte, its extension byte and a size of 8 bytes.
constexpr int kMaxHeaderBytes = 10;
// The bytes of a sequence header read for its frame size, which comes within its first few dozen.
constexpr int kSequenceHeaderBytes = 256;

struct ObuHeader {
    int type = 0;
    // The bytes of the header itself, and of the payload after it; an OBU without a size runs to the end of the data
    // (`left`, the bytes the header begins).
    int headerBytes = 0;
    quint64 payloadBytes = 0;
};

// The header of the OBU that begins `head` (its first kMaxHeaderBytes bytes, or fewer where the data end), `left`
// bytes before the data end; nullopt when it cannot be read (or its forbidden bit is set).
std::optional<ObuHeader> header(const QByteArray& head, quint64 left);

// The largest frame a sequence header's payload (its first bytes) allows; invalid when the bytes do not tell.
QSize largestFrame(const QByteArray& payload);

} // namespace Av1Coding
