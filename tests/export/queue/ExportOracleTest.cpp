// Exported files against tools that share no code with the export: ExifTool reads the embedded profile and the
// layout, LittleCMS's tificc makes the same conversion of the same source file.
#include "ExportTestSupport.h"
#include "Global.h"
#include "PatchCharts.h"
#include "ProfileService.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <vector>

using namespace ExportTestSupport;

namespace {

// Interleaved 8-bit samples, as a file holds them.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<int> samples;
    int at(int x, int y, int c) const { return samples[(size_t(y) * width + x) * channels + c]; }
};

Raster readTiff(const QString& path) {
    Raster r;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        return r;
    }
    uint32_t w = 0, h = 0;
    uint16_t bits = 0, spp = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    std::vector<unsigned char> line(size_t(TIFFScanlineSize(tif)));
    r.width = int(w);
    r.height = int(h);
    r.channels = spp;
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) != 1) {
            TIFFClose(tif);
            return Raster();
        }
        for (uint32_t i = 0; i < w * spp; ++i) {
            // 16-bit files hold 8-bit values v as v x 257, whose high byte is v again.
            r.samples.push_back(bits == 16 ? reinterpret_cast<const uint16_t*>(line.data())[i] >> 8 : line[i]);
        }
    }
    TIFFClose(tif);
    return r;
}

Raster fromImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    Raster r{image.width(), image.height(), 3, {}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            r.samples.insert(r.samples.end(), {qRed(p), qGreen(p), qBlue(p)});
        }
    }
    return r;
}

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// A CMYK JPEG's ink values; with Adobe's marker the file holds them inverted, as every CMYK JPEG reader takes it.
Raster readCmykJpeg(const QString& path, bool* adobe) {
    Raster r;
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        return r;
    }
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = [](j_common_ptr i) { std::longjmp(reinterpret_cast<JpegError*>(i->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return Raster();
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    *adobe = info.saw_Adobe_marker;
    std::vector<unsigned char> line(size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {line.data()};
        jpeg_read_scanlines(&info, rows, 1);
        for (unsigned char v : line) {
            r.samples.push_back(*adobe ? 255 - v : v);
        }
    }
    r.width = int(info.output_width);
    r.height = int(info.output_height);
    r.channels = 4;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return r;
}

struct Difference {
    int max = 0;
    double mean = 0;
};

Difference compare(const Raster& a, const Raster& b) {
    Difference d;
    if (a.samples.size() != b.samples.size() || a.samples.empty()) {
        d.max = 1000;
        return d;
    }
    double sum = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const int diff = std::abs(a.samples[i] - b.samples[i]);
        d.max = std::max(d.max, diff);
        sum += diff;
    }
    d.mean = sum / double(a.samples.size());
    return d;
}

// The mean of each channel over each 8 x 8 block, where lossy JPEG keeps what it keeps best.
Raster blockMeans(const Raster& r) {
    Raster means{r.width / 8, r.height / 8, r.channels, {}};
    for (int by = 0; by < means.height; ++by) {
        for (int bx = 0; bx < means.width; ++bx) {
            for (int c = 0; c < r.channels; ++c) {
                int sum = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        sum += r.at(bx * 8 + x, by * 8 + y, c);
                    }
                }
                means.samples.push_back((sum + 32) / 64);
            }
        }
    }
    return means;
}

QJsonObject exifTool(const QString& path) {
    const QByteArray out =
        runTool("exiftool", {"-j", "-n", "-ProfileDescription", "-ColorSpaceData", "-PhotometricInterpretation",
                             "-SamplesPerPixel", "-BitsPerSample", path});
    return QJsonDocument::fromJson(out).array().at(0).toObject();
}

