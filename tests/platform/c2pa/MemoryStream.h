/*
 * Lets a byte array serve wherever the C2PA library asks for a stream. The library calls the
 * static functions, which turn its context pointer back into the object and work on one position
 * shared by reading, seeking and writing; bytes() then gives the contents.
 */
#pragma once

#include "c2pa.h"

#include <QByteArray>

#include <cstring>

// Bytes in memory behind the library's stream callbacks: read, seek from each origin, write (growing the bytes) and
// flush. The handle is released with the stream.
class MemoryStream {
public:
    explicit MemoryStream(QByteArray bytes = {})
        : data(std::move(bytes)) {
        handle = c2pa_create_stream(reinterpret_cast<StreamContext*>(this), &read, &seek, &write, &flush);
    }
    ~MemoryStream() { c2pa_release_stream(handle); }
    // The stream handle holds this object's address as its context, so a copy would share a handle
    // that calls back into the first object and would release it twice.
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    C2paStream* stream() const { return handle; }
    const QByteArray& bytes() const { return data; }

private:
    static MemoryStream* self(StreamContext* context) { return reinterpret_cast<MemoryStream*>(context); }

    static intptr_t read(StreamContext* context, uint8_t* buffer, intptr_t size) {
        MemoryStream* s = self(context);
        // Only what is left can be read: at position 8 of 10 bytes, a request for 5 gives 2. At or
        // past the end the result is 0.
        const qsizetype n = qMin(qsizetype(size), s->data.size() - s->position);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, s->data.constData() + s->position, size_t(n));
        s->position += n;
        return n;
    }
    static intptr_t seek(StreamContext* context, intptr_t offset, C2paSeekMode mode) {
        MemoryStream* s = self(context);
        const qsizetype base = mode == C2paSeekStart ? 0 : mode == C2paSeekCurrent ? s->position : s->data.size();
        // A target before the start fails and leaves the position as it was; one past the end is
        // accepted.
        if (base + offset < 0)
            return -1;
        s->position = base + qsizetype(offset);
        return s->position;
    }
    static intptr_t write(StreamContext* context, const uint8_t* bytes, intptr_t size) {
        MemoryStream* s = self(context);
        if (s->position + size > s->data.size())
            s->data.resize(s->position + size);
        std::memcpy(s->data.data() + s->position, bytes, size_t(size));
        s->position += size;
        return size;
    }
    static intptr_t flush(StreamContext*) { return 0; }

    QByteArray data;
    qsizetype position = 0;
    C2paStream* handle = nullptr;
};
