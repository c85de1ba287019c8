#include "ImageLoader.h"
#include "CraftedImages.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageTask.h"
#include "MiscServices.h"
#include "PhotoFixtures.h"
#include "ReadingBudget.h"
#include "SettingsService.h"
#include "TiffFixtures.h"

#include "WaitUntil.h"
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

TEST(ImageTaskScaling, PreviewSizes) {
    const struct {
        int resolution;
        QSize in, out;
    } cases[] = {
        {2, {6000, 4000}, {3000, 2000}}, {0, {6000, 4000}, {6000, 4000}},
        {1, {1001, 10}, {750, 7}},       {3, {3, 2}, {1, 1}}, // a side that would vanish keeps one pixel
        {7, {640, 480}, {640, 480}},     {-1, {640, 480}, {640, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageTask::scaledSize(c.in, ImageTask::scaleFactor(c.resolution)), c.out) << c.resolution;
}

class ImageLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->settingsService || !Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = Global::shared()->settingsService->previewImageResolution();
    }
    void TearDown() override { Global::shared()->settingsService->setPreviewImageResolution(previous); }
    QTemporaryDir dir;
    PreviewResolution previous = PreviewResolution::Half;
};

TEST_F(ImageLoaderTest, LoadsScaledAndFailsWithTheText) {
    Global::shared()->settingsService->setPreviewImageResolution(PreviewResolution::Quarter);
    const QString tiny = dir.filePath("tiny.png");
    const QString big = dir.filePath("big.png");
    ASSERT_TRUE(ImageFixtures::gradient(3, 3).save(tiny));
    ASSERT_TRUE(ImageFixtures::gradient(400, 200).save(big));
    ImageLoader loader;
    EXPECT_EQ(loader.threadPool()->maxThreadCount(), QThread::idealThreadCount() / 2 + 1);
    QList<ImageData> ready;
    QList<QStringList> failed;
    QObject::connect(&loader, &ImageLoader::imageReady, [&](const ImageData& d) { ready.append(d); });
    QObject::connect(&loader, &ImageLoader::imageLoadFailed, [&](const QString& path, const QString& error) {
        failed.append({path, error});
    });
    loader.requestImage(tiny);
    loader.requestImage(big);
    loader.requestImage(big);
    loader.requestImage(dir.filePath("missing.png"));
    waitUntil([&] { return ready.size() + failed.size() >= 4; });
    ASSERT_EQ(ready.size(), 3);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0], dir.filePath("missing.png"));
    EXPECT_EQ(failed[0][1], QString("Could not load image data. The file does not exist."));
    int bigCount = 0;
    for (const ImageData& data : std::as_const(ready)) {
        EXPECT_EQ(data.status, 2);
        EXPECT_EQ(data.image.format(), QImage::Format_RGB32);
        EXPECT_FALSE(data.isRaw);
        if (data.filePath == big) {
            ++bigCount;
            EXPECT_EQ(data.image.size(), QSize(100, 50));
        } else {
            EXPECT_EQ(data.filePath, tiny);
            EXPECT_EQ(data.image.size(), QSize(1, 1));
        }
    }
    EXPECT_EQ(bigCount, 2);
}

// What the preview's load of a large photograph holds: the picture as read, once, and the preview made of it. A
// 16-bit TIFF above the size Qt's reader takes (20 MP, 160 MB at Qt's 8 bytes a pixel) comes through libtiff as
// 32-bit pixels (80 MB); before, it was held as libtiff's raster and a copy, and the copy once more to be scaled or
// converted. Allowed: the picture and half as much again (the allocator's and the sanitizers' own), and the preview.
TEST_F(ImageLoaderTest, ALargeTiffIsHeldOnceWhileItsPreviewIsMade) {
    constexpr int kWidth = 5000;
    constexpr int kHeight = 4000;
    constexpr qint64 kOneCopy = qint64(kWidth) * kHeight * 4;
    const QString path = dir.filePath("deep.tif");
    ASSERT_TRUE(TiffFixtures::write(path, kWidth, kHeight, {.bits = 16}));
    const struct {
        PreviewResolution resolution;
        QSize size;
        qint64 budget;
    } cases[] = {
        {PreviewResolution::Full, {kWidth, kHeight}, kOneCopy * 3 / 2},
        {PreviewResolution::Half, {kWidth / 2, kHeight / 2}, kOneCopy * 3 / 2 + kOneCopy / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.resolution));
        Global::shared()->settingsService->setPreviewImageResolution(c.resolution);
        ImageData data;
        {
            const ReadingBudget budget(qint64(3) << 29);
            ImageTask task(path);
            task.setAutoDelete(false);
            QObject::connect(&task, &ImageTask::resultReady, [&](const ImageData& d) { data = d; });
            task.run();
            EXPECT_LT(budget.residentGrowth(), c.budget);
        }
        EXPECT_EQ(data.image.size(), c.size);
        EXPECT_EQ(data.image.format(), QImage::Format_RGB32);
    }
}

