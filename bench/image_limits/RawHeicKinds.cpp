#include "RawHeicKinds.h"

#include "CraftedHeif.h"
#include "CraftedRaw.h"

#include <QFile>
#include <QImage>

namespace {

bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage flat(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    return image;
}

// A flat picture of 8192 x 8192, coded in a few kilobytes, in a file that declares it 64 x 64: its decoder
// configuration the picture's own, or that of a 64 x 64 picture with the large one's parameter sets in its data.
QByteArray codedLargerThanDeclared(bool parametersInData) {
    CraftedHeif::Tile coded = CraftedHeif::encode(flat(8192));
    coded = parametersInData ? CraftedHeif::withParametersInData(coded, CraftedHeif::encode(flat(64))) : coded;
    coded.width = coded.height = 64;
    return CraftedHeif::manyItems(coded, 1);
}

// A 64 x 64 picture whose boxes give libheif a flat picture of side x side where a reader that picks its boxes
// otherwise finds the 64 x 64 one.
QByteArray readTwoWays(int side, CraftedHeif::TwoReadings shape) {
    return CraftedHeif::readTwoWays(CraftedHeif::encode(flat(64)), CraftedHeif::encode(flat(side)), shape);
}

// A small honest picture's coding made to allocate side x side.
CraftedHeif::Tile codedAt(int side) {
    return CraftedHeif::withCodedSize(CraftedHeif::encode(flat(64)), side, side);
}

QByteArray av1Claiming(bool inConfiguration) {
    const QSize large(16384, 16384);
    const CraftedHeif::Av1Picture small = CraftedHeif::encodeAv1(flat(64));
    return CraftedHeif::av1File(
        CraftedHeif::withAv1Sizes(small, inConfiguration ? large : QSize(), inConfiguration ? QSize() : large),
        {64, 64});
}

using CraftedHeif::Derivation;
using CraftedHeif::Nesting;
using CraftedHeif::TwoReadings;
// The crafted files whose decode is more than their boxes declare go down every road, and are started up with, six in
// the catalogue.
constexpr const char* kAdmittedRoads = "thumbnail,preview,export,startup6";
// The crafted files that read two ways go down the full read and the thumbnail's road; those of 8192 x 8192 are
// started up with, nine in the catalogue.
constexpr const char* kTwoWaysRoads = "thumbnail,preview";
constexpr const char* kStartupRoads = "startup9";

const QList<ImageKinds::Kind> kKinds = {
    {"dng-100mp", "a valid DNG of 12288 x 8192 photosites in lossless JPEG tiles of 256 x 256", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dng(CraftedRaw::photoDng(12288, 8192, 256, 7))); }},
    {"dng-30000-one-tile", "a lossless-JPEG DNG declaring 30000 x 30000 whose tiles all point at its one tile", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfOneSharedTile(30000)); }},
    {"dng-16000-one-tile", "the same declaring 16000 x 16000, within the image limits", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfOneSharedTile(16000)); }},
    {"dng-12000-starved", "a DNG of 12000 x 12000 in lossless-JPEG tiles of 512 x 512 holding 64 bytes each", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfStarvedTiles(12000)); }},
    {"dng-16384-starved", "the same of 16384 x 16384", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfStarvedTiles(16384)); }},
    {"dng-tiles-past-end", "a DNG of 8192 x 8192 in 1024 tiles, 1023 of them past the end of the file", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngWithTilesPastTheEnd()); }},
    {"dng-cut-stream", "a DNG of one 1024 x 1024 tile whose 2 MB lossless-JPEG stream is cut at 2 KB", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfCutStream(false)); }},
    {"dng-cut-file", "the same file cut 2 KB into the stream, its byte count still 2 MB", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfCutStream(true)); }},
    {"dng-tile-width-0", "a DNG of 64 x 64 whose tiles are 0 pixels wide", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfZeroWidthTiles()); }},
    {"dng-broken-stream", "a DNG of 64 x 64 whose stream is broken half way by a marker", "dng",
     [](const QString& p) { return save(p, CraftedRaw::dngOfDamagedStream()); }},
    {"nef-tiles-without-streams", "a TIFF of a 2048 x 2048 mosaic, no DNG tags, whose tiles hold no JPEG stream", "nef",
     [](const QString& p) { return save(p, CraftedRaw::cfaTiffWithoutItsStreams()); }},
    {"nef-12000-one-tile", "a TIFF of a 12000 x 12000 mosaic, no DNG tags, whose tiles all point at its one tile",
     "nef", [](const QString& p) { return save(p, CraftedRaw::cfaTiffOfOneSharedTile(12000)); }},
    {"nef-zeros", "5869568 zero bytes named .nef, a size LibRaw takes for a compact camera's raw data", "nef",
     [](const QString& p) { return save(p, QByteArray(CraftedRaw::kSizeLibRawKnows, '\0')); }},
    {"raw-zeros", "the same named .raw, an extension of no kind that is read", "raw",
     [](const QString& p) { return save(p, QByteArray(CraftedRaw::kSizeLibRawKnows, '\0')); }},
    {"heic-12mp", "a valid HEIC of 4032 x 3024 in a grid of 8 x 6 tiles of 512 x 512", "heic",
     [](const QString& p) { return save(p, CraftedHeif::photoGrid(4032, 3024, 512)); }},
    {"heic-48mp", "a valid HEIC of 8064 x 6048 in a grid of 16 x 12 tiles of 512 x 512", "heic",
     [](const QString& p) { return save(p, CraftedHeif::photoGrid(8064, 6048, 512)); }},
    {"heic-grid-31-one-tile", "a 31 x 31 grid naming one 512 x 512 tile in every cell (252 megapixels)", "heic",
     [](const QString& p) { return save(p, CraftedHeif::gridOfOneTile(31, 512)); }},
    {"heic-19999-items", "19,999 items sharing the data of one 512 x 512 tile", "heic",
     [](const QString& p) { return save(p, CraftedHeif::itemsSharingOneTile(19999)); }},
    {"heic-grid-10000-tiles", "a 100 x 100 grid of tiles of 64 x 64, each an item of its own over one tile's data",
     "heic", [](const QString& p) { return save(p, CraftedHeif::gridOfManyTiles(100, 64)); }},
    {"heic-8192-declaring-64", "a picture coded at 8192 x 8192 in a file that declares it 64 x 64", "heic",
     [](const QString& p) { return save(p, codedLargerThanDeclared(false)); }},
    {"heic-8192-in-its-data", "the same, the parameter sets of 8192 x 8192 in the data of a 64 x 64 picture", "heic",
     [](const QString& p) { return save(p, codedLargerThanDeclared(true)); }},
    {"heic-2048-items", "2,048 items sharing the data of one 512 x 512 tile: as many as a photograph may hold", "heic",
     [](const QString& p) { return save(p, CraftedHeif::itemsSharingOneTile(2048)); }},
    {"heic-second-hvcC", "64 x 64 declared, the hvcC of a 16384 x 16384 picture first and a 64 x 64 one after it",
     "heic", [](const QString& p) { return save(p, readTwoWays(16384, TwoReadings::SecondHvcC)); }, kTwoWaysRoads},
    {"heic-second-ipma", "the same, the 64 x 64 hvcC given in a second ipma box", "heic",
     [](const QString& p) { return save(p, readTwoWays(16384, TwoReadings::SecondIpma)); }, kTwoWaysRoads},
    {"heic-two-byte-lengths",
     "64 x 64 declared, an hvcC stating 2-byte NAL lengths, 16384 x 16384 parameter sets in "
     "its data",
     "heic", [](const QString& p) { return save(p, readTwoWays(16384, TwoReadings::TwoByteLengths)); }, kTwoWaysRoads},
    {"heic-second-meta",
     "an honest meta box of a 64 x 64 picture, then one of a 16384 x 16384 picture declaring 64 x 64", "heic",
     [](const QString& p) { return save(p, readTwoWays(16384, TwoReadings::SecondMeta)); }, kTwoWaysRoads},
    {"heic-grid-of-second-hvcC", "a 2 x 2 grid of 64 x 64 tiles, each with the hvcC of a 4096 x 4096 picture first",
     "heic",
     [](const QString& p) {
         return save(p,
                     CraftedHeif::gridReadTwoWays(CraftedHeif::encode(flat(64)), CraftedHeif::encode(flat(4096)), 2));
     },
     kTwoWaysRoads},
    {"heic-items-behind-meta", "an honest meta box of a 512 x 512 picture, then one of 20,000 items sharing its data",
     "heic",
     [](const QString& p) { return save(p, CraftedHeif::itemsBehindAMeta(CraftedHeif::encode(flat(512)), 20000)); },
     kTwoWaysRoads},
    {"heic-grid-20-short-reference",
     "a 20 x 20 grid naming one 512 x 512 tile in every cell (105 megapixels), its dimg reference stating 12 bytes",
     "heic",
     [](const QString& p) { return save(p, CraftedHeif::withShortDimgReference(CraftedHeif::gridOfOneTile(20, 512))); },
     kTwoWaysRoads},
    {"heic-location-index",
     "64 x 64 declared, 16384 x 16384 parameter sets in its data, an iloc of version 1 stating "
     "an index",
     "heic",
     [](const QString& p) {
         return save(
             p, CraftedHeif::withLocationIndex(CraftedHeif::manyItems(
                    CraftedHeif::withParametersInData(CraftedHeif::encode(flat(16384)), CraftedHeif::encode(flat(64))),
                    1)));
     },
     kTwoWaysRoads},
    {"heic-second-hvcC-8192", "the second hvcC of an 8192 x 8192 picture", "heic",
     [](const QString& p) { return save(p, readTwoWays(8192, TwoReadings::SecondHvcC)); }, kStartupRoads},
    {"heic-second-ipma-8192", "the second ipma of an 8192 x 8192 picture", "heic",
     [](const QString& p) { return save(p, readTwoWays(8192, TwoReadings::SecondIpma)); }, kStartupRoads},
    {"heic-two-byte-lengths-8192", "the 2-byte lengths of an 8192 x 8192 picture", "heic",
     [](const QString& p) { return save(p, readTwoWays(8192, TwoReadings::TwoByteLengths)); }, kStartupRoads},
    {"heic-second-meta-8192", "the second meta of an 8192 x 8192 picture", "heic",
     [](const QString& p) { return save(p, readTwoWays(8192, TwoReadings::SecondMeta)); }, kStartupRoads},
    {"heic-1x1-grid-of-16000", "a 1 x 1 grid of 64 x 64 whose tile is coded at 16000 x 16000", "heic",
     [](const QString& p) { return save(p, CraftedHeif::derivedOf(Derivation::Grid, codedAt(16000), 64)); },
     kAdmittedRoads},
    {"heic-overlay-of-16000", "an overlay of 64 x 64 whose input is coded at 16000 x 16000", "heic",
     [](const QString& p) { return save(p, CraftedHeif::derivedOf(Derivation::Overlay, codedAt(16000), 64)); },
     kAdmittedRoads},
    {"heic-iden-of-16000", "an identity item of 64 x 64 whose input is coded at 16000 x 16000", "heic",
     [](const QString& p) { return save(p, CraftedHeif::derivedOf(Derivation::Identity, codedAt(16000), 64)); },
     kAdmittedRoads},
    {"heic-grid-in-grid", "a 1 x 1 grid of 64 x 64 whose tile is a grid of a 16000 x 16000 canvas", "heic",
     [](const QString& p) {
         return save(p, CraftedHeif::withHiddenGrid(Nesting::GridInGrid, CraftedHeif::encode(flat(64)), 16000));
     },
     kAdmittedRoads},
    {"heic-overlay-of-grid", "an overlay of 64 x 64 whose input is a grid of a 16000 x 16000 canvas", "heic",
     [](const QString& p) {
         return save(p, CraftedHeif::withHiddenGrid(Nesting::OverlayOfGrid, CraftedHeif::encode(flat(64)), 16000));
     },
     kAdmittedRoads},
    {"heic-alpha-grid", "a 64 x 64 picture whose alpha image is a grid of a 16000 x 16000 canvas", "heic",
     [](const QString& p) {
         return save(p, CraftedHeif::withHiddenGrid(Nesting::AlphaImage, CraftedHeif::encode(flat(64)), 16000));
     },
     kAdmittedRoads},
    {"heic-thumbnail-grid", "a 64 x 64 picture whose thumbnail image is a grid of a 16000 x 16000 canvas", "heic",
     [](const QString& p) {
         return save(p, CraftedHeif::withHiddenGrid(Nesting::Thumbnail, CraftedHeif::encode(flat(64)), 16000));
     },
     kAdmittedRoads},
    {"heic-empty-extents", "a 3 x 3 grid of tiles coded at 4096 x 4096, each an extent of no bytes before shared data",
     "heic", [](const QString& p) { return save(p, CraftedHeif::gridOverSharedData(codedAt(4096), 3, true)); },
     kAdmittedRoads},
    {"heic-grid-12288", "an honest-looking grid of 12288 x 12288 in 576 tiles of 512 x 512", "heic",
     [](const QString& p) { return save(p, CraftedHeif::gridOfCopies(CraftedHeif::encode(flat(512)), 12288, 12288)); },
     kAdmittedRoads},
    {"heic-av1-16384", "a 64 x 64 AV1 picture whose data's sequence header allows 16384 x 16384", "heic",
     [](const QString& p) { return save(p, av1Claiming(false)); }, kAdmittedRoads},
    {"heic-av1-16384-config", "the same, the sequence header in its av1C", "heic",
     [](const QString& p) { return save(p, av1Claiming(true)); }, kAdmittedRoads},
    {"heic-av1-honest", "an honest 64 x 64 AV1 picture", "heic",
     [](const QString& p) {
         return save(p, CraftedHeif::av1File(CraftedHeif::encodeAv1(flat(64)), {64, 64}));
     },
     kAdmittedRoads},
    {"heic-64-honest", "an honest 64 x 64 picture, as the crafted ones declare", "heic",
     [](const QString& p) { return save(p, CraftedHeif::manyItems(CraftedHeif::encode(flat(64)), 1)); },
     "thumbnail,preview,export,startup9,startup6"},
};

} // namespace

namespace ImageKinds {

const QList<Kind>& rawAndHeicKinds() {
    return kKinds;
}

} // namespace ImageKinds
