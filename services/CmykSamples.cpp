#include "CmykSamples.h"

#include <new>

bool CmykSamples::allocate(int w, int h, int b) {
    width = w;
    height = h;
    bits = b;
    try {
        bytes.assign(size_t(rowBytes()) * size_t(h), 0);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        width = height = 0;
        return false;
    }
    return true;
}
