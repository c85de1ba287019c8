#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// TIFF files of every layout the readers meet, made by the tests at run time: written by libtiff, or, for the files
// no writer makes (strips that are not where the directory says), put together byte by byte.
namespace TiffFixtures {

// One entry of a hand-made directory: SHORT (3) or LONG (4) values; those that do not fit in the entry are stored
// after the directory.
struct Entry {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};
// A little-endian classic TIFF: the header, then `data` at offset kDataOffset, then one directory of the entries
// in the order given (put them in ascending tag order).
constexpr uint32_t kDataOffset = 8;
QByteArray handMade(const std::vector<Entry>& entries, const QByteArray& data = {});

// Files whose directory declares far more than they hold, each of a few hundred bytes to some hundred kilobytes: a
// 16384 x 16384 picture whose strips or tiles are not there, or a small one whose strip decodes to hundreds of
// megabytes. What each is, its bytes, whether its pixels are CMYK, and what a reader says of it.
struct Crafted {
    const char* what;
    QByteArray bytes;
    bool cmyk = false;
    const char* reason = "the file ends before its image data";
};
std::vector<Crafted> declaringMoreThanTheyHold();

// How libtiff writes a test picture: colour samples (1 gray or palette, 3 RGB, 4 CMYK) and an optional alpha sample,
// depth, planes, strips or square tiles, compression and orientation. Sample s of pixel (x, y) is a pattern of x, y
// and s, so that a picture read turned, mirrored or with its planes mixed up shows.
struct Layout {
    uint16_t photometric = 2; // PHOTOMETRIC_RGB
    int colours = 3;
    uint16_t alpha = 0; // 0, or the kind of the extra sample (EXTRASAMPLE_ASSOCALPHA, EXTRASAMPLE_UNASSALPHA)
    int bits = 8;
    bool planar = false;
    int tile = 0;              // side of the tiles; 0 for strips
    uint32_t rowsPerStrip = 0; // 0: libtiff's choice
    uint16_t compression = 1;  // COMPRESSION_NONE
    uint16_t orientation = 1;  // ORIENTATION_TOPLEFT
    // Sample s of pixel (x, y) in place of the pattern, at the layout's depth (a photograph for what averages it).
    std::function<uint32_t(int x, int y, int s)> samples = nullptr;
};
// With the ICC profile tag when icc is not empty.
bool write(const QString& path, int width, int height, const Layout& layout, const QByteArray& icc = {});

// The largest difference of any channel, alpha included, between two images of the same size, both taken as
// premultiplied 32-bit pixels; -1 when the sizes differ or one is null.
int distance(const QImage& a, const QImage& b);

} // namespace TiffFixtures
