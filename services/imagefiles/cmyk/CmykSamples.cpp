#include "CmykSamples.h"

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
