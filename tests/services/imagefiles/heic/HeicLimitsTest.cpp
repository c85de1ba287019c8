#include "CraftedHeif.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "ReadingBudget.h"
#include "heic/HeifBoxes.h"
#include "heic/ThreadedHevcDecoder.h"
#include "reading/ImageReadFailure.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

QImage tile(int side, QRgb colour) {
    return ImageFixtures::solid(side, side, colour);
}

// A picture coded at 1024 x 1024 that declares 64 x 64: libheif decodes it at the size it is coded at.
CraftedHeif::Tile codedLargerThanDeclared() {
    CraftedHeif::Tile coded = CraftedHeif::encode(tile(1024, qRgb(20, 40, 60)));
    coded.width = coded.height = 64;
    return coded;
}

// A grid of 2 x 2 tiles of 64 whose last tile is `last`.
QByteArray gridEndingIn(const CraftedHeif::Tile& last) {
    CraftedHeif::Grid grid;
    grid.rows = grid.columns = 2;
    grid.width = grid.height = 128;
    for (const QRgb colour : {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)})
        grid.tiles.append(CraftedHeif::encode(tile(64, colour)));
    grid.tiles.append(last);
    grid.cells = {0, 1, 2, 3};
    return CraftedHeif::grid(grid);
}

// HEIC files whose primary image is not the picture their data make, or whose item list libheif would spend seconds
// on: each is refused from its boxes, before libheif parses the file, with its reason; the catalogue's share for it is
// nothing and the size the export asks for is not told.
struct HostileHeic {
    const char* name;
    QByteArray (*make)();
    const char* reason;
};

const HostileHeic kHostile[] = {
    {"a 4 x 4 grid naming one tile in every cell", [] { return CraftedHeif::gridOfOneTile(4, 64); },
     "names tile 2 more than once"},
    {"one item more than a photograph holds",
     [] { return CraftedHeif::manyItems(CraftedHeif::encode(tile(64, qRgb(20, 40, 60))), HeifBoxes::maxItems + 1); },
     "2,049 items"},
    {"a grid whose tiles are items of their own over one picture's data",
     [] { return CraftedHeif::gridOfManyTiles(3, 64); }, "share their data"},
    {"a grid of 2 x 2 tiles of 64 declaring a canvas of 16384 x 16384",
     [] {
         CraftedHeif::Grid grid;
         grid.rows = grid.columns = 2;
         grid.width = grid.height = 16384;
         for (const QRgb colour : {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)})
             grid.tiles.append(CraftedHeif::encode(tile(64, colour)));
         grid.cells = {0, 1, 2, 3};
         return CraftedHeif::grid(grid);
     },
     "does not make its canvas of 16384 x 16384"},
    {"a picture coded at 1024 x 1024 that declares 64 x 64",
     [] { return CraftedHeif::manyItems(codedLargerThanDeclared(), 1); },
     "is coded at 1024 x 1024 pixels, larger than the 64 x 64 it declares"},
    {"a picture of 64 x 64 whose data bring the parameter sets of one of 1024 x 1024",
     [] {
         const CraftedHeif::Tile small = CraftedHeif::encode(tile(64, qRgb(20, 40, 60)));
         return CraftedHeif::manyItems(
             CraftedHeif::withParametersInData(CraftedHeif::encode(tile(1024, qRgb(20, 40, 60))), small), 1);
     },
     "is coded at 1024 x 1024 pixels, larger than the 64 x 64 it declares"},
    {"a grid whose last tile is coded larger than it declares", [] { return gridEndingIn(codedLargerThanDeclared()); },
     "is coded at 1024 x 1024 pixels"},
    {"a grid whose last tile is larger than the others",
     [] { return gridEndingIn(CraftedHeif::encode(tile(128, qRgb(90, 90, 90)))); }, "not all of one size"},
};

