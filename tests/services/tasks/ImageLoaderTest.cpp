#include "ImageLoader.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageTask.h"
#include "SettingsService.h"

#include "WaitUntil.h"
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
    EXPECT_EQ(failed[0][1], QString("Could not load image data."));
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

} // namespace
