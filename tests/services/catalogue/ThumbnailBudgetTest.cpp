// The catalogue makes several thumbnails at once: their decodes draw on one budget of memory, each taking a share of
// the size its file's header tells, so that five large files dropped at once hold no more than the budget between
// them, and a failure says why in the log.
#include "AssetData.h"
#include "CraftedHeif.h"
#include "CraftedImages.h"
#include "CraftedRaw.h"
#include "DecodeBudget.h"
#include "ImageFixtures.h"
#include "ImageServicesWrapper.h"
#include "LogCapture.h"
#include "ThumbnailTask.h"
#include "WaitUntil.h"
#include "heic/HeicImageReader.h"
#include "heic/HeifBoxes.h"
#include "reading/ImageLimits.h"

#include <QAtomicInt>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

namespace CI = CraftedImages;

// Long enough for a thread that could go on to have gone on.
void letOthersRun() {
    QThread::msleep(150);
}

} // namespace

TEST(DecodeBudget, SharesWaitForRoomInTheOrderAskedAndTheLargestRunsAlone) {
    DecodeBudget budget(100);
    std::vector<int> order;
    std::mutex orderLock;
    std::optional<DecodeBudget::Share> first(budget.take(60));
    const auto taker = [&](int id, qint64 bytes) {
        return std::thread([&, id, bytes] {
            const DecodeBudget::Share share = budget.take(bytes);
            {
                std::lock_guard<std::mutex> lock(orderLock);
                order.push_back(id);
            }
            letOthersRun();
        });
    };
    // 95 does not fit beside 60; 10 would, but was asked for later and waits its turn, then for 95 to come back.
    std::thread second = taker(2, 95);
    letOthersRun();
    std::thread third = taker(3, 10);
    letOthersRun();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(budget.held(), 60);
    first.reset();
    second.join();
    third.join();
    EXPECT_EQ(order, (std::vector<int>{2, 3}));
    EXPECT_EQ(budget.held(), 0);

    // More than the whole is the whole: it waits for every share to come back and holds all.
    std::optional<DecodeBudget::Share> small(budget.take(1));
    std::atomic<bool> taken{false};
    std::thread large([&] {
        const DecodeBudget::Share share = budget.take(1000);
        EXPECT_EQ(budget.held(), 100);
        taken = true;
    });
    letOthersRun();
    EXPECT_FALSE(taken);
    small.reset();
    large.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(budget.held(), 0);
}

// The share of a file is what its decode holds: a progressive JPEG's coefficients (held whole at any scale), nothing
// of a baseline one's beyond its reduced pixels, a PNG's rows one at a time unless it is interlaced.
TEST(ThumbnailBudget, TheShareOfAFileIsWhatItsDecodeHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ImageServicesWrapper images;
    const QImage photo = ImageFixtures::photo(2048, 1536);
    const QString progressive = dir.filePath("progressive.jpg");
    const QString baseline = dir.filePath("baseline.jpg");
    ASSERT_TRUE(
        ImageFixtures::writeBytes(progressive, CI::jpeg(photo, CI::JpegColour::Ycc444, CI::JpegScans::Progressive)));
    ASSERT_TRUE(ImageFixtures::writeBytes(baseline, CI::jpeg(photo, CI::JpegColour::Ycc444, CI::JpegScans::Baseline)));
    // Three components of 256 x 192 blocks of 64 two-byte coefficients.
    const qint64 coefficients = 3LL * 256 * 192 * 128;
    EXPECT_GE(images.thumbnailMemory(progressive), coefficients);
    EXPECT_LT(images.thumbnailMemory(progressive), coefficients + (qint64(8) << 20));
    EXPECT_LT(images.thumbnailMemory(baseline), qint64(8) << 20);

    const QString plain = dir.filePath("plain.png");
    ASSERT_TRUE(ImageFixtures::gradient(2048, 1536).save(plain));
    EXPECT_LT(images.thumbnailMemory(plain), qint64(1) << 20);
    const QString interlaced = dir.filePath("interlaced.png");
    ASSERT_TRUE(ImageFixtures::writeBytes(interlaced, [&] {
        QByteArray file = ImageFixtures::fileBytes(plain);
        file[28] = 1; // the interlace method; the CRC no longer matters to the header alone
        return file;
    }()));
    EXPECT_GE(images.thumbnailMemory(interlaced), 2048LL * 1536 * 4);
    // A size beyond the limits is refused before anything is decoded, and takes nothing.
    const QString huge = dir.filePath("huge.png");
    CI::Png spec;
    spec.width = 0x7FFFFFFF;
    spec.height = 1;
    spec.row = [](int) { return QByteArray(); };
    // The header alone, its height the largest PNG allows too.
    QByteArray header = CI::png(spec).left(33);
    qToBigEndian(quint32(0x7FFFFFFF), header.data() + 20);
    ASSERT_TRUE(ImageFixtures::writeBytes(huge, header));
    EXPECT_EQ(images.thumbnailMemory(huge), 0);
}

