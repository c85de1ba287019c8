#include "CacheCleaner.h"
#include "ExportJob.h"
#include "ExportResult.h"
#include "ExportTask.h"
#include "ImageFixtures.h"
#include "ImageServicesWrapper.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "WindowTestSupport.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A signer that signs nothing: it copies what it was given to the file it was asked for, as the real one writes its
// signed file there.
ExportSigningOutcome copyingSigner(const ExportSigningRequest& request) {
    ExportSigningOutcome outcome;
    QFile::remove(request.outputPath);
    if (!QFile::copy(request.inputPath, request.outputPath)) {
        outcome.errorType = ExportResult::OtherError;
        outcome.message = QStringLiteral("copy failed");
    }
    return outcome;
}

ExportResult exportOnce(const QString& source, const QString& folder, bool signedCopy) {
    ExportJob job;
    job.sourcePath = source;
    job.exportFolder = folder;
    job.exportFormat = QStringLiteral("TIFF");
    job.targetProfile = WindowTest::services()->profileService->getProfileByName(QStringLiteral("sRGB"));
    job.intent = RenderingIntent::RelativeColorimetric;
    job.embedC2pa = signedCopy;
    job.cancelFlag.reset(new QAtomicInt(0));
    ExportTask task(job, signedCopy ? ExportSigner(&copyingSigner) : ExportSigner());
    task.setAutoDelete(false);
    ExportResult result;
    QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) { result = r; });
    task.run();
    return result;
}

} // namespace

// A camera RAW photograph is developed into a staged file in the cache, which then becomes its working TIFF; an
// export writes its working files in the cache too. Clean up, clicked again and again while the preview loads such a
// photograph and while an export of it runs, used to delete the staged file under LibRaw, and the load failed (the
// preview's failure message, the export's "Failed to save image file."). Everything running work writes or reads in
// the cache is now left to it: every load and every export succeeds, also with the export's working folder not kept.
TEST(CleanUpDuringWork, NeverFailsALoadOrAnExportOfARawPhotograph) {
    Global* global = WindowTest::services();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dng = dir.filePath(QStringLiteral("shot.dng"));
    // Large enough that its development takes a good part of a second.
    ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, 2000, 1400, 0.18, {0.5, 0.2, 0.1}));
    const QString exports = dir.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    const QString cache = MiscServices::vistrelLocation(VT_Cache);
    const QStringList kept{MiscServices::vistrelLocation(VT_Profiles)};

    constexpr int kLoads = 4;
    constexpr int kExports = 4;
    QAtomicInt running = 2;
    QAtomicInt loadFailures = 0;
    QAtomicInt exportFailures = 0;
    QStringList exportMessages;
    std::unique_ptr<QThread> loads(QThread::create([&] {
        for (int i = 0; i < kLoads; ++i) {
            bool isRaw = false;
            ProfileData profile;
            if (global->imageServicesWrapper->loadImage(dng, isRaw, profile).isNull())
                loadFailures.ref();
        }
        running.deref();
    }));
    std::unique_ptr<QThread> exportRun(QThread::create([&] {
        for (int i = 0; i < kExports; ++i) {
            const ExportResult result = exportOnce(dng, exports, i % 2 == 1);
            if (!result.success) {
                exportFailures.ref();
                exportMessages.append(result.errorMessage);
            }
        }
        running.deref();
    }));
    loads->start();
    exportRun->start();
    // Clicked every 30 ms, for as long as the work runs.
    int cleanings = 0;
    while (running.loadAcquire() > 0) {
        CacheCleaner::clean(cache, kept);
        ++cleanings;
        QThread::msleep(30);
    }
    loads->wait();
    exportRun->wait();
    EXPECT_EQ(loadFailures.loadRelaxed(), 0) << "of " << kLoads << " loads, with " << cleanings << " cleanings";
    EXPECT_EQ(exportFailures.loadRelaxed(), 0)
        << "of " << kExports << " exports: " << qPrintable(exportMessages.join(QStringLiteral("; ")));
    EXPECT_EQ(QDir(exports).entryList(QDir::Files).size(), kExports);
    // What the work left behind went with the last cleaning, or with the work itself.
    CacheCleaner::clean(cache, kept);
    EXPECT_TRUE(QDir(MiscServices::vistrelLocation(VT_Images) + QStringLiteral("raw_cache"))
                    .entryList(QDir::Files | QDir::Hidden)
                    .isEmpty());
}
