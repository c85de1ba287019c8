// A HEIC file is read as libheif 1.15 reads it, so that the file the limits are checked on is the one decoded. Each
// crafted file below is made from a small honest one: its boxes give libheif a picture coded at 1024 x 1024 where a
// reader that picks its boxes otherwise finds the 64 x 64 it declares, or an item list libheif would spend seconds on
// behind an honest meta box, or tables laid out so that such a reader misses a grid that names one tile many times
// and the parameter sets in a picture's data. Every road refuses each at once, saying why, within a few megabytes; the
// honest files of every coding a phone writes open on every road.
#include "AssetData.h"
#include "CraftedHeif.h"
#include "Global.h"
#include "ImageData.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "ImageTask.h"
#include "ReadingBudget.h"
#include "ThumbnailTask.h"
#include "heic/HeicImageReader.h"
#include "reading/ImageFit.h"
#include "reading/ImageReadFailure.h"

#include <QTemporaryDir>
#include <QUuid>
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

struct Road {
    QImage image;
    QString reason;
};

class HeicOneReading : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->settingsService || !Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
    }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".heic"));
        return !bytes.isEmpty() && ImageFixtures::writeBytes(path, bytes) ? path : QString();
    }

    // The full read and the fitting read, with the reason each noted.
    static Road fullRead(const QString& path) {
        const ImageReadFailure::Scope reading;
        const QImage image = HeicImageReader::read(path);
        return {image, reading.reason()};
    }
    static Road fittingRead(const QString& path) {
        const ImageReadFailure::Scope reading;
        const QImage image = HeicImageReader::readFitting(path, QSize(320, 240));
        return {image, reading.reason()};
    }
    // The preview's loading task, with the text it fails with.
    static Road preview(const QString& path) {
        ImageTask task(path);
        task.setAutoDelete(false);
        Road road;
        QObject::connect(&task, &ImageTask::resultReady, [&](const ImageData& data) { road.image = data.image; });
        QObject::connect(&task, &ImageTask::loadFailed,
                         [&](const QString&, const QString& error) { road.reason = error; });
        task.run();
        return road;
    }
    // The catalogue's thumbnail task of a new asset, with the reason it explains its failure by.
    static Road thumbnail(const QString& path) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        ThumbnailTask task(asset);
        task.setAutoDelete(false);
        Road road;
        QObject::connect(&task, &ThumbnailTask::resultReady,
                         [&](const QString&, const QImage& image) { road.image = image; });
        QObject::connect(&task, &ThumbnailTask::failureExplained,
                         [&](const QString&, const QString& reason) { road.reason = reason; });
        task.run();
        return road;
    }

    QTemporaryDir dir;
};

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
        const ReadingBudget budget(qint64(1) << 30);
        for (const auto& [road, result] : {std::pair{"full read", fullRead(path)},
                                           {"fitting read", fittingRead(path)},
                                           {"preview", preview(path)},
                                           {"thumbnail", thumbnail(path)}}) {
            EXPECT_TRUE(result.image.isNull())
                << road << ": " << result.image.width() << " x " << result.image.height();
            EXPECT_TRUE(result.reason.contains(QLatin1String(c.reason))) << road << ": " << qPrintable(result.reason);
        }
        // Nothing of the picture's size was ever allocated; the catalogue's share is nothing and no size is told.
        EXPECT_LT(budget.residentGrowth(), qint64(64) << 20);
        EXPECT_EQ(ImageLoading::thumbnailMemory(path), 0);
        EXPECT_FALSE(ImageLoading::declaredSize(path).isValid());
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
        const Road full = fullRead(path);
        EXPECT_EQ(full.image.size(), c.size) << qPrintable(full.reason);
        const Road fitted = fittingRead(path);
        EXPECT_EQ(fitted.image.size(), ImageFit::within(c.size, QSize(320, 240)).boundedTo(c.size))
            << qPrintable(fitted.reason);
        const Road shown = preview(path);
        EXPECT_FALSE(shown.image.isNull()) << qPrintable(shown.reason);
        const Road kept = thumbnail(path);
        EXPECT_FALSE(kept.image.isNull()) << qPrintable(kept.reason);
        EXPECT_GT(ImageLoading::thumbnailMemory(path), 0);
        EXPECT_EQ(ImageLoading::declaredSize(path), c.size);
    }
}

} // namespace
