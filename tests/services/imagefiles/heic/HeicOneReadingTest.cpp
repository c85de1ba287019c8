// A HEIC file is read as libheif 1.15 reads it, so that the file the limits are checked on is the one decoded. Each
// crafted file below is made from a small honest one: its boxes give libheif a picture coded at 1024 x 1024 where a
// reader that picks its boxes otherwise finds the 64 x 64 it declares, or an item list libheif would spend seconds on
// behind an honest meta box, or tables laid out so that such a reader misses a grid that names one tile many times
// and the parameter sets in a picture's data. Every road refuses each at once, saying why, within a few megabytes; the
// honest files of every coding a phone writes open on every road.
#include "CraftedHeif.h"
#include "HeicRoads.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "ReadingBudget.h"
#include "reading/ImageFit.h"

#include <gtest/gtest.h>

namespace {

using CraftedHeif::TwoReadings;

const CraftedHeif::Tile& honest() {
    static const CraftedHeif::Tile tile = CraftedHeif::encode(ImageFixtures::photo(64, 64));
    return tile;
}

// A flat picture codes in a few hundred bytes at any size.
const CraftedHeif::Tile& large() {
    static const CraftedHeif::Tile tile = CraftedHeif::encode(ImageFixtures::solid(1024, 1024, qRgb(90, 120, 150)));
    return tile;
}

class HeicOneReading : public HeicRoads {};

struct Crafted {
    const char* name;
    QByteArray (*make)();
    const char* reason;
};

const Crafted kCrafted[] = {
    {"a-second-hvcC", [] { return CraftedHeif::readTwoWays(honest(), large(), TwoReadings::SecondHvcC); },
     "Its picture 1 states its coding more than once."},
    {"a-second-ipma", [] { return CraftedHeif::readTwoWays(honest(), large(), TwoReadings::SecondIpma); },
     "It gives item 1 its properties twice."},
    {"two-byte-lengths", [] { return CraftedHeif::readTwoWays(honest(), large(), TwoReadings::TwoByteLengths); },
     "Its picture 1 states NAL unit lengths of 2 bytes, where HEIC decoders read 4."},
    {"a-second-meta", [] { return CraftedHeif::readTwoWays(honest(), large(), TwoReadings::SecondMeta); },
     "It holds 2 meta boxes, where a file has one."},
    {"a-grid-of-such-tiles", [] { return CraftedHeif::gridReadTwoWays(honest(), large(), 2); },
     "Its picture 2 states its coding more than once."},
    {"items-behind-a-meta", [] { return CraftedHeif::itemsBehindAMeta(honest(), 20000); },
     "It holds 2 meta boxes, where a file has one."},
    {"a-reference-hiding-its-tiles",
     [] { return CraftedHeif::withShortDimgReference(CraftedHeif::gridOfOneTile(4, 64)); },
     "Its references from item 1 take another size than they state."},
    {"an-index-libheif-does-not-read",
     [] {
         return CraftedHeif::withLocationIndex(
             CraftedHeif::manyItems(CraftedHeif::withParametersInData(large(), honest()), 1));
     },
     "Its item locations state an index that readers take differently."},
};

TEST_F(HeicOneReading, FilesThatReadTwoWaysFailAtOnceOnEveryRoadSayingWhy) {
    for (const Crafted& c : kCrafted) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.make());
        ASSERT_FALSE(path.isEmpty());
        expectRefused(path, c.reason);
    }
}

TEST_F(HeicOneReading, HonestFilesOfEveryCodingStillOpenOnEveryRoad) {
    const QImage photo = ImageFixtures::photo(400, 300);
    const struct {
        const char* name;
        QByteArray file;
        QSize size;
    } controls[] = {
        {"the-honest-tile", CraftedHeif::manyItems(honest(), 1), {64, 64}},
        {"its-larger-sibling", CraftedHeif::manyItems(large(), 1), {1024, 1024}},
        {"a-grid", CraftedHeif::photoGrid(320, 200, 64), {320, 200}},
        {"ten-bits", CraftedHeif::picture(photo, {10, false, false}), {400, 300}},
        {"alpha", CraftedHeif::picture(photo, {8, true, false}), {400, 300}},
        {"monochrome", CraftedHeif::picture(photo, {8, false, true}), {400, 300}},
        {"its-own-thumbnail", CraftedHeif::withThumbnail(photo, photo, 320), {400, 300}},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.file);
        ASSERT_FALSE(path.isEmpty());
        expectOpens(path, c.size);
    }
}

} // namespace
