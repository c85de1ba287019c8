#pragma once

#include "StreamHandle.h"

#include <QByteArray>

#include <cstdint>

namespace C2pa {

// Bounded random access to a caller's stream: every read names an offset and a length, which are checked against
// the stream's size before anything is read or allocated. Failures throw C2paFailure.
class StreamReader {
public:
    // Learns the size by seeking to the end; a stream that cannot be repositioned is refused.
    explicit StreamReader(C2paStream* stream);

    std::int64_t size() const { return length; }
    // Bytes still available from offset (0 when offset lies past the end).
    std::int64_t remaining(std::int64_t offset) const;
    bool has(std::int64_t offset, std::int64_t count) const;

    // Exactly count bytes at offset; refused when they are not all there.
    QByteArray read(std::int64_t offset, std::int64_t count) const;
    std::uint32_t u32be(std::int64_t offset) const;
    std::uint16_t u16be(std::int64_t offset) const;

    // Calls sink with consecutive blocks of [offset, offset + count).
    template <class Sink>
    void forEachBlock(std::int64_t offset, std::int64_t count, Sink&& sink) const {
        constexpr std::int64_t block = 1 << 20;
        while (count > 0) {
            const std::int64_t n = count < block ? count : block;
            sink(read(offset, n));
            offset += n;
            count -= n;
        }
    }

private:
    C2paStream* stream;
    std::int64_t length = 0;
};

// Reads a stream that may not seek from its current position to its end, refusing more than limit bytes.
QByteArray readToEnd(C2paStream* stream, std::int64_t limit);

} // namespace C2pa