// The preview of a 45-megapixel camera JPEG, which Qt's reader refused by its own allocation limit, and failures that
// say why the file cannot be shown: data that ends before the image its header declares, a size beyond the limits.
TEST_F(ImageLoaderTest, CameraPhotographsLoadAndFailuresSayWhy) {
    Global::shared()->settingsService->setPreviewImageResolution(PreviewResolution::Half);
    namespace CI = CraftedImages;
    const QString camera = dir.filePath("camera.jpg");
    ASSERT_TRUE(ImageFixtures::writeBytes(
        camera, CI::jpeg(8192, 5464, CI::JpegColour::Ycc420, CI::JpegScans::Baseline, [](int y, unsigned char* rgb) {
            for (int x = 0; x < 8192; ++x) {
                rgb[3 * x] = uchar(x / 32);
                rgb[3 * x + 1] = uchar(y / 22);
                rgb[3 * x + 2] = 100;
            }
        })));
    const QString cut = dir.filePath("cut.jpg");
    ASSERT_TRUE(ImageFixtures::writeBytes(
        cut, CI::withFrameSize(CI::jpeg(ImageFixtures::photo(16, 16), CI::JpegColour::Ycc420, CI::JpegScans::Baseline),
                               5760, 5760)));
    const QString huge = dir.filePath("huge.png");
    CI::Png spec;
    spec.width = 60000;
    spec.height = 60000;
    spec.row = [](int) { return QByteArray(); };
    ASSERT_TRUE(ImageFixtures::writeBytes(huge, CI::png(spec).left(33)));
    const QString stripless = dir.filePath("stripless.tif");
    ASSERT_TRUE(ImageFixtures::writeBytes(stripless, TiffFixtures::declaringMoreThanTheyHold().front().bytes));

    ImageLoader loader;
    QList<ImageData> ready;
    QMap<QString, QString> failed;
    QObject::connect(&loader, &ImageLoader::imageReady, [&](const ImageData& d) { ready.append(d); });
    QObject::connect(&loader, &ImageLoader::imageLoadFailed,
                     [&](const QString& path, const QString& error) { failed.insert(path, error); });
    for (const QString& path : {camera, cut, huge, stripless})
        loader.requestImage(path);
    waitUntil([&] { return ready.size() + failed.size() >= 4; }, 20000);
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready[0].image.size(), QSize(4096, 2732));
    EXPECT_EQ(failed.value(cut), QString("Could not load image data. The file ends before its image data."));
    EXPECT_EQ(failed.value(huge),
              QString("Could not load image data. The image is 60,000 x 60,000 pixels; images of at "
                      "most 268,435,456 pixels, and at most 1,048,576 pixels a side, are opened."));
    EXPECT_TRUE(failed.value(stripless).startsWith("Could not load image data. The file ends before its image data ("))
        << qPrintable(failed.value(stripless));
}

