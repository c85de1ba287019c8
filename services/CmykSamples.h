#pragma once

#include <QtGlobal>

#include <vector>

// The CMYK samples of an image file as it stores them: cyan, magenta, yellow and black interleaved, 0 for no
// ink, 8 or 16 bits a sample (16-bit samples in host byte order).
struct CmykSamples {
    int width = 0;
    int height = 0;
    int bits = 8;
    std::vector<unsigned char> bytes;

    int bytesPerSample() const { return bits / 8; }
    qsizetype rowBytes() const { return qsizetype(width) * 4 * bytesPerSample(); }
    bool isValid() const {
        return width > 0 && height > 0 && (bits == 8 || bits == 16) && bytes.size() == size_t(rowBytes()) * height;
    }
    // Room for width x height pixels of that depth; false (and nothing allocated) when it cannot be had.
    bool allocate(int width, int height, int bits);
};