QByteArray embeddedProfile(const QString& path) {
    return runTool("exiftool", {"-b", "-ICC_Profile", path});
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("exiftool").isEmpty() ||
            QStandardPaths::findExecutable("tificc").isEmpty()) {
            GTEST_SKIP() << "ExifTool or tificc is missing";
        }
        ASSERT_TRUE(sources.isValid() && folder.isValid());
        sourceProfile = Global::shared()->profileService->resolveProfileToPath(catalogueProfile("sRGB"));
        ASSERT_FALSE(sourceProfile.isEmpty());
        // Above the engine's threshold for its precalculated transforms, as every photograph is; with a white and a
        // black patch.
        QImage image = testImage(256, 160);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                image.setPixel(x, y, qRgb(255, 255, 255));
                image.setPixel(x + 8, y, qRgb(0, 0, 0));
            }
        }
        source = sources.filePath("IMG_7.tif");
        ASSERT_TRUE(writeRgbTiff(image, source, fileBytes(sourceProfile)));
    }

    // The exported file of one job.
    QString exportOnce(const QString& format, const ProfileData& target, RenderingIntent intent) {
        return exportOf(source, format, target, intent);
    }
    QString exportOf(const QString& file, const QString& format, const ProfileData& target, RenderingIntent intent) {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        ExportJob j = job(file, folder.path(), format, target);
        j.intent = intent;
        const ExportResult result = runExport(j);
        EXPECT_TRUE(result.success) << result.errorMessage.toStdString();
        const QStringList files = filesIn(folder.path());
        return files.size() == 1 ? folder.filePath(files.first()) : QString();
    }

    // tificc's conversion of the source (under its profile file) to the profile file with the intent's number (the ICC
    // numbering).
    Raster reference(const QString& profilePath, int iccIntent) {
        return referenceOf(source, sourceProfile, profilePath, iccIntent);
    }
    Raster referenceOf(const QString& file, const QString& fileProfile, const QString& profilePath, int iccIntent) {
        const QString out = sources.filePath(QStringLiteral("reference-%1.tif").arg(iccIntent));
        QFile::remove(out);
        EXPECT_FALSE(runTool("tificc", {"-n", "-i" + fileProfile, "-o" + profilePath,
                                        QStringLiteral("-t%1").arg(iccIntent), file, out})
                         .isNull());
        return readTiff(out);
    }

    QTemporaryDir sources, folder;
    QString source;
    QString sourceProfile;
};

// JPEG at the writers' quality 75 loses the noise of the test image and, where Qt's writer halves the chroma, some
// of its hard colour edges, but not the colours of its 8 x 8 blocks: on average they stay within this many levels.
constexpr double kJpegBlockTolerance = 2.0;

struct IntentCase {
    RenderingIntent intent;
    int icc;
};
const IntentCase kIntents[] = {{RenderingIntent::Perceptual, 0},
                               {RenderingIntent::RelativeColorimetric, 1},
                               {RenderingIntent::Saturation, 2},
                               {RenderingIntent::AbsoluteColorimetric, 3}};

} // namespace

TEST_F(ExportOracleTest, AnRgbExportCarriesTheTargetProfileAndTificcsPixels) {
    const ProfileData target = catalogueProfile("Adobe RGB (1998)");
    const QString targetFile = Global::shared()->profileService->resolveProfileToPath(target);
    for (const IntentCase& intent : {kIntents[0], kIntents[1]}) {
        const Raster expected = reference(targetFile, intent.icc);
        ASSERT_EQ(expected.channels, 3);
        for (const char* format : {"TIFF", "PNG", "JPEG"}) {
            SCOPED_TRACE(std::string(format) + " intent " + std::to_string(intent.icc));
            const QString file = exportOnce(format, target, intent.intent);
            ASSERT_FALSE(file.isEmpty());
            EXPECT_EQ(embeddedProfile(file), fileBytes(targetFile));
            const QJsonObject tags = exifTool(file);
            EXPECT_EQ(tags.value("ColorSpaceData").toString(), "RGB ");
            EXPECT_EQ(tags.value("ProfileDescription").toString(), exifTool(targetFile).value("ProfileDescription"));
            const Raster got = QLatin1String(format) == "TIFF" ? readTiff(file) : fromImage(QImage(file));
            const Difference d = compare(got, expected);
            if (QLatin1String(format) == "JPEG") {
                const Difference blocks = compare(blockMeans(got), blockMeans(expected));
                EXPECT_LT(blocks.mean, kJpegBlockTolerance) << "largest " << blocks.max;
            } else {
                EXPECT_LE(d.max, 1) << "mean " << d.mean;
            }
        }
    }
}

