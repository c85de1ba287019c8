#include "ExportTask.h"
#include "AppConfig.h"
#include "ColorServicesWrapper.h"
#include "CraftedImages.h"
#include "DisplayData.h"
#include "ExportDestination.h"
#include "ExportTestSupport.h"
#include "FailingDisks.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageServicesWrapper.h"
#include "LogCapture.h"
#include "MiscServices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mount.h>

using namespace ExportTestSupport;

namespace {

const AppStrings::ExportProcess& texts() {
    return AppConfig::shared()->strings.exportProcess;
}

// Runs one task on this thread and keeps what it reported.
struct TaskRun {
    QList<ExportResult> results;
    QStringList steps;
    QList<int> stepSlots;
    QStringList stepSources;

    ExportResult result() const { return results.value(0); }
};

TaskRun runTask(const ExportJob& job, const ExportSigner& signer,
                const std::function<void(const QString&)>& onStep = {}) {
    TaskRun run;
    ExportTask task(job, signer);
    task.setAutoDelete(false);
    QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) { run.results.append(r); });
    QObject::connect(&task, &ExportTask::stepChanged, [&](int slot, const QString& source, const QString& step) {
        run.stepSlots.append(slot);
        run.stepSources.append(source);
        run.steps.append(step);
        if (onStep) {
            onStep(step);
        }
    });
    task.run();
    return run;
}

class ExportTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sources.isValid() && folder.isValid());
        source = sources.filePath("IMG_0042.png");
        ASSERT_TRUE(testImage(40, 30).save(source));
        ASSERT_TRUE(exportCacheEntries().isEmpty());
    }
    void TearDown() override { EXPECT_EQ(exportCacheEntries(), QStringList()) << "the export cache keeps a file"; }

    ExportJob makeJob(const QString& format = "TIFF", const ProfileData& target = catalogueProfile("sRGB")) {
        ExportJob j = job(source, folder.path(), format, target);
        j.slotId = 2;
        j.cancelFlag.reset(new QAtomicInt(0));
        return j;
    }

    QTemporaryDir sources, folder;
    QString source;
    StubSigner stub;
};

} // namespace

TEST_F(ExportTaskTest, AnUnsignedExportAnnouncesThreeStepsAndLandsUnderItsTimeStampedName) {
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const TaskRun run = runTask(makeJob("JPEG"), stub.signer());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    ASSERT_EQ(run.results.size(), 1);
    EXPECT_TRUE(run.result().success);
    EXPECT_FALSE(run.result().cancelled);
    EXPECT_TRUE(run.result().errorMessage.isEmpty());
    EXPECT_EQ(run.result().errorType, ExportResult::NoError);
    EXPECT_EQ(run.result().slotId, 2);
    EXPECT_EQ(run.result().sourcePath, source);
    EXPECT_EQ(run.steps, QStringList({texts().preparing, texts().applyingColor, texts().saving}));
    EXPECT_EQ(run.stepSlots, QList<int>({2, 2, 2}));
    EXPECT_EQ(run.stepSources, QStringList({source, source, source}));
    EXPECT_TRUE(stub.requests().isEmpty());

    const QStringList files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    const QRegularExpressionMatch match =
        QRegularExpression(R"(^IMG_0042_(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d)Z\.jpeg$)").match(files.first());
    ASSERT_TRUE(match.hasMatch()) << files.first().toStdString();
    QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy-MM-dd'T'HH-mm-ss");
    stamp.setTimeZone(QTimeZone::utc());
    EXPECT_TRUE(stamp >= before && stamp <= after);
    EXPECT_FALSE(QImage(folder.filePath(files.first())).isNull());
}

