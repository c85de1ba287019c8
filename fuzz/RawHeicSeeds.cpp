#include "RawHeicSeeds.h"

#include "CraftedHeif.h"
#include "CraftedRaw.h"

#include <QImage>

QList<LimitSeeds::Seed> RawHeicSeeds::make() {
    constexpr const char* raw = "fuzz_raw_image";
    constexpr const char* heic = "fuzz_heic_image";
    QList<LimitSeeds::Seed> seeds = {
        {raw, "valid-ljpeg.dng", CraftedRaw::dng(CraftedRaw::photoDng(128, 96, 64, 7))},
        {raw, "valid-uncompressed.dng", CraftedRaw::dng(CraftedRaw::photoDng(64, 64, 32, 1))},
        {raw, "one-shared-tile.dng", CraftedRaw::dngOfOneSharedTile(4096)},
        {raw, "declaring-30000.dng", CraftedRaw::dngOfOneSharedTile(30000)},
        {raw, "starved-tiles.dng", CraftedRaw::dngOfStarvedTiles(2048)},
        {raw, "tiles-past-end.dng", CraftedRaw::dngWithTilesPastTheEnd()},
        {raw, "cut-stream.dng", CraftedRaw::dngOfCutStream(false)},
        {raw, "cut-file.dng", CraftedRaw::dngOfCutStream(true)},
        {raw, "tile-width-0.dng", CraftedRaw::dngOfZeroWidthTiles()},
        {raw, "ending-in-stream.dng", CraftedRaw::dngEndingInItsStream()},
        {raw, "broken-stream.dng", CraftedRaw::dngOfDamagedStream()},
        {raw, "mosaic-tiff-without-streams.tif", CraftedRaw::cfaTiffWithoutItsStreams()},
        {raw, "zeros-of-a-known-size.nef", QByteArray(CraftedRaw::kSizeLibRawKnows, '\0')},
    };
    const CraftedHeif::Tile tile = CraftedHeif::encode(QImage(64, 64, QImage::Format_RGB32));
    CraftedHeif::Grid grid;
    grid.rows = 2;
    grid.columns = 2;
    grid.width = grid.height = 120;
    for (int i = 0; i < 4; ++i) {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(qRgb(60 * i, 255 - 60 * i, 128));
        grid.tiles.append(CraftedHeif::encode(picture));
        grid.cells.append(i);
    }
    seeds.append({heic, "valid-grid.heic", CraftedHeif::grid(grid)});
    grid.width = grid.height = 16384;
    seeds.append({heic, "canvas-beyond-tiles.heic", CraftedHeif::grid(grid)});
    seeds.append({heic, "grid-of-one-tile.heic", CraftedHeif::gridOfOneTile(31, 64)});
    seeds.append({heic, "grid-of-shared-tiles.heic", CraftedHeif::gridOfManyTiles(8, 64)});
    seeds.append({heic, "many-items.heic", CraftedHeif::manyItems(tile, 2100)});
    QImage large(256, 256, QImage::Format_RGB32);
    large.fill(qRgb(90, 120, 150));
    CraftedHeif::Tile coded = CraftedHeif::encode(large);
    CraftedHeif::Tile declared = coded;
    declared.width = declared.height = 64;
    seeds.append({heic, "coded-larger-than-declared.heic", CraftedHeif::manyItems(declared, 1)});
    seeds.append({heic, "parameter-sets-in-data.heic",
                  CraftedHeif::manyItems(CraftedHeif::withParametersInData(coded, tile), 1)});
    seeds.append({heic, "items-at-the-limit.heic", CraftedHeif::manyItems(tile, 300)});
    // Files that libheif reads otherwise than a reader picking other boxes: a picture declared at 64 x 64 whose
    // decode codes 256 x 256, through a second hvcC, a second ipma entry, 2-byte NAL lengths, a second meta box; a
    // grid of such tiles; items behind an honest meta box; a grid behind a reference shorter than the tiles it names;
    // an item location index only some readers read.
    QImage gradient(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    const CraftedHeif::Tile small = CraftedHeif::encode(gradient);
    const struct {
        const char* name;
        CraftedHeif::TwoReadings shape;
    } twoWays[] = {
        {"second-hvcC.heic", CraftedHeif::TwoReadings::SecondHvcC},
        {"second-ipma.heic", CraftedHeif::TwoReadings::SecondIpma},
        {"two-byte-lengths.heic", CraftedHeif::TwoReadings::TwoByteLengths},
        {"second-meta.heic", CraftedHeif::TwoReadings::SecondMeta},
    };
    for (const auto& shape : twoWays)
        seeds.append({heic, shape.name, CraftedHeif::readTwoWays(small, coded, shape.shape)});
    seeds.append({heic, "grid-of-second-hvcC.heic", CraftedHeif::gridReadTwoWays(small, coded, 2)});
    seeds.append({heic, "items-behind-a-meta.heic", CraftedHeif::itemsBehindAMeta(small, 4000)});
    seeds.append({heic, "grid-behind-a-short-reference.heic",
                  CraftedHeif::withShortDimgReference(CraftedHeif::gridOfOneTile(4, 64))});
    seeds.append(
        {heic, "location-index.heic",
         CraftedHeif::withLocationIndex(CraftedHeif::manyItems(CraftedHeif::withParametersInData(coded, small), 1))});
    seeds.append({heic, "valid-small.heic", CraftedHeif::manyItems(small, 1)});

    // Derived items whose decode is more than they declare, and the same shapes made honestly: a 1 x 1 grid, an
    // overlay and an identity item of a picture coded at 16000 x 16000; a grid of a 16000 x 16000 canvas inside a
    // grid, an overlay, as an alpha image or a thumbnail image; tiles behind extents of no bytes over shared data; a
    // grid of 12288 x 12288.
    const CraftedHeif::Tile huge = CraftedHeif::withCodedSize(small, 16000, 16000);
    using CraftedHeif::Derivation;
    using CraftedHeif::Nesting;
    const struct {
        const char* name;
        Derivation derivation;
    } derivations[] = {
        {"grid", Derivation::Grid}, {"overlay", Derivation::Overlay}, {"identity", Derivation::Identity}};
    for (const auto& d : derivations) {
        seeds.append(
            {heic, QByteArray("1-input-") + d.name + "-of-16000.heic", CraftedHeif::derivedOf(d.derivation, huge, 64)});
        seeds.append(
            {heic, QByteArray("1-input-") + d.name + "-valid.heic", CraftedHeif::derivedOf(d.derivation, small, 64)});
    }
    const struct {
        const char* name;
        Nesting nesting;
    } nestings[] = {{"grid-in-grid", Nesting::GridInGrid},
                    {"overlay-of-grid", Nesting::OverlayOfGrid},
                    {"alpha-grid", Nesting::AlphaImage},
                    {"thumbnail-grid", Nesting::Thumbnail}};
    for (const auto& n : nestings) {
        seeds.append({heic, QByteArray(n.name) + "-16000.heic", CraftedHeif::withHiddenGrid(n.nesting, small, 16000)});
        seeds.append(
            {heic, QByteArray(n.name) + "-valid.heic", CraftedHeif::withHiddenGrid(n.nesting, small, 128, 128)});
    }
    const CraftedHeif::Tile big = CraftedHeif::withCodedSize(small, 4096, 4096);
    seeds.append({heic, "empty-extents-over-shared-data.heic", CraftedHeif::gridOverSharedData(big, 3, true)});
    seeds.append({heic, "tiles-over-shared-data.heic", CraftedHeif::gridOverSharedData(big, 3, false)});
    seeds.append({heic, "grid-of-12288.heic", CraftedHeif::gridOfCopies(coded, 12288, 12288)});
    seeds.append({heic, "grid-of-copies-valid.heic", CraftedHeif::gridOfCopies(small, 320, 192)});

    // AV1: an honest picture, and each claim of its size changed: the data's sequence header, the configuration's,
    // both, and the size the item declares.
    const CraftedHeif::Av1Picture av1 = CraftedHeif::encodeAv1(gradient);
    const QSize side16384(16384, 16384);
    seeds.append({heic, "av1-valid.heic", CraftedHeif::av1File(av1, {64, 64})});
    seeds.append({heic, "av1-16384-in-data.heic",
                  CraftedHeif::av1File(CraftedHeif::withAv1Sizes(av1, {}, side16384), {64, 64})});
    seeds.append({heic, "av1-16384-in-configuration.heic",
                  CraftedHeif::av1File(CraftedHeif::withAv1Sizes(av1, side16384, {}), {64, 64})});
    seeds.append({heic, "av1-64-in-configuration.heic",
                  CraftedHeif::av1File(CraftedHeif::withAv1Sizes(av1, {64, 64}, {}), {64, 64})});
    seeds.append({heic, "av1-16384-in-both.heic",
                  CraftedHeif::av1File(CraftedHeif::withAv1Sizes(av1, side16384, side16384), {64, 64})});
    seeds.append({heic, "av1-declaring-16384.heic", CraftedHeif::av1File(av1, side16384)});
    return seeds;
}