TEST_F(ExportOracleTest, ACmykExportHoldsTheInkValuesTificcMakesUnderThePrinterProfile) {
    const ProfileData target = fileProfile(kCmykProfile);
    ASSERT_EQ(target.colorSpace, ProfileColorSpace::Cmyk);
    for (const IntentCase& intent : kIntents) {
        SCOPED_TRACE("intent " + std::to_string(intent.icc));
        const Raster expected = reference(kCmykProfile, intent.icc);
        ASSERT_EQ(expected.channels, 4);

        const QString tiff = exportOnce("TIFF", target, intent.intent);
        ASSERT_FALSE(tiff.isEmpty());
        EXPECT_EQ(embeddedProfile(tiff), fileBytes(kCmykProfile));
        const QJsonObject tags = exifTool(tiff);
        EXPECT_EQ(tags.value("ColorSpaceData").toString(), "CMYK");
        EXPECT_EQ(tags.value("PhotometricInterpretation").toInt(), 5); // separated
        EXPECT_EQ(tags.value("SamplesPerPixel").toInt(), 4);
        EXPECT_EQ(tags.value("BitsPerSample").toString(), "8 8 8 8");
        const Difference d = compare(readTiff(tiff), expected);
        EXPECT_LE(d.max, 1) << "mean " << d.mean;

        const QString jpeg = exportOnce("JPEG", target, intent.intent);
        ASSERT_FALSE(jpeg.isEmpty());
        EXPECT_EQ(embeddedProfile(jpeg), fileBytes(kCmykProfile));
        EXPECT_EQ(exifTool(jpeg).value("ColorSpaceData").toString(), "CMYK");
        bool adobe = false;
        const Raster inks = readCmykJpeg(jpeg, &adobe);
        EXPECT_TRUE(adobe);
        const Difference blocks = compare(blockMeans(inks), blockMeans(expected));
        EXPECT_LT(blocks.mean, kJpegBlockTolerance) << "largest " << blocks.max;
        // Qt's reader takes CMYK JPEG the common way: paper white comes out white, full ink dark.
        const QImage shown(jpeg);
        ASSERT_FALSE(shown.isNull());
        EXPECT_GT(qGray(shown.pixel(3, 3)), 235);
        EXPECT_LT(qGray(shown.pixel(11, 3)), 60);
    }
}

TEST_F(ExportOracleTest, AGrayPhotographExportsToCmykThroughItsOwnGrayProfile) {
    const QString gray = sources.filePath("gray.tif");
    ASSERT_TRUE(writeGrayTiff(testImage(256, 160), gray, fileBytes(kGrayProfile)));
    const Raster expected = referenceOf(gray, kGrayProfile, kCmykProfile, 1);
    ASSERT_EQ(expected.channels, 4);
    const QString tiff = exportOf(gray, "TIFF", fileProfile(kCmykProfile), RenderingIntent::RelativeColorimetric);
    ASSERT_FALSE(tiff.isEmpty());
    const Difference d = compare(readTiff(tiff), expected);
    EXPECT_LE(d.max, 1) << "mean " << d.mean;
}

// A CMYK photograph is exported from its own inks through its own press profile, with the job's intent: into RGB,
// into another press and into the press it was made for, where the absolute intent keeps its paper.
TEST_F(ExportOracleTest, ACmykPhotographExportsFromItsOwnProfileWithEveryIntent) {
    const QString fogra39 = QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc");
    const QString press = sources.filePath("press.tif");
    // 24 pixels a patch: a picture above the size from which the engine precalculates its conversions.
    ASSERT_TRUE(PatchCharts::writeCmykTiff(press, 24, fileBytes(fogra39)));
    const ProfileData srgb = catalogueProfile("sRGB");
    const struct {
        const char* name;
        ProfileData target;
        QString file;
        int channels;
    } targets[] = {{"sRGB", srgb, Global::shared()->profileService->resolveProfileToPath(srgb), 3},
                   {"another press", fileProfile(kCmykProfile), kCmykProfile, 4},
                   {"its own press", fileProfile(fogra39), fogra39, 4}};
    for (const auto& t : targets) {
        for (const IntentCase& intent : kIntents) {
            SCOPED_TRACE(std::string(t.name) + ", intent " + std::to_string(intent.icc));
            const Raster expected = referenceOf(press, fogra39, t.file, intent.icc);
            ASSERT_EQ(expected.channels, t.channels);
            const QString tiff = exportOf(press, "TIFF", t.target, intent.intent);
            ASSERT_FALSE(tiff.isEmpty());
            EXPECT_EQ(embeddedProfile(tiff), fileBytes(t.file));
            const Difference d = compare(readTiff(tiff), expected);
            EXPECT_LE(d.max, 1) << "mean " << d.mean;
        }
    }
}
