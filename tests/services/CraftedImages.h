#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <functional>

// Image files made byte by byte in the shapes the readers' limits are about: JPEG written with libjpeg (sequential,
// progressive, every coefficient refined in a scan of its own, a frame header that declares more than the data
// holds), PNG written with zlib (any colour type and depth, chunks of our choosing before the image data, a compressed
// stream that runs on past the rows). Nothing is held but the file: rows are made as they are written, so that a
// photograph of a hundred megapixels costs its file's size.
namespace CraftedImages {

enum class JpegColour { Gray, Ycc420, Ycc444 };
enum class JpegScans { Baseline, Progressive, EveryCoefficientRefined };

// Fills row y with width RGB triplets (JpegColour::Gray takes the first byte of each as its sample).
using RgbRow = std::function<void(int y, unsigned char* rgb)>;

// What libjpeg is asked to write: rows of 1 (gray), 3 (RGB, stored as YCbCr) or 4 (CMYK, stored as plain CMYK without
// the Adobe marker) samples a pixel; colour at full chroma resolution or halved both ways; one sequential scan,
// libjpeg's progression, or a script of scans of their own (with Huffman tables of their own).
struct JpegScan {
    QList<int> components;
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
};
struct JpegLayout {
    int width = 0;
    int height = 0;
    int components = 3;
    bool fullChroma = false;
    bool progressive = false;
    QList<JpegScan> script;
    int quality = 90;
    QByteArray icc;
};
QByteArray compressJpeg(const JpegLayout& layout, const std::function<void(int y, unsigned char* samples)>& row);

// A JPEG of quality 90 from the rows, the profile in APP2 markers when given. EveryCoefficientRefined codes every
// coefficient of every component in a scan of its own and refines it bit by bit (694 scans for gray, 2080 for colour).
QByteArray jpeg(int width, int height, JpegColour colour, JpegScans scans, const RgbRow& row,
                const QByteArray& icc = QByteArray(), int quality = 90);
QByteArray jpeg(const QImage& image, JpegColour colour, JpegScans scans, const QByteArray& icc = QByteArray());
// The same file with another size in its frame header: the coded data holds only the pixels it was written with.
QByteArray withFrameSize(const QByteArray& jpeg, int width, int height);

// A photograph's worth of rows: smooth gradients with grain.
RgbRow photoRows(int width, int height);

struct PngChunk {
    QByteArray type;
    QByteArray data;
};
struct Png {
    int width = 0;
    int height = 0;
    int colourType = 2; // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA
    int bitDepth = 8;
    // The samples of row y, packed as the PNG holds them (big-endian 16-bit samples), without the filter byte.
    std::function<QByteArray(int y)> row;
    QList<PngChunk> beforeData; // chunks between IHDR and the image data
    // Zero bytes deflated into the stream after the rows: data no row needs, which the stream runs on with.
    qint64 trailingZeros = 0;
    // The trailing data goes into IDAT chunks of its own, after the one that ends with the rows; damaged: the CRC of
    // the first of them is wrong.
    bool trailingInItsOwnChunks = false;
    bool trailingDamaged = false;
};
QByteArray png(const Png& spec);
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);
// The data of an iCCP chunk: the name, the compression method and the deflated profile.
QByteArray iccpData(const QByteArray& name, const QByteArray& icc);
// The data of an iCCP chunk whose profile inflates to `size` zero bytes.
QByteArray iccpOfZeros(qint64 size);
// The rows of an 8-bit RGB PNG of a gradient.
std::function<QByteArray(int y)> rgbGradientRows(int width, int height);
// The rows of a 16-bit RGB PNG of blocks of 64 x 64 pixels of one colour each, of levels 8 bits cannot hold: a
// photograph's size in a small file.
std::function<QByteArray(int y)> rgb16BlockRows(int width);

// A GIF of one frame covering its screen, its pixels the indices into a palette of two to 256 colours, LZW-coded.
QByteArray gif(int width, int height, const QList<QRgb>& palette, const std::function<int(int x, int y)>& index);

} // namespace CraftedImages
