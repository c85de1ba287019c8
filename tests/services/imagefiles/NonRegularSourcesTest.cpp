// A photograph's name that stands for no regular file (a pipe, a device, a folder, a link to one of them) is never
// read on any road of the image services: loading (the preview's queue and the export's), the rows and size of an
// export, a thumbnail and its memory. Each road answers at once with its failure value, the load and the thumbnail
// with the reason, and no reader waits on a pipe or reads a device.
#include "Global.h"
#include "ImageLoader.h"
#include "ImageServicesWrapper.h"
#include "LogCapture.h"
#include "NonRegularFiles.h"
#include "ReadingBudget.h"
#include "tiff/TiffFileRows.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class NonRegularSources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
    }
};

} // namespace

TEST_F(NonRegularSources, EveryRoadRefusesAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ImageServicesWrapper& images = *Global::shared()->imageServicesWrapper;
    for (const char* name : {"photo.jpg", "photo.tif", "photo.png", "photo.heic", "photo.cr2"}) {
        for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds()) {
            SCOPED_TRACE(std::string(name) + ", " + kind.name);
            const QString path = dir.filePath(QLatin1String(name));
            const QString pipe = NonRegularFiles::make(kind.kind, path);
            LogCapture log;
            QElapsedTimer timer;
            timer.start();
            {
                const NonRegularFiles::PipeWatchdog watchdog({pipe}, 3000);
                const ReadingBudget budget(256 * 1024 * 1024);
                bool isRaw = false;
                ProfileData profile;
                QString failure;
                EXPECT_TRUE(images.loadImage(path, isRaw, profile, &failure).isNull());
                EXPECT_TRUE(failure.contains(QStringLiteral("not a regular file"))) << failure.toStdString();
                EXPECT_EQ(images.openRows(path, profile), nullptr);
                EXPECT_FALSE(images.declaredSize(path).isValid());
                EXPECT_EQ(images.thumbnailMemory(path), 0);
                QString thumbnailFailure;
                EXPECT_TRUE(images.loadThumbnail(path, nullptr, &thumbnailFailure).isNull());
                EXPECT_TRUE(thumbnailFailure.contains(QStringLiteral("not a regular file")));
                EXPECT_TRUE(images.loadRawThumbnail(path).isNull());

                // The preview's loading queue ends with the failure and its reason.
                ImageLoader loader;
                QSignalSpy failed(&loader, &ImageLoader::imageLoadFailed);
                loader.requestImage(path);
                ASSERT_TRUE(failed.wait(10000));
                EXPECT_TRUE(failed.at(0).at(1).toString().contains(QStringLiteral("not a regular file")));
                EXPECT_EQ(watchdog.releases(), 0);
            }
            EXPECT_LT(timer.elapsed(), 2000);
            NonRegularFiles::remove(path);
        }
    }
}