TEST(HeicLimits, RefusesFromItsBoxesWithItsReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hostile.heic");
    for (const HostileHeic& c : kHostile) {
        ASSERT_TRUE(ImageFixtures::writeBytes(path, c.make())) << c.name;
        const ReadingBudget budget(qint64(1) << 30);
        const ImageReadFailure::Scope reading;
        EXPECT_TRUE(ImageServices::loadHEICImage(path).isNull()) << c.name;
        EXPECT_TRUE(reading.reason().contains(QLatin1String(c.reason)))
            << c.name << ": " << reading.reason().toStdString();
        EXPECT_LT(budget.residentGrowth(), qint64(64) << 20) << c.name;
        EXPECT_EQ(ImageLoading::thumbnailMemory(path), 0) << c.name;
        EXPECT_FALSE(ImageLoading::declaredSize(path).isValid()) << c.name;
    }
}

// A grid of tiles of their own, as cameras write them, decodes into its canvas; what the boxes tell of it is what
// libheif decodes, and the catalogue's share covers libheif's planes beside the RGB image.
TEST(HeicLimits, AGridOfItsOwnTilesDecodes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("grid.heic");
    CraftedHeif::Grid grid;
    grid.rows = 2;
    grid.columns = 3;
    grid.width = 180;
    grid.height = 100;
    const QList<QRgb> colours = {qRgb(200, 30, 30),  qRgb(30, 200, 30),  qRgb(30, 30, 200),
                                 qRgb(200, 200, 30), qRgb(30, 200, 200), qRgb(120, 120, 120)};
    for (const QRgb colour : colours)
        grid.tiles.append(CraftedHeif::encode(tile(64, colour)));
    grid.cells = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(ImageFixtures::writeBytes(path, CraftedHeif::grid(grid)));

    const HeifBoxes::Primary boxes = HeifBoxes::read(path);
    EXPECT_TRUE(boxes.refusal.isEmpty()) << boxes.refusal.toStdString();
    EXPECT_TRUE(boxes.decode.grid);
    EXPECT_EQ(boxes.size, QSize(180, 100));
    EXPECT_EQ(boxes.decode.pictures, 6);
    EXPECT_EQ(boxes.decode.largestPicture, QSize(64, 64));
    EXPECT_EQ(ImageLoading::declaredSize(path), QSize(180, 100));
    // The canvas's planes of RGB and the picture as it comes (it is smaller than the thumbnail's box), and the tiles
    // decoded side by side (as many as there are, up to a thread a core), each at least libheif's copy of its planes
    // and the planes of RGB they become: not the whole coded data, which a grid never holds at once.
    const qint64 share = ImageLoading::thumbnailMemory(path);
    const qint64 tiles = std::min(ThreadedHevcDecoder::workerThreads(), 6) * (64 * 64 * 3 / 2 + 64 * 64 * 3);
    EXPECT_GE(share, 180 * 100 * 3 + 180 * 100 * 4 + tiles);
    EXPECT_LT(share, 180 * 100 * 3 + 180 * 100 * 4 + tiles * 2 + QFileInfo(path).size());

    const ImageReadFailure::Scope reading;
    const QImage image = ImageServices::loadHEICImage(path);
    ASSERT_EQ(image.size(), QSize(180, 100)) << reading.reason().toStdString();
    // Each tile's colour where the grid puts it (HEVC at quality 80 is a few levels off).
    for (int cell = 0; cell < 6; ++cell) {
        const QRgb seen = image.pixel((cell % 3) * 64 + 20, (cell / 3) * 64 + 20);
        EXPECT_LE(ImageFixtures::channelDistance(seen, colours[cell]), 8) << cell;
    }
}

// HEVC codes a picture in whole blocks and crops it to its size: a picture of a size that is no multiple of a block
// reads at its own size.
TEST(HeicLimits, APictureOfNoWholeNumberOfBlocksDecodes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.heic");
    ASSERT_TRUE(ImageFixtures::writeBytes(
        path, CraftedHeif::manyItems(CraftedHeif::encode(ImageFixtures::solid(100, 66, qRgb(30, 160, 90))), 1)));
    const ImageReadFailure::Scope reading;
    EXPECT_EQ(ImageServices::loadHEICImage(path).size(), QSize(100, 66)) << reading.reason().toStdString();
}

} // namespace
