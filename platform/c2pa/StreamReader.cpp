#include "StreamReader.h"

#include "C2paFailure.h"

#include <QtEndian>

namespace C2pa {

StreamReader::StreamReader(C2paStream* stream)
    : stream(stream) {
    if (!stream || !stream->read || !stream->seek)
        throw C2paFailure("The stream cannot be read.");
    const intptr_t end = stream->seek(stream->context, 0, C2paSeekEnd);
    if (end < 0 || stream->seek(stream->context, 0, C2paSeekStart) != 0)
        throw C2paFailure("The stream cannot be repositioned.");
    length = end;
}

std::int64_t StreamReader::remaining(std::int64_t offset) const {
    return offset < 0 || offset >= length ? 0 : length - offset;
}

bool StreamReader::has(std::int64_t offset, std::int64_t count) const {
    return offset >= 0 && count >= 0 && offset <= length && count <= length - offset;
}

QByteArray StreamReader::read(std::int64_t offset, std::int64_t count) const {
    if (!has(offset, count))
        throw C2paFailure("The file ends before the data it announces.");
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    if (stream->seek(stream->context, intptr_t(offset), C2paSeekStart) != intptr_t(offset))
        throw C2paFailure("The stream cannot be repositioned.");
    qsizetype done = 0;
    while (done < bytes.size()) {
        const intptr_t n = stream->read(stream->context, reinterpret_cast<uint8_t*>(bytes.data() + done),
                                        intptr_t(bytes.size() - done));
        if (n < 0)
            throw C2paFailure("Reading the stream failed.");
        if (n == 0)
            throw C2paFailure("The stream ended early.");
        done += qsizetype(n);
    }
    return bytes;
}

std::uint32_t StreamReader::u32be(std::int64_t offset) const {
    return qFromBigEndian<quint32>(read(offset, 4).constData());
}

std::uint16_t StreamReader::u16be(std::int64_t offset) const {
    return qFromBigEndian<quint16>(read(offset, 2).constData());
}

QByteArray readToEnd(C2paStream* stream, std::int64_t limit) {
    if (!stream || !stream->read)
        throw C2paFailure("The stream cannot be read.");
    QByteArray bytes;
    char block[65536];
    for (;;) {
        const intptr_t n = stream->read(stream->context, reinterpret_cast<uint8_t*>(block), intptr_t(sizeof block));
        if (n < 0)
            throw C2paFailure("Reading the stream failed.");
        if (n == 0)
            return bytes;
        if (std::int64_t(bytes.size()) + n > limit)
            throw C2paFailure("The stream holds more data than a resource may have.");
        bytes.append(block, qsizetype(n));
    }
}

} // namespace C2pa