// A source without a profile is exported without a word in the log: no colour space is made of the profile bytes it
// does not have, whichever road its pixels take (a TIFF read in bands, PNG and JPEG read whole).
TEST_F(ExportTaskTest, AnUntaggedSourceExportsWithoutAWarning) {
    const QString tiff = sources.filePath("untagged.tif");
    const QString jpeg = sources.filePath("untagged.jpg");
    ASSERT_TRUE(writeRgbTiff(testImage(40, 30), tiff, {}));
    ASSERT_TRUE(testImage(40, 30).save(jpeg));
    for (const QString& path : {tiff, source, jpeg}) {
        for (const char* format : {"TIFF", "PNG", "JPEG"}) {
            ExportJob j = makeJob(QString::fromLatin1(format));
            j.sourcePath = path;
            const LogCapture log;
            EXPECT_TRUE(runTask(j, stub.signer()).result().success);
            const QStringList warnings = log.messages(QtWarningMsg);
            EXPECT_TRUE(warnings.isEmpty())
                << path.toStdString() << " as " << format << ": " << warnings.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(ExportTaskTest, ASignedExportHandsTheSignerWhatTheManifestNeedsAndKeepsOnlyTheSignedFile) {
    ExportJob j = makeJob("PNG", catalogueProfile("Adobe RGB (1998)"));
    j.embedC2pa = true;
    j.contentCredentials = {true, "Ada Author", "https://ada.test", false};
    j.deviceId = "0d6c8f4e-device";
    const TaskRun run = runTask(j, stub.signer());

    ASSERT_TRUE(run.result().success) << run.result().errorMessage.toStdString();
    EXPECT_EQ(run.steps, QStringList({texts().preparing, texts().applyingColor, texts().saving, texts().embedding}));
    ASSERT_EQ(stub.requests().size(), 1);
    const ExportSigningRequest request = stub.requests().first();
    const QStringList files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(request.title, files.first());
    EXPECT_EQ(request.sourcePath, source);
    EXPECT_EQ(request.exportFormat, "PNG");
    EXPECT_EQ(request.profileName, "Adobe RGB (1998)");
    EXPECT_EQ(request.credentials, j.contentCredentials);
    EXPECT_EQ(request.deviceId, "0d6c8f4e-device");
    EXPECT_EQ(request.cancelFlag, j.cancelFlag);
    // Both thumbnails fit 1024 x 1024, scaled up here from the 40 x 30 source.
    EXPECT_EQ(request.ingredientThumbnail.size(), QSize(1024, 768));
    EXPECT_EQ(request.claimThumbnail.size(), QSize(1024, 768));
    const QString cache = QDir(MiscServices::vistrelLocation(VT_Export)).path();
    EXPECT_EQ(QFileInfo(request.inputPath).path(), cache);
    EXPECT_EQ(QFileInfo(request.outputPath).path(), cache);
    EXPECT_TRUE(request.outputPath.endsWith("}_signed.png")) << request.outputPath.toStdString();
    EXPECT_TRUE(request.inputPath.endsWith("}.png"));
}

// The largest difference of two images of one size in any channel, in levels; 256 when the sizes differ.
static int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            largest = std::max({largest, std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])),
                                std::abs(qBlue(p[i]) - qBlue(q[i]))});
    }
    return largest;
}