// A thumbnail task takes its share before it decodes: while the whole budget is held, it waits.
TEST(ThumbnailBudget, ATaskDecodesOnlyWithItsShareAndSaysWhyItFailed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cut = dir.filePath("cut.jpg");
    ASSERT_TRUE(ImageFixtures::writeBytes(
        cut, CI::withFrameSize(CI::jpeg(ImageFixtures::photo(16, 16), CI::JpegColour::Ycc420, CI::JpegScans::Baseline),
                               7000, 4800)));
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(ImageFixtures::gradient(64, 48).save(good));

    QAtomicInt reported;
    QStringList failed;
    std::optional<DecodeBudget::Share> everything(ThumbnailTask::decodeBudget().take(ImageLimits::thumbnailPoolMemory));
    LogCapture log;
    std::vector<std::unique_ptr<ThumbnailTask>> tasks;
    std::vector<std::thread> threads;
    for (const QString& path : {good, cut}) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        tasks.push_back(std::make_unique<ThumbnailTask>(asset));
        tasks.back()->setAutoDelete(false);
        QObject::connect(tasks.back().get(), &ThumbnailTask::resultReady,
                         [&](const QString&, const QImage&) { reported.ref(); });
        QObject::connect(tasks.back().get(), &ThumbnailTask::loadFailed, [&, path](const QString&) {
            failed.append(path);
            reported.ref();
        });
    }
    for (auto& task : tasks)
        threads.emplace_back([&task] { task->run(); });
    letOthersRun();
    EXPECT_EQ(reported.loadAcquire(), 0);
    everything.reset();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(reported.loadAcquire(), 2);
    EXPECT_EQ(failed, QStringList{cut});
    EXPECT_TRUE(log.all().contains("[AssetDB] No thumbnail of " + cut + " - The file ends before its image data."))
        << qPrintable(log.all());
}

