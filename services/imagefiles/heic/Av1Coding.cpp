/*
 * Reads the two parts of an AV1 stream that bound a decode before a decoder is given it. A caller
 * walks the data with header, which tells where a payload begins and how long it is, and hands the
 * payload of a sequence header to largestFrame. Neither keeps state between calls, and both answer
 * with an empty result when the bytes run out too early.
 */
#include "Av1Coding.h"

#include "HeifBits.h"

#include <algorithm>

namespace Av1Coding {

std::optional<ObuHeader> header(const QByteArray& head, quint64 left) {
    if (head.isEmpty() || left == 0)
        return std::nullopt;
    const quint8 first = quint8(head.at(0));
    if (first & 0x80)
        return std::nullopt;
    ObuHeader obu;
    // A first byte of 0x0A gives type 1, no extension and a size field; with 0x0B after it the
    // header takes 2 bytes and the payload 11.
    obu.type = (first >> 3) & 15;
    const bool extension = (first >> 2) & 1;
    const bool hasSize = (first >> 1) & 1;
    obu.headerBytes = extension ? 2 : 1;
    if (quint64(obu.headerBytes) > left || head.size() < obu.headerBytes)
        return std::nullopt;
    if (!hasSize) {
        obu.payloadBytes = left - quint64(obu.headerBytes);
        return obu;
    }
    // leb128: seven bits a byte, the least significant first, at most eight bytes.
    quint64 size = 0;
    for (int i = 0; i < 8; ++i) {
        if (obu.headerBytes >= head.size())
            return std::nullopt;
        const quint8 byte = quint8(head.at(obu.headerBytes++));
        size |= quint64(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) {
            // A size beyond what follows the header is refused, so a caller can step over header
            // and payload without passing the end; the min keeps the unsigned subtraction from
            // wrapping.
            if (size > left - quint64(std::min<quint64>(left, quint64(obu.headerBytes))))
                return std::nullopt;
            obu.payloadBytes = size;
            return obu;
        }
    }
    return std::nullopt;
}

QSize largestFrame(const QByteArray& payload) {
    HeifBits b(payload);
    b.read(3); // seq_profile
    b.read(1); // still_picture
    const bool reduced = b.read(1);
    if (reduced) {
        b.read(5); // seq_level_idx[0]
    } else {
        bool decoderModel = false;
        int bufferDelayBits = 0;
        if (b.read(1)) { // timing_info_present_flag
            b.read(32);  // num_units_in_display_tick
            b.read(32);  // time_scale
            if (b.read(1))
                b.skipUvlc(); // num_ticks_per_picture_minus_1
            decoderModel = b.read(1);
            if (decoderModel) {
                bufferDelayBits = int(b.read(5)) + 1;
                b.read(32); // num_units_in_decoding_tick
                b.read(5);  // buffer_removal_time_length_minus_1
                b.read(5);  // frame_presentation_time_length_minus_1
            }
        }
        const bool initialDisplayDelay = b.read(1);
        const int operatingPoints = int(b.read(5)) + 1;
        for (int i = 0; i < operatingPoints && b.ok(); ++i) {
            b.read(12); // operating_point_idc
            // The tier bit is coded just for level indices above 7; reading it for others would
            // shift the fields after it.
            if (b.read(5) > 7)
                b.read(1); // seq_tier
            if (decoderModel && b.read(1)) {
                b.read(bufferDelayBits); // decoder_buffer_delay
                b.read(bufferDelayBits); // encoder_buffer_delay
                b.read(1);               // low_delay_mode_flag
            }
            if (initialDisplayDelay && b.read(1))
                b.read(4); // initial_display_delay_minus_1
        }
    }
    const int widthBits = int(b.read(4)) + 1;
    const int heightBits = int(b.read(4)) + 1;
    // With widthBits 11, a coded 1919 gives 1920. The lengths reach at most 16 bits, so neither
    // side exceeds 65536 and both fit an int.
    const quint64 width = b.read(widthBits) + 1;
    const quint64 height = b.read(heightBits) + 1;
    if (!b.ok())
        return {};
    return QSize(int(width), int(height));
}

} // namespace Av1Coding