// A TIFF read in bands: its thumbnails are made as the bands pass, and differ from those of the whole source and the
// whole converted image (what an export that holds the whole image makes) by at most a level, a few after a proof of
// inks.
TEST_F(ExportTaskTest, ASignedExportOfATiffReadInBandsMakesItsThumbnailsFromTheBands) {
    const QImage picture = testImage(2500, 1700);
    const QString tiff = sources.filePath("large.tif");
    QFile srgb(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    QByteArray icc;
    if (srgb.open(QIODevice::ReadOnly))
        icc = srgb.readAll();
    ASSERT_TRUE(writeRgbTiff(picture, tiff, icc));
    const auto thumbnail = [](const QImage& image) {
        return image.scaled(QSize(1024, 1024), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    struct Case {
        const char* format;
        ProfileData target;
        int claimTolerance;
    };
    const Case cases[] = {{"JPEG", catalogueProfile("Adobe RGB (1998)"), 1}, {"TIFF", fileProfile(kCmykProfile), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ExportJob j = job(tiff, folder.path(), c.format, c.target);
        j.cancelFlag.reset(new QAtomicInt(0));
        j.embedC2pa = true;
        StubSigner signer;
        const TaskRun run = runTask(j, signer.signer());
        ASSERT_TRUE(run.result().success) << run.result().errorMessage.toStdString();
        ASSERT_EQ(signer.requests().size(), 1);
        const ExportSigningRequest request = signer.requests().first();

        // What the whole-image road made of the same source.
        bool isRaw = false;
        ProfileData input;
        QImage whole = Global::shared()->imageServicesWrapper->loadImage(tiff, isRaw, input);
        ASSERT_FALSE(whole.isNull());
        const QImage ingredient = thumbnail(whole);
        QImage claim;
        if (c.target.path == QLatin1String(kCmykProfile)) {
            claim = thumbnail(whole.convertToFormat(QImage::Format_RGB32));
            Global::shared()->colorServicesWrapper->colorMatch(claim, nullptr, input, c.target, j.intent, false, true,
                                                               DisplayData(), false, 0, nullptr, nullptr, nullptr,
                                                               nullptr);
        } else {
            Global::shared()->colorServicesWrapper->colorMatch(whole, nullptr, input, c.target, j.intent, false, false,
                                                               DisplayData(), false, 0, nullptr, nullptr, nullptr,
                                                               nullptr);
            claim = thumbnail(whole);
        }
        EXPECT_EQ(request.ingredientThumbnail.size(), QSize(1024, 696));
        EXPECT_LE(largestDifference(request.ingredientThumbnail, ingredient), 1);
        EXPECT_LE(largestDifference(request.claimThumbnail, claim), c.claimTolerance);
        for (const QString& file : filesIn(folder.path()))
            QFile::remove(folder.filePath(file));
    }
}

TEST_F(ExportTaskTest, AJobCancelledBeforeItStartsEndsAtOnceWithoutASteps) {
    ExportJob j = makeJob();
    j.cancelFlag->storeRelaxed(1);
    const TaskRun run = runTask(j, stub.signer());
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_TRUE(run.result().cancelled);
    EXPECT_FALSE(run.result().success);
    EXPECT_EQ(run.result().errorMessage, texts().cancelled);
    EXPECT_TRUE(run.steps.isEmpty());
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

// The flag raised as a step begins is seen at the check that ends that step; a cancellation during signing takes
// effect after the move and takes the file away again.
TEST_F(ExportTaskTest, ACancellationAtEveryStepLeavesNoFileAnywhere) {
    for (const QString& at : {texts().preparing, texts().applyingColor, texts().saving, texts().embedding}) {
        SCOPED_TRACE(at.toStdString());
        ExportJob j = makeJob("TIFF");
        j.embedC2pa = true;
        const QSharedPointer<QAtomicInt> flag = j.cancelFlag;
        StubSigner signer; // not held: it signs even though the flag is up, as a service answering late would
        const TaskRun run = runTask(j, signer.signer(), [&](const QString& step) {
            if (step == at) {
                flag->storeRelaxed(1);
            }
        });
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_TRUE(run.result().cancelled);
        EXPECT_FALSE(run.result().success);
        EXPECT_EQ(run.result().errorMessage, texts().cancelled);
        EXPECT_EQ(run.steps.last(), at);
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        EXPECT_TRUE(exportCacheEntries().isEmpty());
    }
}

TEST_F(ExportTaskTest, AWaitForTheSigningServiceEndedByTheFlagIsACancellation) {
    ExportJob j = makeJob();
    j.embedC2pa = true;
    stub.hold();
    const QSharedPointer<QAtomicInt> flag = j.cancelFlag;
    const TaskRun run = runTask(j, stub.signer(), [&](const QString& step) {
        if (step == texts().embedding) {
            flag->storeRelaxed(1);
        }
    });
    EXPECT_TRUE(run.result().cancelled);
    EXPECT_EQ(run.result().errorType, ExportResult::NoError);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

TEST_F(ExportTaskTest, EveryFailureIsReportedOnceWithItsMessageAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(ExportJob&)> change;
        ExportSigningOutcome signing;
        QString message; // the whole text, or its start when partial
        bool partial;
        ExportResult::C2paErrorType type;
    };
    const ExportSigningOutcome signs;
    // The source becomes a JPEG of 16 x 16 pixels of data whose header declares that size.
    const auto declaring = [this](const char* name, int width, int height) {
        return [this, name, width, height](ExportJob& j) {
            j.sourcePath = sources.filePath(name);
            const QByteArray small = CraftedImages::jpeg(testImage(16, 16), CraftedImages::JpegColour::Ycc420,
                                                         CraftedImages::JpegScans::Baseline);
            ImageFixtures::writeBytes(j.sourcePath, CraftedImages::withFrameSize(small, width, height));
        };
    };
    const Case cases[] = {
        {"missing source", [](ExportJob& j) { j.sourcePath += ".gone"; }, signs,
         texts().couldNotLoad + " The file does not exist.", false, ExportResult::NoError},
        {"not an image",
         [this](ExportJob& j) {
             j.sourcePath = sources.filePath("x.png");
             QFile f(j.sourcePath);
             f.open(QIODevice::WriteOnly);
             f.write("no");
         },
         signs, texts().couldNotLoad + " Not a PNG file: starts with 0x6e 0x6f.", false, ExportResult::NoError},
        {"unknown format", [](ExportJob& j) { j.exportFormat = "BMP"; }, signs, texts().failedToSave + " \"BMP\"", true,
         ExportResult::NoError},
        {"format that is a path", [](ExportJob& j) { j.exportFormat = "../../evil"; }, signs, texts().failedToSave,
         true, ExportResult::NoError},
        {"unreadable target profile",
         [](ExportJob& j) {
             j.targetProfile = fileProfile(kCmykProfile);
             j.targetProfile.path = "/nonexistent.icc";
         },
         signs, texts().colorTransformFailed, false, ExportResult::NoError},
        {"gray target", [](ExportJob& j) { j.targetProfile = fileProfile(kGrayProfile); }, signs,
         texts().colorTransformFailed + " Exporting to", true, ExportResult::NoError},
        {"CMYK target as PNG",
         [](ExportJob& j) {
             j.exportFormat = "PNG";
             j.targetProfile = fileProfile(kCmykProfile);
         },
         signs, texts().failedToSave + " A PNG file cannot hold the CMYK colours", true, ExportResult::NoError},
        // libjpeg takes at most 65,500 pixels a side: refused before the pixels are read.
        {"JPEG wider than libjpeg takes",
         [this](ExportJob& j) {
             j.exportFormat = "JPEG";
             j.sourcePath = sources.filePath("panorama.tif");
             writeRgbTiff(testImage(65501, 2), j.sourcePath, QByteArray());
         },
         signs, texts().failedToSave + " A JPEG file can be at most 65500 pixels a side; this image is 65501 x 2", true,
         ExportResult::NoError},
        {"missing export folder", [this](ExportJob& j) { j.exportFolder = folder.filePath("gone"); }, signs,
         texts().failedToSave + " The export folder " + folder.filePath("gone") + " does not exist.", false,
         ExportResult::NoError},
        // 16 x 16 pixels of data under a header of 5760 x 5760: once exported as 199 MB of made-up pixels.
        {"source that ends before its image", declaring("cut.jpg", 5760, 5760), signs,
         texts().couldNotLoad + " The file ends before its image data.", false, ExportResult::NoError},
        {"source beyond the image limits", declaring("huge.jpg", 60000, 60000), signs,
         texts().couldNotLoad + " The image is 60,000 x 60,000 pixels", true, ExportResult::NoError},
        {"rate-limited signing",
         [](ExportJob& j) { j.embedC2pa = true; },
         {ExportResult::RateLimitExceeded, "Too many signing requests. Try again in an hour.", false},
         "Too many signing requests. Try again in an hour.",
         false,
         ExportResult::RateLimitExceeded},
        // A failure whose text holds the word is still a failure: the field, not the word, tells a cancellation.
        {"other signing failure",
         [](ExportJob& j) { j.embedC2pa = true; },
         {ExportResult::OtherError, "Signing cancelled by the service", false},
         "Signing cancelled by the service",
         false,
         ExportResult::OtherError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportJob j = makeJob();
        c.change(j);
        StubSigner signer;
        signer.setOutcome(c.signing);
        const TaskRun run = runTask(j, signer.signer());
        ASSERT_EQ(run.results.size(), 1);
        const ExportResult r = run.result();
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.cancelled);
        if (c.partial) {
            EXPECT_TRUE(r.errorMessage.startsWith(c.message)) << r.errorMessage.toStdString();
        } else {
            EXPECT_EQ(r.errorMessage, c.message);
        }
        EXPECT_EQ(r.errorType, c.type);
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
        EXPECT_TRUE(exportCacheEntries().isEmpty()) << exportCacheEntries().join(", ").toStdString();
    }
}

// A 24-megapixel 16-bit PNG, which Qt's reader refused by its own allocation limit (it read it at 8 bytes a pixel),
// exports.
TEST_F(ExportTaskTest, ACameraSizedSixteenBitPngExports) {
    CraftedImages::Png png;
    png.width = 6000;
    png.height = 4000;
    png.bitDepth = 16;
    png.row = CraftedImages::rgb16BlockRows(6000);
    ExportJob j = makeJob("JPEG");
    j.sourcePath = sources.filePath("camera.png");
    ASSERT_TRUE(ImageFixtures::writeBytes(j.sourcePath, CraftedImages::png(png)));
    const TaskRun run = runTask(j, stub.signer());
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_TRUE(run.result().success) << run.result().errorMessage.toStdString();
    const QStringList files = filesIn(folder.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QImageReader(folder.filePath(files.first())).size(), QSize(6000, 4000));
}

TEST_F(ExportTaskTest, AFileAlreadyUnderTheNameStaysAndTheExportTakesTheNextNumber) {
    // The export's name is taken for this second and the next few, by files that must survive.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList taken;
    for (int s = 0; s < 5; ++s) {
        const QString name = ExportDestination::fileName(source, now.addSecs(s), "TIFF");
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        taken.append(name);
    }
    const TaskRun run = runTask(makeJob("TIFF"), stub.signer());
    ASSERT_TRUE(run.result().success);
    for (const QString& name : taken) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me");
    }
    const QStringList files = filesIn(folder.path());
    ASSERT_EQ(files.size(), taken.size() + 1);
    QStringList added = files;
    for (const QString& name : taken) {
        added.removeAll(name);
    }
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.first().endsWith("Z-2.tiff")) << added.first().toStdString();
}

// An export folder that cannot take the file says which folder and why, in the system's own words. A signed file
// comes from the cache's folder, here another file system: it is copied into the folder it claimed a name in.
TEST_F(ExportTaskTest, AFullOrReadOnlyExportFolderSaysWhichFolderAndWhy) {
    QTemporaryDir mountPoint;
    const QString card = mountPoint.filePath("card");
    ASSERT_TRUE(QDir().mkpath(card));
    for (const bool signedFile : {false, true}) {
        SCOPED_TRACE(signedFile ? "signed" : "unsigned");
        FullFileSystem disk(card);
        if (!disk.unavailable().isEmpty())
            GTEST_SKIP() << disk.unavailable().toStdString();
        ASSERT_TRUE(disk.fill());
        ExportJob j = makeJob("TIFF");
        j.exportFolder = card;
        if (signedFile) {
            j.embedC2pa = true;
            j.contentCredentials = {true, "Ada Author", "https://ada.test", false};
        }
        const TaskRun run = runTask(j, stub.signer());
        ASSERT_EQ(run.results.size(), 1);
        EXPECT_FALSE(run.result().success);
        EXPECT_EQ(run.result().errorMessage, texts().failedToSave + " The export folder " + card +
                                                 " did not take the file: No space left on device.");
        EXPECT_TRUE(folderEntries(card).isEmpty());
        disk.empty();
    }
    // Read-only: a file system mounted so, which even root cannot write.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(card).constData(), "tmpfs", MS_RDONLY, "size=64k"), 0)
        << std::strerror(errno);
    ExportJob j = makeJob("PNG");
    j.exportFolder = card;
    const TaskRun run = runTask(j, stub.signer());
    ::umount(QFile::encodeName(card).constData());
    ASSERT_EQ(run.results.size(), 1);
    EXPECT_EQ(run.result().errorMessage,
              texts().failedToSave + " The export folder " + card + " did not take the file: Read-only file system.");
}