// A camera JPEG at the default half resolution is decoded at that size by libjpeg and never whole: the load holds its
// half (12 MB of 32-bit pixels here) and the decoder's rows, not the 48 MB of the whole picture (allowed: less than
// three quarters of it, for what the allocator and the sanitizers add). Turned by its EXIF
// orientation and carrying its embedded profile like the whole picture, and the same picture within a level or two
// (ScaledDecoding); at full resolution it is still decoded whole.
TEST_F(ImageLoaderTest, ACameraJpegIsDecodedAtThePreviewSize) {
    constexpr int kWidth = 4000;
    constexpr int kHeight = 3000;
    constexpr qint64 kWhole = qint64(kWidth) * kHeight * 4;
    QFile adobe(ImageFixtures::adobeProfilePath());
    ASSERT_TRUE(adobe.open(QIODevice::ReadOnly));
    const QString path = dir.filePath("camera.jpg");
    ASSERT_TRUE(ImageFixtures::writeBytes(path, CraftedImages::jpeg(kWidth, kHeight, CraftedImages::JpegColour::Ycc420,
                                                                    CraftedImages::JpegScans::Baseline,
                                                                    CraftedImages::photoRows(kWidth, kHeight),
                                                                    adobe.readAll())));
    // Shot with the camera turned: the picture is shown a quarter turn clockwise.
    ASSERT_TRUE(PhotoFixtures::run("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", path}));
    const auto load = [&](PreviewResolution resolution, qint64* growth) {
        Global::shared()->settingsService->setPreviewImageResolution(resolution);
        ImageData data;
        const ReadingBudget budget(qint64(1) << 30);
        ImageTask task(path);
        task.setAutoDelete(false);
        QObject::connect(&task, &ImageTask::resultReady, [&](const ImageData& d) { data = d; });
        task.run();
        *growth = budget.residentGrowth();
        return data;
    };
    qint64 halfGrowth = 0, fullGrowth = 0;
    // Once first, so that what the services set up on their first use does not count.
    load(PreviewResolution::Quarter, &halfGrowth);
    const ImageData half = load(PreviewResolution::Half, &halfGrowth);
    const ImageData full = load(PreviewResolution::Full, &fullGrowth);
    ASSERT_EQ(half.image.size(), QSize(kHeight / 2, kWidth / 2));
    ASSERT_EQ(full.image.size(), QSize(kHeight, kWidth));
    EXPECT_LT(halfGrowth, kWhole * 3 / 4);
    EXPECT_GT(fullGrowth, kWhole * 3 / 4);
    EXPECT_EQ(half.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(half.profile, full.profile);
    EXPECT_EQ(half.profile.builtInProfile, BuiltInProfile::File);
    EXPECT_TRUE(half.profile.description.contains("Adobe")) << qPrintable(half.profile.description);
    // Turned alike: the half matches the whole picture scaled, sample by sample, to a level on the whole.
    const QImage scaled = full.image.scaled(half.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 sum = 0;
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x) {
            const QRgb a = half.image.pixel(x, y), b = scaled.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(double(sum) / (3.0 * scaled.width() * scaled.height()), 1.0);
}

// A RAW photograph is developed into a working TIFF in the cache on every load and read back from it; nothing reads
// that file again, so it is gone once the loads that developed it are done, also when two loads of the same file
// (two quick clicks) develop it at once: 72 MB a 24-megapixel photograph used to stay until Clean up.
TEST_F(ImageLoaderTest, ARawPhotographsWorkingFileIsGoneOnceItsPreviewIsMade) {
    const QString dng = dir.filePath("shot.dng");
    const QString other = dir.filePath("next.png");
    ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, 96, 64, 0.18, {0.5, 0.2, 0.1}));
    ASSERT_TRUE(ImageFixtures::gradient(40, 30).save(other));
    const QString rawCache = MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache/");
    const QString workingFile = ImageLoading::rawWorkingFilePath(rawCache, dng);
    const auto workingFiles = [&] { return QDir(rawCache).entryList(QDir::Files | QDir::Hidden); };
    ImageLoader loader;
    QStringList ready;
    QObject::connect(&loader, &ImageLoader::imageReady, [&](const ImageData& d) {
        ready.append(d.filePath);
        // What the preview gets is the developed picture, read from the file before it went.
        EXPECT_FALSE(d.image.isNull());
    });
    for (const QString& path : {dng, dng, other})
        loader.requestImage(path);
    waitUntil([&] { return ready.size() >= 3; }, 20000);
    EXPECT_EQ(ready.count(dng), 2);
    EXPECT_FALSE(QFileInfo::exists(workingFile));
    EXPECT_TRUE(workingFiles().isEmpty()) << qPrintable(workingFiles().join(' '));
}

} // namespace
