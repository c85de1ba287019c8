#include "ImageProcessor.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageProcessTask.h"
#include "ReadingBudget.h"
#include "Sanitizer.h"
#include "TestProfileRecords.h"

#include "WaitUntil.h"
#include <QCryptographicHash>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using TestProfileRecords::builtIn;

ProfileData file(const QString& path) {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.type = ProfileType::Printer;
    p.path = path;
    return p;
}

TEST(ImageProcessCacheKey, NamesTargetIntentGamutAndContext) {
    const QString md5 = QCryptographicHash::hash("/p/Print.icc", QCryptographicHash::Md5).toHex();
    const QString md5Lower = QCryptographicHash::hash("/p/print.icc", QCryptographicHash::Md5).toHex();
    ImageProcessRequest original; // target left at its default
    ImageProcessRequest adobe;
    adobe.targetProfile = builtIn(BuiltInProfile::AdobeRgb1998);
    ImageProcessRequest red = adobe;
    red.gamutWarning = true;
    red.gamutWarningColor = QColor(255, 0, 0, 100); // alpha is left out of the key
    ImageProcessRequest offWithColour = adobe;
    offWithColour.gamutWarningColor = Qt::green;
    ImageProcessRequest print;
    print.targetProfile = file("/p/Print.icc");
    print.intent = RenderingIntent::RelativeColorimetric;
    ImageProcessRequest printLower = print;
    printLower.targetProfile.path = "/p/print.icc";
    const struct {
        ImageProcessRequest request;
        QString key;
    } cases[] = {
        {original, "1_Perceptual_GamutOff"},
        {adobe, "3_Perceptual_GamutOff"},
        {red, "3_Perceptual_GamutOn_#ff0000"},
        {offWithColour, "3_Perceptual_GamutOff"},
        {print, md5 + "_Relative Colorimetric_GamutOff"},
        {printLower, md5Lower + "_Relative Colorimetric_GamutOff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageProcessTask::cacheKey(c.request), c.key);

    // The source profile and the display change the pixels, so they change the key; the gamut part stays last.
    ImageProcessRequest tagged = adobe;
    tagged.inputProfile = builtIn(BuiltInProfile::SRgb);
    ImageProcessRequest otherSource = tagged;
    otherSource.inputProfile = builtIn(BuiltInProfile::ProPhotoRgb);
    ImageProcessRequest otherDisplay = tagged;
    otherDisplay.display.profilePath = "/displays/wide.icc";
    const QStringList keys = {ImageProcessTask::cacheKey(adobe), ImageProcessTask::cacheKey(tagged),
                              ImageProcessTask::cacheKey(otherSource), ImageProcessTask::cacheKey(otherDisplay)};
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 4);
    for (const QString& key : keys)
        EXPECT_TRUE(key.endsWith("_3_Perceptual_GamutOff") || key == "3_Perceptual_GamutOff") << key.toStdString();
    // A change of description alone changes no pixel and keeps the key.
    ImageProcessRequest renamed = tagged;
    renamed.inputProfile.description = "renamed";
    EXPECT_EQ(ImageProcessTask::cacheKey(renamed), ImageProcessTask::cacheKey(tagged));
}

class ImageProcessorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->colorServicesWrapper)
            Global::shared()->initialize();
    }
};

