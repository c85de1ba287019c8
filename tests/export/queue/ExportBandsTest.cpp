// An export read, converted and written a band at a time writes the file the whole-image road writes (the same bytes
// for TIFF and JPEG, the same pixels and chunks for PNG), sees the cancel flag between bands, and fails a damaged
// source as a source that cannot be loaded, leaving nothing behind.
#include "ExportBands.h"
#include "AppConfig.h"
#include "ColorServicesWrapper.h"
#include "DisplayData.h"
#include "ExportConversion.h"
#include "ExportTask.h"
#include "ExportTestSupport.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "ProfileService.h"
#include "TiffFileRows.h"
#include "tCM_ColorImageIF.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace ExportTestSupport;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportBandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sources.isValid() && folder.isValid());
        source = sources.filePath(QStringLiteral("IMG_1.tif"));
        const QByteArray srgb =
            bytesOf(Global::shared()->profileService->resolveProfileToPath(catalogueProfile("sRGB")));
        ASSERT_TRUE(writeRgbTiff(testImage(160, 120), source, srgb));
    }
    void TearDown() override { EXPECT_EQ(exportCacheEntries(), QStringList()); }

    // What the task writes for a job, signing off: the one file in the export folder.
    QString exported(const QString& format, const ProfileData& target) {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        ExportJob j = job(source, folder.path(), format, target);
        j.intent = RenderingIntent::Perceptual;
        j.cancelFlag.reset(new QAtomicInt(0));
        ExportTask task(j);
        task.setAutoDelete(false);
        bool success = false;
        QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) { success = r.success; });
        task.run();
        const QStringList files = filesIn(folder.path());
        return success && files.size() == 1 ? folder.filePath(files.first()) : QString();
    }

    // The whole-image road: the image loaded whole, converted whole, saved whole.
    QString wholeRoad(const QString& format, const ProfileData& target) {
        Global* g = Global::shared();
        bool isRaw = false;
        ProfileData input;
        QImage image = g->imageServicesWrapper->loadImage(source, isRaw, input).convertToFormat(QImage::Format_RGB32);
        const QString path = sources.filePath(QStringLiteral("whole.") + format.toLower());
        QFile::remove(path);
        if (target.colorSpace == ProfileColorSpace::Cmyk) {
            const std::unique_ptr<tCM_ColorImageIF> inks =
                ExportConversion::toCmyk(image, input, target, RenderingIntent::Perceptual);
            return inks && g->imageServicesWrapper->saveCmykImage(*inks, path, format, target) ? path : QString();
        }
        if (!g->colorServicesWrapper->colorMatch(image, nullptr, input, target, RenderingIntent::Perceptual, false,
                                                 false, DisplayData(), false, 0, nullptr, nullptr, nullptr, nullptr)) {
            return QString();
        }
        // Qt's own PNG writer, as every PNG was written before.
        if (format == QLatin1String("PNG")) {
            QImage tagged = image;
            tagged.setColorSpace(QColorSpace::fromIccProfile(bytesOf(g->profileService->resolveProfileToPath(target))));
            return tagged.save(path, "PNG") ? path : QString();
        }
        return g->imageServicesWrapper->saveImage(image, path, format, target) ? path : QString();
    }

    QTemporaryDir sources, folder;
    QString source;
};

} // namespace

TEST_F(ExportBandsTest, BandsWriteTheFileTheWholeImageRoadWrites) {
    const ProfileData adobe = catalogueProfile("Adobe RGB (1998)");
    const ProfileData press = fileProfile(kCmykProfile);
    const struct {
        const char* format;
        ProfileData target;
    } cases[] = {{"TIFF", adobe}, {"JPEG", adobe}, {"PNG", adobe}, {"TIFF", press}, {"JPEG", press}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " to " + c.target.description.toStdString());
        const QString bands = exported(QString::fromLatin1(c.format), c.target);
        const QString whole = wholeRoad(QString::fromLatin1(c.format), c.target);
        ASSERT_FALSE(bands.isEmpty());
        ASSERT_FALSE(whole.isEmpty());
        if (QLatin1String(c.format) == QLatin1String("PNG")) {
            const QImage a(bands), b(whole);
            ASSERT_FALSE(a.isNull());
            EXPECT_EQ(a.convertToFormat(QImage::Format_RGB32).copy(), b.convertToFormat(QImage::Format_RGB32).copy());
            EXPECT_EQ(a.colorSpace(), b.colorSpace());
        } else {
            EXPECT_EQ(bytesOf(bands), bytesOf(whole));
        }
    }
}

TEST_F(ExportBandsTest, TheFlagIsSeenBetweenBandsAndNothingIsLeft) {
    ProfileData input;
    std::unique_ptr<TiffFileRows> rows = Global::shared()->imageServicesWrapper->openRows(source, input);
    ASSERT_TRUE(rows);
    const ProfileData target = catalogueProfile("Adobe RGB (1998)");
    const std::unique_ptr<ExportConversion> conversion =
        ExportConversion::prepare(input, target, RenderingIntent::Perceptual, rows->width(), rows->height());
    ASSERT_TRUE(conversion);
    const QString path = folder.filePath(QStringLiteral("out.tiff"));
    int looks = 0;
    // A band of a 160-pixel row is far more than 120 rows: one band, the flag raised after it.
    EXPECT_EQ(ExportBands::run(rows.get(), QImage(), *conversion, path, "TIFF", target, [&] { return ++looks > 1; }),
              ExportBands::Outcome::Cancelled);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The pixels damaged half way (an LZW strip of garbage), the directory whole: the rows read until the damage, and
// the task then reports the source as one it could not load.
TEST_F(ExportBandsTest, ADamagedSourceIsASourceThatCannotBeLoaded) {
    const QString damaged = sources.filePath(QStringLiteral("damaged.tif"));
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(damaged).constData(), "w");
        ASSERT_TRUE(tif);
        const QImage image = testImage(160, 120).convertToFormat(QImage::Format_RGB888);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 160u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 120u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10u);
        for (int y = 0; y < 120; ++y) {
            ASSERT_EQ(TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0), 1);
        }
        TIFFClose(tif);
    }
    QByteArray bytes = bytesOf(damaged);
    // libtiff writes the strips first and the directory after them.
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 2; ++i) {
        bytes[i] = char(0xFF);
    }
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ProfileData input;
    ASSERT_TRUE(Global::shared()->imageServicesWrapper->openRows(damaged, input)) << "the directory is whole";

    ExportJob j = job(damaged, folder.path(), "PNG", catalogueProfile("sRGB"));
    j.cancelFlag.reset(new QAtomicInt(0));
    ExportTask task(j);
    task.setAutoDelete(false);
    ExportResult result;
    QObject::connect(&task, &ExportTask::resultReady, [&](const ExportResult& r) { result = r; });
    task.run();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, AppConfig::shared()->strings.exportProcess.couldNotLoad);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}