// A camera RAW file's share is its development's from the sizes LibRaw reads in its header, a HEIC file's libheif's
// planes from its boxes: neither decodes to tell. A file refused takes nothing, and the task logs why.
TEST(ThumbnailBudget, RawAndHeicSharesComeFromWhatTheirHeadersDeclare) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ImageServicesWrapper images;
    const QString dng = dir.filePath("photo.dng");
    ASSERT_TRUE(ImageFixtures::writeBytes(dng, CraftedRaw::dng(CraftedRaw::photoDng(2048, 1536, 256, 7))));
    // The raw data, and the half-size development in four 16-bit channels with its 8-bit RGB copy.
    EXPECT_EQ(images.thumbnailMemory(dng), 2048LL * 1536 * 2 + 1024LL * 768 * 11);
    const QString heic = dir.filePath("photo.heic");
    CraftedHeif::Grid grid;
    grid.rows = grid.columns = 2;
    grid.width = grid.height = 100;
    for (int i = 0; i < 4; ++i) {
        grid.tiles.append(CraftedHeif::encode(ImageFixtures::solid(64, 64, qRgb(50 * i, 90, 200 - 40 * i))));
        grid.cells.append(i);
    }
    ASSERT_TRUE(ImageFixtures::writeBytes(heic, CraftedHeif::grid(grid)));
    // The canvas's planes of RGB libheif decodes into and the picture as it comes (it is smaller than the thumbnail's
    // box), beside the tiles decoded at once.
    EXPECT_GT(images.thumbnailMemory(heic), 100LL * 100 * 3 + 100LL * 100 * 4);
    // A picture of one piece: the coded data twice (libheif's and the decoder's) while it decodes, or libheif's data,
    // its copy of the planes and the planes of RGB it converts them into.
    const QString single = dir.filePath("single.heic");
    ASSERT_TRUE(ImageFixtures::writeBytes(single, CraftedHeif::picture(ImageFixtures::photo(400, 300), {})));
    EXPECT_GE(images.thumbnailMemory(single), QFileInfo(single).size() + 400LL * 300 * 9 / 2 + 320 * 240 * 4);
    EXPECT_GE(images.thumbnailMemory(single), 2 * QFileInfo(single).size() + 400LL * 300 * 3);

    const QString zeros = dir.filePath("zeros.nef");
    ASSERT_TRUE(ImageFixtures::writeBytes(zeros, QByteArray(CraftedRaw::kSizeLibRawKnows, '\0')));
    const QString oneTile = dir.filePath("one-tile.heic");
    ASSERT_TRUE(ImageFixtures::writeBytes(oneTile, CraftedHeif::gridOfOneTile(3, 64)));
    LogCapture log;
    for (const QString& path : {zeros, oneTile}) {
        EXPECT_EQ(images.thumbnailMemory(path), path == zeros ? 2288LL * 1710 * 2 + 1144LL * 855 * 11 : 0);
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        ThumbnailTask task(asset);
        task.setAutoDelete(false);
        bool failed = false;
        QObject::connect(&task, &ThumbnailTask::loadFailed, [&](const QString&) { failed = true; });
        task.run();
        EXPECT_TRUE(failed) << qPrintable(path);
    }
    EXPECT_TRUE(log.all().contains("[AssetDB] No thumbnail of " + zeros +
                                   " - Its raw data hold no picture (every sample is 0)."))
        << qPrintable(log.all());
    EXPECT_TRUE(log.all().contains("[AssetDB] No thumbnail of " + oneTile + " - Its grid names tile 2 more than once."))
        << qPrintable(log.all());
}

// A phone's 48-megapixel photograph is a grid of 512 x 512 tiles: its share is the canvas's planes of RGB and the tiles
// decoded side by side, so that two are made at once within the budget. The same picture coded in one piece of 10 MB
// holds its coded data and libheif's copy of the decoder's planes beside them, and two are still made at once; of
// 33 MB (as heif-enc codes it at quality 80), it is made alone.
TEST(ThumbnailBudget, FortyEightMegapixelPhotographsAreMadeSideBySide) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ImageServicesWrapper images;
    const CraftedHeif::Tile tile = CraftedHeif::encode(ImageFixtures::solid(512, 512, qRgb(90, 120, 150)));
    const QString grid = dir.filePath("grid.heic");
    ASSERT_TRUE(ImageFixtures::writeBytes(grid, CraftedHeif::gridOfCopies(tile, 8000, 6000)));
    const qint64 share = images.thumbnailMemory(grid);
    EXPECT_GE(share, 8000LL * 6000 * 3);
    EXPECT_LE(2 * share, ImageLimits::thumbnailPoolMemory);

    const CraftedHeif::Tile large = CraftedHeif::withCodedSize(tile, 8000, 6000);
    const qint64 coded = qint64(10) << 20;
    const QString single = dir.filePath("single.heic");
    ASSERT_TRUE(ImageFixtures::writeBytes(single, CraftedHeif::manyItems(CraftedHeif::padded(large, coded), 1)));
    const qint64 alone = images.thumbnailMemory(single);
    // libheif's data, its copy of the decoder's planes (one and a half bytes a pixel) and its planes of RGB.
    EXPECT_GE(alone, coded + 8000LL * 6000 * 9 / 2);
    EXPECT_LE(2 * alone, ImageLimits::thumbnailPoolMemory);
    const QString heavy = dir.filePath("heavy.heic");
    ASSERT_TRUE(
        ImageFixtures::writeBytes(heavy, CraftedHeif::manyItems(CraftedHeif::padded(large, qint64(33) << 20), 1)));
    EXPECT_GT(2 * images.thumbnailMemory(heavy), ImageLimits::thumbnailPoolMemory);
}