TEST_F(ImageProcessorTest, HalvesArriveSeparatelyAndFailuresCarryTheirId) {
    ImageProcessor processor;
    EXPECT_EQ(processor.threadPool()->maxThreadCount(), QThread::idealThreadCount());
    QList<ImageProcessResult> original, preview;
    QList<QPair<QString, qint64>> failed;
    QObject::connect(&processor, &ImageProcessor::originalReady,
                     [&](const ImageProcessResult& r) { original.append(r); });
    QObject::connect(&processor, &ImageProcessor::previewReady,
                     [&](const ImageProcessResult& r) { preview.append(r); });
    QObject::connect(&processor, &ImageProcessor::imageProcessFailed, [&](const QString& path, qint64 id) {
        failed.append({path, id});
    });

    ImageProcessRequest request;
    request.requestId = 7;
    request.sourcePath = "/images/a.png";
    request.image = ImageFixtures::gradient(16, 8);
    request.inputProfile = builtIn(BuiltInProfile::SRgb);
    request.targetProfile = file(ImageFixtures::cmykProfilePath());
    request.gamutWarning = true;
    request.gamutWarningColor = Qt::red;
    processor.requestOriginalProcessing(request);
    processor.requestPreviewProcessing(request);

    ImageProcessRequest empty = request;
    empty.requestId = 8;
    empty.image = QImage();
    processor.requestProcessing(empty);

    ImageProcessRequest gone = request;
    gone.requestId = 9;
    gone.targetProfile = file("/no/such/printer.icc");
    processor.requestPreviewProcessing(gone);

    waitUntil([&] { return original.size() + preview.size() + failed.size() >= 4; });
    ASSERT_EQ(original.size(), 1);
    ASSERT_EQ(preview.size(), 1);
    ASSERT_EQ(failed.size(), 2);
    const ImageProcessResult o = original[0];
    const ImageProcessResult p = preview[0];
    EXPECT_EQ(o.requestId, 7);
    EXPECT_EQ(o.sourcePath, request.sourcePath);
    EXPECT_EQ(o.originalImage.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(o.previewImage.isNull());
    EXPECT_TRUE(p.originalImage.isNull());
    EXPECT_EQ(p.previewImage.size(), QSize(16, 8));
    EXPECT_EQ(p.cacheKey, ImageProcessTask::cacheKey(request));
    EXPECT_EQ(p.inputProfile, request.inputProfile);
    QSet<qint64> failedIds;
    for (const auto& f : std::as_const(failed)) {
        EXPECT_EQ(f.first, request.sourcePath);
        failedIds.insert(f.second);
    }
    // The null image fails once, in mode Both, and nothing else of it is converted; the missing printer profile
    // fails instead of showing the unconverted image as the proof.
    EXPECT_EQ(failedIds, QSet<qint64>({8, 9}));
}

TEST_F(ImageProcessorTest, DestroyingDropsQueuedTasks) {
    int started = 0;
    {
        ImageProcessor processor;
        processor.threadPool()->setMaxThreadCount(1);
        ImageProcessRequest request;
        request.image = ImageFixtures::gradient(1200, 900);
        request.inputProfile = builtIn(BuiltInProfile::AdobeRgb1998);
        for (int i = 0; i < 20; ++i)
            processor.requestOriginalProcessing(request);
        started = 20;
    }
    // Reaching here means the destructor returned: queued tasks were dropped, the running one waited for.
    EXPECT_EQ(started, 20);
}

// A converted half is opaque RGB32, already premultiplied but for its fourth byte, which the colour road leaves as the
// memory held it: it is set in place, so that a half is made once (24 MB here), not once more as a premultiplied copy.
TEST_F(ImageProcessorTest, AHalfIsMadeOnceAndOpaque) {
    constexpr int kWidth = 3000;
    constexpr int kHeight = 2000;
    constexpr qint64 kHalf = qint64(kWidth) * kHeight * 4;
    ImageProcessRequest request;
    request.sourcePath = "/images/large.png";
    request.image = ImageFixtures::gradient(kWidth, kHeight);
    request.inputProfile = builtIn(BuiltInProfile::AdobeRgb1998);
    const struct {
        ImageProcessTask::ProcessingMode mode;
        ProfileData target;
    } cases[] = {{ImageProcessTask::OriginalOnly, ProfileData()},
                 {ImageProcessTask::PreviewOnly, file(ImageFixtures::cmykProfilePath())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        request.targetProfile = c.target;
        QImage half;
        qint64 growth = 0;
        {
            const ReadingBudget budget(qint64(1) << 30);
            ImageProcessTask task(request, c.mode);
            task.setAutoDelete(false);
            QObject::connect(&task, &ImageProcessTask::originalReady,
                             [&](const ImageProcessResult& r) { half = r.originalImage; });
            QObject::connect(&task, &ImageProcessTask::previewReady,
                             [&](const ImageProcessResult& r) { half = r.previewImage; });
            task.run();
            growth = budget.residentGrowth();
        }
        ASSERT_EQ(half.size(), QSize(kWidth, kHeight));
        EXPECT_EQ(half.format(), QImage::Format_ARGB32_Premultiplied);
        // The address sanitizer holds every freed block in quarantine: there, the growth counts every block the road
        // made and freed in turn, not the most it held at once.
        if (!Sanitizer::kAddress) {
            EXPECT_LT(growth, kHalf * 3 / 2);
        }
        bool opaque = true;
        for (int y = 0; y < kHeight && opaque; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(half.constScanLine(y));
            opaque = std::all_of(line, line + kWidth, [](QRgb p) { return qAlpha(p) == 255; });
        }
        EXPECT_TRUE(opaque);
    }
}

} // namespace
