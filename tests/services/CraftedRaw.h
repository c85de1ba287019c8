#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>

// Camera RAW files made byte by byte: DNGs of a colour-filter array (RGGB, 16-bit samples) in tiles, each tile stored
// uncompressed or as a lossless JPEG of one component, with the tiles pointing wherever the test wants them (one
// block of data shared by every tile, blocks past the end of the file, a file cut short); and files LibRaw knows by
// their size alone. What a DNG reader needs of the tags is there (CFA pattern, colour matrix, white level), so that a
// well-formed one develops.
namespace CraftedRaw {

// The sample at (x, y) of a tile or picture: 16 bits, or beyond for a stream that decodes to what no sample holds.
using Samples = std::function<int(int x, int y)>;

// A lossless JPEG (predictor 1) of one component of 16-bit samples, as DNG tiles hold them.
QByteArray losslessJpeg(int width, int height, const Samples& sample);

// A photograph's samples: smooth gradients with grain, well inside the white level.
Samples photoSamples(int width, int height);

struct Dng {
    quint32 width = 0;
    quint32 height = 0;
    quint32 tileWidth = 256;
    quint32 tileHeight = 256;
    quint16 compression = 7; // 1 uncompressed, 7 lossless JPEG
    // The blocks of data the file holds, in order after the directory.
    QList<QByteArray> blocks;
    // For each tile, row by row, the block it points at; -1 points past the end of the file. Tiles beyond the list
    // point at the last entry's block.
    QList<int> tileBlocks;
    // The file is cut after this many bytes (nothing is cut when negative).
    qint64 cutAt = -1;
    // The byte count written for every tile instead of its block's size (when positive).
    quint32 declaredBytes = 0;
    // Without the DNG version tags the file is a plain TIFF of a colour-filter array, which LibRaw still develops.
    bool dngTags = true;
};
QByteArray dng(const Dng& spec);

// The tiles of a valid DNG of the picture's samples: one block for each tile, each tile pointing at its own.
Dng photoDng(quint32 width, quint32 height, quint32 tile, quint16 compression);

// The number of tiles across and down a DNG of that size has.
quint32 tilesAcross(const Dng& spec);
quint32 tilesDown(const Dng& spec);

// A file size LibRaw takes for a camera's raw data whatever the bytes hold (a compact camera's 2288 x 1710 sensor).
constexpr qint64 kSizeLibRawKnows = 5869568;

// The hostile DNGs of the image limits, all of lossless JPEG tiles of 256 x 256 unless said:
// a picture of side x side whose tiles all point at the one tile of data the file holds;
QByteArray dngOfOneSharedTile(quint32 side);
// the same without the DNG tags: a plain TIFF of a colour-filter array, which LibRaw develops as well;
QByteArray cfaTiffOfOneSharedTile(quint32 side);
// a picture of side x side in tiles of 512 x 512, each holding a lossless JPEG stream cut after its first bytes;
QByteArray dngOfStarvedTiles(quint32 side);
// 32 x 32 tiles (8192 x 8192) of which only the first lies inside the file;
QByteArray dngWithTilesPastTheEnd();
// one tile of 1024 x 1024 whose lossless JPEG stream of about 2 MB is cut at 2 KB, its byte count telling the truth
// (or the file cut there, the byte count still saying 2 MB);
QByteArray dngOfCutStream(bool fileCut);
// 64 x 64 pixels whose tiles are 0 pixels wide;
QByteArray dngOfZeroWidthTiles();
// a valid DNG of 64 x 64 pixels whose one tile's stream ends with the file: as many bytes as a lossless JPEG needs at
// the least, but not all of its own;
QByteArray dngEndingInItsStream();
// a DNG of 64 x 64 pixels whose stream is broken half way by a marker, its bytes all there;
// a TIFF of a colour-filter array (no DNG tags) of 2048 x 2048 whose lossless JPEG tiles hold no JPEG at all.
QByteArray dngOfDamagedStream();
QByteArray cfaTiffWithoutItsStreams();

} // namespace CraftedRaw
