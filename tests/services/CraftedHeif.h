#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QtGlobal>

// HEIC files made box by box around HEVC pictures that libheif encodes: grids of tiles in any arrangement (one tile
// named many times, tiles of their own), files of many items sharing one picture's data. The tiles are coded once
// each; a file of thousands of items costs the bytes of its item tables.
namespace CraftedHeif {

// One coded picture: its decoder configuration (the payload of its hvcC box) and its data.
struct Tile {
    int width = 0;
    int height = 0;
    QByteArray hvcC;
    QByteArray data;
};
// The picture coded by libheif's HEVC encoder; empty when it cannot be.
Tile encode(const QImage& image);

// The picture coded as `coded` is, its parameter sets carried at the start of its data, behind the decoder
// configuration of another picture (`configuration`, as a file that declares another size would give it).
Tile withParametersInData(const Tile& coded, const Tile& configuration);

struct Grid {
    int rows = 0;
    int columns = 0;
    quint32 width = 0; // the canvas
    quint32 height = 0;
    QList<Tile> tiles; // the pictures the file holds
    // For each cell, row by row, the picture it shows (an index into tiles); when `sameItem` is set, cells showing
    // the same picture name the same item, else each cell has an item of its own over the picture's data.
    QList<int> cells;
    bool sameItem = false;
};
// A file of the picture with a thumbnail image of its own, as phones write them: libheif's thumbnail of `thumbnail`
// (another picture, so that a reader shows which one it took) fitted into a box of `box` pixels a side.
QByteArray withThumbnail(const QImage& picture, const QImage& thumbnail, int box);

// How a file of one picture is coded by libheif's encoder (quality 90): its RGB at `bits` (8, or 10 and 12 taken from
// the picture's 16-bit channels), its alpha as an auxiliary image when `alpha`, or only its grey when `monochrome`.
struct Coding {
    int bits = 8;
    bool alpha = false;
    bool monochrome = false;
};
// The file; empty when libheif cannot code the picture so.
QByteArray picture(const QImage& image, const Coding& coding);

// A file whose primary image is the grid.
QByteArray grid(const Grid& spec);

// A file of `items` items coded as the tile's picture, all over its one copy of the data; the first is the primary.
QByteArray manyItems(const Tile& tile, int items);

// The shapes of a file whose boxes read one way to libheif 1.15 and another to a reader that picks among them
// otherwise: libheif decodes the picture of `coded`, declared at the size of `honest`, where such a reader finds the
// coding of `honest`.
enum class TwoReadings {
    // The item's properties give coded's hvcC, then honest's (libheif takes an item's first).
    SecondHvcC,
    // Coded's hvcC in the item's entry of the first ipma box, honest's in an entry of a second one (libheif takes an
    // item's first entry).
    SecondIpma,
    // Honest's hvcC stating NAL units behind lengths of 2 bytes; the data bring coded's parameter sets behind lengths
    // of 4, which libheif and its decoders always read, after a unit longer than 2 bytes can tell.
    TwoByteLengths,
    // A meta box of honest's picture, then one of coded's picture declared at honest's size (libheif takes the last).
    SecondMeta,
};
QByteArray readTwoWays(const Tile& honest, const Tile& coded, TwoReadings shape);
// A grid of side x side cells of honest's size, each an item of its own in the SecondHvcC shape over a copy of coded's
// data of its own.
QByteArray gridReadTwoWays(const Tile& honest, const Tile& coded, int side);
// A meta box of the tile's picture, then one of `items` items sharing its data.
QByteArray itemsBehindAMeta(const Tile& tile, int items);
// The file with its first dimg reference stating a size of 12 bytes (its header, the item it is from and the count):
// a reader going by that size reads none of the items it names, libheif reads them all.
QByteArray withShortDimgReference(QByteArray file);
// The file with its iloc (version 1) stating an index of 4 bytes before each extent, which libheif 1.15 reads only in
// version 2: a reader that reads it takes the offsets and lengths from other bytes.
QByteArray withLocationIndex(QByteArray file);

// The hostile HEIC files of the image limits: a 31 x 31 grid naming one 512 x 512 tile in every cell; 19,999 items
// sharing one tile; a grid of 100 x 100 tiles of 64 x 64, each an item of its own over one picture's data.
QByteArray gridOfOneTile(int side, int tileSide);
QByteArray itemsSharingOneTile(int items);
QByteArray gridOfManyTiles(int side, int tileSide);
// A valid grid of side-by-side tiles of their own, as cameras write them: a photograph of the canvas size.
QByteArray photoGrid(quint32 width, quint32 height, int tileSide);

// The picture with its sequence parameter sets coding pictures of width x height, declared at that size: a small
// honest picture made large in a few bytes (its data still code the small one; a decoder allocates the large one).
// The size is a multiple of 8.
Tile withCodedSize(const Tile& tile, int width, int height);
// The picture with a NAL unit of a type decoders pass over after its data, so that its data take `bytes` bytes.
Tile padded(const Tile& tile, qint64 bytes);

// A derived item of side x side pixels whose one input is the picture: a 1 x 1 grid, an overlay or an identity item.
// With `input` another number than the picture's item (2), the derived item is made of an item the file does not hold.
enum class Derivation { Grid, Overlay, Identity };
QByteArray derivedOf(Derivation derivation, const Tile& input, int side, quint32 inputItem = 2);
// A 2 x 2 grid of the small picture's copies (64 x 64) on a canvas of side x side pixels, declaring `declared` a side,
// where libheif finds it: as the one tile of a 1 x 1 grid of that size, as the one input of an overlay of that size,
// as the alpha image of a picture of that size (a copy of the small one, declared so), or as the thumbnail image
// (declaring 320 x 240) of such a picture.
enum class Nesting { GridInGrid, OverlayOfGrid, AlphaImage, Thumbnail };
QByteArray withHiddenGrid(Nesting nesting, const Tile& small, int side, int declared = 64);
// A side x side grid of the tile's size whose tiles are items of their own over the one copy of its data, each behind
// an extent of no bytes when emptyExtentFirst.
QByteArray gridOverSharedData(const Tile& tile, int side, bool emptyExtentFirst);
// A grid of width x height in tiles of the tile's size, each an item of its own over a copy of its data of its own,
// as a camera's grid is laid out.
QByteArray gridOfCopies(const Tile& tile, quint32 width, quint32 height);

// A picture coded in AV1 by libheif's encoder: its configuration (av1C, its OBUs empty, as libheif writes it) and its
// data, which begin with a sequence header.
struct Av1Picture {
    int width = 0;
    int height = 0;
    QByteArray av1C;
    QByteArray data;
};
Av1Picture encodeAv1(const QImage& image);
// The picture with a sequence header allowing frames of inConfiguration among its configuration's OBUs, and its
// data's allowing inData (each left as it is when invalid).
Av1Picture withAv1Sizes(const Av1Picture& picture, const QSize& inConfiguration, const QSize& inData);
// A file of the AV1 picture declaring that size.
QByteArray av1File(const Av1Picture& picture, const QSize& declared);

} // namespace CraftedHeif
