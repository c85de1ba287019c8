#include "CmykSamples.h"

#include "tCM_ColorImageIF.h"

#include <cstring>

#include <new>

bool CmykSamples::allocate(int w, int h, int b) {
    width = w;
    height = h;
    bits = b;
    bytes.clear();
    try {
        bytes.reserve(size_t(rowBytes()) * size_t(h));
    } catch (const std::bad_alloc&) {
        width = height = 0;
        return false;
    }
    return true;
}

void CmykSamples::growTo(int rows) {
    // Within the reserved room: never a reallocation.
    const size_t needed = size_t(rowBytes()) * size_t(qBound(0, rows, height));
    if (bytes.size() < needed)
        bytes.resize(needed);
}

void CmykSamples::rowAt8Bits(int y, unsigned char* out) const {
    const unsigned char* row = bytes.data() + qsizetype(y) * rowBytes();
    if (bits == 8) {
        std::memcpy(out, row, size_t(width) * 4);
        return;
    }
    const std::array<unsigned char, 65536>& eight = tCM_ColorImageIF::eightBitSamples();
    const auto* samples = reinterpret_cast<const quint16*>(row);
    for (qsizetype i = 0; i < qsizetype(width) * 4; ++i)
        out[i] = eight[samples[i]];
}
