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
    // Room for width x height pixels of that depth, reserved but not yet written: a reader adds the rows with
    // growTo as it reads them, so that a file declaring more than it holds fails at its first missing row having
    // used no more than what came before. False (and nothing allocated) when the room cannot be had.
    bool allocate(int width, int height, int bits);
    // The first `rows` rows exist (those added read 0); the samples are valid once every row does.
    void growTo(int rows);
    // Row y's inks at 8 bits into `out` (width x 4 bytes): the bytes themselves, or each 16-bit sample reduced as the
    // colour engine reduces it.
    void rowAt8Bits(int y, unsigned char* out) const;
};
