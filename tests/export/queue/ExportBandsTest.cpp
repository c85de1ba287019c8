// An export read, converted and written a band at a time writes the file the whole-image road writes (the same bytes
// for TIFF and JPEG, the same pixels and chunks for PNG), sees the cancel flag between bands, and fails a damaged
// source as a source that cannot be loaded, leaving nothing behind.
#include "ExportBands.h"
#include "AppConfig.h"
#include "ColorServicesWrapper.h"
#include "DisplayData.h"
#include "ExportConversion.h"
#include "ExportTestSupport.h"
#include "Global.h"
#include "ImageFileHeader.h"
#include "ImageServicesWrapper.h"
#include "ProfileService.h"
#include "tCM_ColorImageIF.h"
#include "tiff/TiffFileRows.h"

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

// A 160 x 120 LZW TIFF in strips of ten rows whose bytes from size / from to size / to are garbage; libtiff writes the
// strips first and the directory after them, so the directory stays whole.
bool writeDamagedTiff(const QString& path, double from, double to) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif) {
        return false;
    }
    const QImage image = testImage(160, 120).convertToFormat(QImage::Format_RGB888);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 160u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 120u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10u);
    bool written = true;
    for (int y = 0; y < 120 && written; ++y) {
        written = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    QByteArray bytes = bytesOf(path);
    for (qsizetype i = qsizetype(bytes.size() / from); i < qsizetype(bytes.size() / to); ++i) {
        bytes[i] = char(0xFF);
    }
    QFile file(path);
    return written && !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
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
        const bool success = runExport(j).success;
        const QStringList files = filesIn(folder.path());
        return success && files.size() == 1 ? folder.filePath(files.first()) : QString();
    }

    // The whole-image road: the image loaded whole, converted whole, saved whole, stating the source's resolution as
    // every export does.
    QString wholeRoad(const QString& format, const ProfileData& target) {
        Global* g = Global::shared();
        const ImageResolution resolution = ImageFileHeader::resolution(source);
        bool isRaw = false;
        ProfileData input;
        QImage image = g->imageServicesWrapper->loadImage(source, isRaw, input).convertToFormat(QImage::Format_RGB32);
        const QString path = sources.filePath(QStringLiteral("whole.") + format.toLower());
        QFile::remove(path);
        if (target.colorSpace == ProfileColorSpace::Cmyk) {
            const std::unique_ptr<tCM_ColorImageIF> inks =
                ExportConversion::toCmyk(image, input, target, RenderingIntent::Perceptual);
            return inks && g->imageServicesWrapper->saveCmykImage(*inks, path, format, target, resolution) ? path
                                                                                                           : QString();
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
        return g->imageServicesWrapper->saveImage(image, path, format, target, resolution) ? path : QString();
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
    ASSERT_TRUE(writeDamagedTiff(damaged, 3, 2));
    ProfileData input;
    ASSERT_TRUE(Global::shared()->imageServicesWrapper->openRows(damaged, input)) << "the directory is whole";

    const ExportResult result = runExport(job(damaged, folder.path(), "PNG", catalogueProfile("sRGB")));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorMessage, AppConfig::shared()->strings.exportProcess.couldNotLoad +
                                       " Its TIFF data cannot be read; it may be damaged or cut short.");
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

namespace {

// What ExportBands::run gives for the test source in bands of `bandRows` rows (its rows read from the file, or taken
// from the image loaded whole): the outcome, and the file's bytes when it was written.
struct BandsRun {
    ExportBands::Outcome outcome;
    QByteArray bytes;
};

BandsRun runBands(
    const QString& source, const QString& path, const QString& format, const ProfileData& target, bool fromFile,
    int bandRows, const std::function<bool()>& cancelled = [] { return false; }) {
    Global* g = Global::shared();
    ProfileData input;
    std::unique_ptr<TiffFileRows> rows = g->imageServicesWrapper->openRows(source, input);
    if (!rows) {
        return {ExportBands::Outcome::ReadFailed, {}};
    }
    QImage whole;
    if (!fromFile && !ExportBands::readWhole(*rows, whole)) {
        return {ExportBands::Outcome::ReadFailed, {}};
    }
    const int width = rows->width();
    const std::unique_ptr<ExportConversion> conversion =
        ExportConversion::prepare(input, target, RenderingIntent::Perceptual, width, rows->height());
    if (!conversion) {
        return {ExportBands::Outcome::ConversionFailed, {}};
    }
    QFile::remove(path);
    const ExportBands::Outcome outcome = ExportBands::run(fromFile ? rows.get() : nullptr, whole, *conversion, path,
                                                          format, target, cancelled, width * bandRows);
    return {outcome, outcome == ExportBands::Outcome::Written ? bytesOf(path) : QByteArray()};
}

} // namespace

// The stages run at once over many bands, each band's buffers handed on and given back: the file is the one a single
// band writes (a PNG's pixels, its image data being deflated a band at a time), whatever the band's height (one row, a
// prime number of rows, a last band of one row), the source read from the file or taken whole, for every writer.
TEST_F(ExportBandsTest, ManyBandsWriteTheFileOneBandWrites) {
    const ProfileData adobe = catalogueProfile("Adobe RGB (1998)");
    const ProfileData press = fileProfile(kCmykProfile);
    const struct {
        const char* format;
        ProfileData target;
    } targets[] = {{"TIFF", adobe}, {"JPEG", adobe}, {"PNG", adobe}, {"TIFF", press}, {"JPEG", press}};
    for (const auto& t : targets) {
        const QString format = QString::fromLatin1(t.format);
        const QString path = folder.filePath(QStringLiteral("out.") + format.toLower());
        const BandsRun one = runBands(source, path, format, t.target, true, 120);
        ASSERT_EQ(one.outcome, ExportBands::Outcome::Written);
        for (int bandRows : {1, 7, 17}) {
            for (bool fromFile : {true, false}) {
                SCOPED_TRACE(std::string(t.format) + " to " + t.target.description.toStdString() + ", bands of " +
                             std::to_string(bandRows) + (fromFile ? " rows read" : " rows of the whole image"));
                const BandsRun many = runBands(source, path, format, t.target, fromFile, bandRows);
                EXPECT_EQ(many.outcome, ExportBands::Outcome::Written);
                if (format == QLatin1String("PNG")) {
                    // Its image data is deflated in pieces of the bands: the same pixels and profile.
                    const QImage a = QImage::fromData(many.bytes), b = QImage::fromData(one.bytes);
                    ASSERT_FALSE(a.isNull());
                    EXPECT_EQ(a.convertToFormat(QImage::Format_RGB32), b.convertToFormat(QImage::Format_RGB32));
                    EXPECT_EQ(a.colorSpace(), b.colorSpace());
                } else {
                    EXPECT_TRUE(many.bytes == one.bytes) << many.bytes.size() << " bytes against " << one.bytes.size();
                }
            }
        }
    }
}

// Every way an export in many bands stops: the flag raised after some bands, the source damaged half way (the reader
// fails while the writer is still at work), the file's folder gone before the file is whole. Each gives its outcome,
// the flag is looked at once a band and once before the file is finished, and nothing is left behind.
TEST_F(ExportBandsTest, ManyBandsStopWithTheirOutcomeAndLeaveNothing) {
    const QString damaged = sources.filePath(QStringLiteral("damaged.tif"));
    ASSERT_TRUE(writeDamagedTiff(damaged, 2, 1.5));

    const QString out = folder.filePath(QStringLiteral("out"));
    const ProfileData adobe = catalogueProfile("Adobe RGB (1998)");
    enum Stop { Flag, Damage, FolderGone };
    const struct {
        const char* name;
        Stop stop;
        const char* format;
        ExportBands::Outcome outcome;
    } cases[] = {
        {"flag, TIFF", Flag, "TIFF", ExportBands::Outcome::Cancelled},
        {"flag, JPEG", Flag, "JPEG", ExportBands::Outcome::Cancelled},
        {"damaged source, JPEG", Damage, "JPEG", ExportBands::Outcome::ReadFailed},
        {"damaged source, PNG", Damage, "PNG", ExportBands::Outcome::ReadFailed},
        {"folder gone, TIFF", FolderGone, "TIFF", ExportBands::Outcome::WriteFailed},
        {"folder gone, JPEG", FolderGone, "JPEG", ExportBands::Outcome::WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(out));
        int looks = 0;
        const auto cancelled = [&] {
            ++looks;
            if (c.stop == FolderGone && looks == 4) {
                QDir(out).removeRecursively();
            }
            return c.stop == Flag && looks > 3;
        };
        const QString format = QString::fromLatin1(c.format);
        const BandsRun run = runBands(c.stop == Damage ? damaged : source, out + QStringLiteral("/file.") + format,
                                      format, adobe, true, 5, cancelled);
        EXPECT_EQ(run.outcome, c.outcome);
        if (c.stop == Flag) {
            EXPECT_EQ(looks, 4) << "three bands written, the fourth not begun";
        }
        if (c.stop == FolderGone) {
            EXPECT_EQ(looks, 120 / 5 + 1) << "every band, then the finished file";
        }
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QDir(out).removeRecursively();
    }
}
