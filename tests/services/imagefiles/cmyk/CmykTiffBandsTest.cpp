// A CMYK TIFF is read a band of strips or tiles at a time, each band converted into the one 32-bit picture it
// becomes as soon as it is read: the picture is the one its whole samples give through the same conversion, and a
// large file is held once, as its picture, on every road that reads it.
#include "ColorRoadBands.h"
#include "ColorRoadPlan.h"
#include "Global.h"
#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "ImageServicesWrapper.h"
#include "LogCapture.h"
#include "ReadingBudget.h"
#include "Sanitizer.h"
#include "TiffFixtures.h"
#include "cmyk/CmykImageReader.h"
#include "cmyk/CmykTiffReader.h"
#include "reading/ImageOrientation.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;

std::unique_ptr<CS> profileAt(const QString& path) {
    return std::unique_ptr<CS>(CS::createProfile(ImageFixtures::fileBytes(path)));
}

// The picture as it was made before the samples came in bands: all of them read, converted at once through the
// services' colour road, then turned as Qt turns a picture.
QImage wholeConversion(const QString& path, const CS& cmyk, const CS& rgb) {
    const CmykSamples samples = CmykTiffReader::read(path);
    if (!samples.isValid())
        return {};
    QImage image(samples.width, samples.height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const int b = samples.bytesPerSample();
    const std::unique_ptr<tCM_ColorImageIF> source(tCM_ColorImageIF::createColorImage(
        const_cast<unsigned char*>(samples.bytes.data()), samples.width, samples.height, CS::cs_CMYK, samples.bits, 4,
        samples.rowBytes(), 4LL * b, b));
    const std::unique_ptr<tCM_ColorImageIF> target(tCM_ColorImageIF::createColorImage(image, CS::cs_RGB));
    if (!source || !target || !ColorRoadBands::run(ColorRoadPlan::reading(cmyk, rgb), *source, *target))
        return {};
    return ImageOrientation::applied(image, ImageOrientation::of(path));
}

TiffFixtures::Layout cmyk(TiffFixtures::Layout layout) {
    layout.photometric = PHOTOMETRIC_SEPARATED;
    layout.colours = 4;
    return layout;
}

// 16-bit CMYK of smooth ink gradients, deflated with the predictor: a large picture in a small file.
bool writeSmooth16(const QString& path, int width, int height) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<uint16_t> row(size_t(width) * 4);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 4] = uint16_t(x * 65535 / width);
            row[size_t(x) * 4 + 1] = uint16_t(y * 65535 / height);
            row[size_t(x) * 4 + 2] = uint16_t((width - x) * 30000 / width);
            row[size_t(x) * 4 + 3] = uint16_t(y * 20000 / height);
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// The roads through the registry's services: the preview and the export load the picture, the catalogue its
// thumbnail's source.
class CmykTiffBands : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
        ASSERT_TRUE(dir.isValid());
        swop = profileAt(ImageFixtures::cmykProfilePath());
        srgb.reset(CS::createSRGBProfile());
        ASSERT_TRUE(swop && srgb);
    }
    QTemporaryDir dir;
    std::unique_ptr<CS> swop;
    std::unique_ptr<CS> srgb;
    const ImageServicesWrapper images;
};

// Pictures of several bands (a band holds about a megapixel), of every layout and orientation: the bands change no
// pixel of what the whole samples give through the same conversion, turned as Qt turns a picture.
TEST_F(CmykTiffBands, EveryLayoutGivesThePictureOfItsWholeSamples) {
    struct Case {
        const char* what;
        TiffFixtures::Layout layout;
    };
    std::vector<Case> cases = {
        {"8-bit strips", cmyk({})},
        {"16-bit LZW strips", cmyk({.bits = 16, .compression = COMPRESSION_LZW})},
        {"8-bit planar deflate", cmyk({.planar = true, .compression = COMPRESSION_ADOBE_DEFLATE})},
        // One strip a plane: each plane is read in order, not decoded again from its start for every band.
        {"16-bit planar, one strip a plane", cmyk({.bits = 16, .planar = true, .rowsPerStrip = 1100})},
        {"8-bit deflate tiles", cmyk({.tile = 256, .compression = COMPRESSION_ADOBE_DEFLATE})},
        {"16-bit planar tiles", cmyk({.bits = 16, .planar = true, .tile = 128})},
        {"with an extra sample", cmyk({.alpha = EXTRASAMPLE_UNASSALPHA})},
        {"planar with an extra sample", cmyk({.alpha = EXTRASAMPLE_UNASSALPHA, .planar = true})},
    };
    for (uint16_t orientation = ORIENTATION_TOPRIGHT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
        cases.push_back({"turned strips", cmyk({.orientation = orientation})});
        cases.push_back({"turned tiles", cmyk({.tile = 256, .orientation = orientation})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(c.layout.orientation));
        const QString path = dir.filePath("layout.tif");
        ASSERT_TRUE(TiffFixtures::write(path, 1500, 1100, c.layout));
        const QImage expected = wholeConversion(path, *swop, *srgb);
        ASSERT_FALSE(expected.isNull());
        const QImage banded = CmykImageReader::read(path, ImageFileHeader::colour(path), *srgb);
        ASSERT_EQ(banded.format(), QImage::Format_RGB32);
        EXPECT_EQ(banded, expected);
    }
}

// 19 MP read for the preview and the export (into the CMYK working space): one 32-bit copy of 77 MB, and little
// beside it, the picture its whole samples give. Before, the samples were read whole first (77 MB at 8 bits, 154 MB
// at 16), and a turned picture was turned into a second copy. Allowed: the one copy and half as much again, for what
// the allocator and the sanitizers add. For a thumbnail (into sRGB) the bands are averaged into the thumbnail's box as
// they are converted: the whole picture scaled into the box within a level, made without the picture, which the
// catalogue's share for the file says too.
TEST_F(CmykTiffBands, ALargePictureIsHeldOnceOnEveryRoad) {
    constexpr int kWidth = 4800, kHeight = 4000;
    constexpr qint64 kOneCopy = qint64(kWidth) * kHeight * 4;
    struct Case {
        const char* what;
        std::function<bool(const QString&)> write;
        // As shown: a quarter turn swaps the sides.
        bool turned = false;
    };
    const auto fixture = [](TiffFixtures::Layout layout) {
        return [layout](const QString& path) { return TiffFixtures::write(path, kWidth, kHeight, cmyk(layout)); };
    };
    const Case cases[] = {
        {"8-bit deflate strips", fixture({.compression = COMPRESSION_ADOBE_DEFLATE})},
        {"16-bit deflate strips", [](const QString& path) { return writeSmooth16(path, kWidth, kHeight); }},
        {"8-bit planar deflate, one strip a plane",
         fixture({.planar = true, .rowsPerStrip = kHeight, .compression = COMPRESSION_ADOBE_DEFLATE})},
        {"8-bit deflate tiles", fixture({.tile = 256, .compression = COMPRESSION_ADOBE_DEFLATE})},
        {"8-bit deflate strips, turned",
         fixture({.compression = COMPRESSION_ADOBE_DEFLATE, .orientation = ORIENTATION_RIGHTTOP}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("large.tif");
        ASSERT_TRUE(c.write(path));
        ASSERT_LT(QFileInfo(path).size(), qint64(8) << 20);
        {
            const ReadingBudget budget(qint64(3) << 29);
            bool isRaw = true;
            ProfileData profile;
            const QImage image = images.loadImage(path, isRaw, profile);
            ASSERT_EQ(image.size(), c.turned ? QSize(kHeight, kWidth) : QSize(kWidth, kHeight));
            EXPECT_LT(budget.residentGrowth(), kOneCopy * 3 / 2);
        }
        QImage source;
        {
            const ReadingBudget budget(qint64(3) << 29);
            source = images.loadThumbnail(path);
            EXPECT_EQ(source.size(), c.turned ? QSize(200, 240) : QSize(288, 240));
            EXPECT_LT(budget.residentGrowth(), kOneCopy / 4);
        }
        const QImage whole = wholeConversion(path, *swop, *srgb);
        EXPECT_LE(TiffFixtures::distance(source,
                                         whole.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                  1);
        source = QImage();
        EXPECT_LT(images.thumbnailMemory(path), kOneCopy / 4);
    }
}

// A 16384 x 16384 CMYK TIFF of a few kilobytes, its first strip of 64 rows deflated, the others where their data
// cannot be decoded, or past the end. Each fails on every road with its reason, having held little: where its first
// band cannot be read, the picture's room is never made, so that even where no gigabyte can be had the reason is the
// file's.
TEST_F(CmykTiffBands, StripsThatCannotBeReadFailWithTheirReasonAndCostLittle) {
    constexpr uint32_t kSide = 16384;
    constexpr uint32_t kRows = 64;
    constexpr uint32_t kStrips = kSide / kRows;
    const QByteArray good = qCompress(QByteArray(qsizetype(kSide) * kRows * 4, '\x20')).mid(4);
    // Bytes enough that deflate could stand for a strip's rows (a byte for at most 1032), so that the layout alone
    // does not refuse them and the reader meets them.
    const QByteArray bad(8192, '\0');
    // Once its first band is in, each of the three reads below makes room for the whole picture (1 GiB, never written
    // but for that band); the address sanitizer marks the shadow of a block it frees, an eighth of the block.
    constexpr qint64 kShadowOfThreeReads = Sanitizer::kAddress ? 3 * (qint64(kSide) * kSide * 4 / 8) : 0;
    struct Case {
        const char* what;
        bool firstIsGood;
        bool laterPastTheEnd;
        qint64 mapped;
        const char* reason;
    };
    const Case cases[] = {
        {"later strips damaged", true, false, qint64(3) << 29, "its image data cannot be read to the end"},
        {"first strip damaged", false, false, qint64(256) << 20, "its image data cannot be read to the end"},
        {"later strips past the end", true, true, qint64(256) << 20, "the file ends before its image data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray first = c.firstIsGood ? good : bad;
        const uint32_t later = TiffFixtures::kDataOffset + uint32_t(first.size());
        std::vector<uint32_t> offsets(kStrips, c.laterPastTheEnd ? (1u << 24) : later);
        std::vector<uint32_t> counts(kStrips, uint32_t(bad.size()));
        offsets[0] = TiffFixtures::kDataOffset;
        counts[0] = uint32_t(first.size());
        const QString path = dir.filePath("crafted.tif");
        ASSERT_TRUE(ImageFixtures::writeBytes(path, TiffFixtures::handMade({{256, 4, {kSide}},
                                                                            {257, 4, {kSide}},
                                                                            {258, 3, {8, 8, 8, 8}},
                                                                            {259, 3, {COMPRESSION_ADOBE_DEFLATE}},
                                                                            {262, 3, {PHOTOMETRIC_SEPARATED}},
                                                                            {273, 4, offsets},
                                                                            {277, 3, {4}},
                                                                            {278, 4, {kRows}},
                                                                            {279, 4, counts},
                                                                            {284, 3, {PLANARCONFIG_CONTIG}}},
                                                                           first + bad)));
        LogCapture log;
        const ReadingBudget budget(c.mapped);
        QString loading, thumbnail;
        bool isRaw = true;
        ProfileData profile;
        EXPECT_TRUE(images.loadImage(path, isRaw, profile, &loading).isNull());
        EXPECT_TRUE(images.loadThumbnail(path, nullptr, &thumbnail).isNull());
        for (const QString& said : {loading, thumbnail})
            EXPECT_TRUE(said.startsWith(ImageReadFailure::sentence(c.reason).chopped(1))) << qPrintable(said);
        EXPECT_FALSE(CmykTiffReader::read(path).isValid());
        EXPECT_LT(budget.residentGrowth(), (qint64(32) << 20) + (c.firstIsGood ? kShadowOfThreeReads : 0));
        EXPECT_TRUE(log.all().contains("Cannot show " + path + " - " + c.reason)) << qPrintable(log.all());
    }
}

// A complete 16-bit CMYK TIFF at the pixel limit (16384 x 16384, 2^28 pixels) of ink gradients across it, each row
// deflated with the predictor into a strip of its own: 4 MB that hold 2 GB of samples. Its thumbnail is read without a
// conversion of every pixel (the inks averaged into the fit, the fit converted), holding a few megabytes, where before
// each of its 268 million pixels was converted first (16 s on the thumbnail road; now about 2 s, measure_image_limits,
// tiff16-cmyk-268mp). Its colours are those of the converted picture scaled into the box.
TEST_F(CmykTiffBands, A16BitPictureAtThePixelLimitMakesItsThumbnailWithoutConvertingEveryPixel) {
    constexpr uint32_t kSide = 16384;
    const auto inks = [](uint32_t x) {
        return std::array<uint16_t, 4>{uint16_t(uint64_t(x) * 65535 / kSide), 20000,
                                       uint16_t(uint64_t(kSide - 1 - x) * 32767 / kSide), 8000};
    };
    // One row, differenced sample by sample as the predictor stores it, and deflated; every strip holds a copy.
    std::vector<uint16_t> row(size_t(kSide) * 4);
    for (uint32_t x = kSide; x-- > 0;) {
        const std::array<uint16_t, 4> here = inks(x);
        for (int c = 0; c < 4; ++c)
            row[size_t(x) * 4 + size_t(c)] =
                x == 0 ? here[size_t(c)] : uint16_t(here[size_t(c)] - inks(x - 1)[size_t(c)]);
    }
    const QByteArray strip =
        qCompress(QByteArray(reinterpret_cast<const char*>(row.data()), qsizetype(row.size() * 2)), 9).mid(4);
    QByteArray data;
    data.reserve(strip.size() * qsizetype(kSide));
    std::vector<uint32_t> offsets(kSide), counts(kSide, uint32_t(strip.size()));
    for (uint32_t i = 0; i < kSide; ++i) {
        offsets[i] = TiffFixtures::kDataOffset + uint32_t(data.size());
        data += strip;
    }
    const QString path = dir.filePath("at-the-limit.tif");
    ASSERT_TRUE(ImageFixtures::writeBytes(path, TiffFixtures::handMade({{256, 4, {kSide}},
                                                                        {257, 4, {kSide}},
                                                                        {258, 3, {16, 16, 16, 16}},
                                                                        {259, 3, {COMPRESSION_ADOBE_DEFLATE}},
                                                                        {262, 3, {PHOTOMETRIC_SEPARATED}},
                                                                        {273, 4, offsets},
                                                                        {277, 3, {4}},
                                                                        {278, 4, {1}},
                                                                        {279, 4, counts},
                                                                        {284, 3, {PLANARCONFIG_CONTIG}},
                                                                        {317, 3, {PREDICTOR_HORIZONTAL}}},
                                                                       data)));
    ASSERT_LT(QFileInfo(path).size(), qint64(8) << 20);

    // The address sanitizer holds every freed block in quarantine: the blocks of each of the thousand bands' runs on
    // every core count, not only those held at once.
    constexpr qint64 kThumbnailHolds = (qint64(48) << 20) + (Sanitizer::kAddress ? qint64(48) << 20 : 0);
    QImage thumbnail;
    {
        const ReadingBudget budget(qint64(1) << 30);
        QString failure;
        thumbnail = images.loadThumbnail(path, nullptr, &failure);
        ASSERT_FALSE(thumbnail.isNull()) << failure.toStdString();
        EXPECT_LT(budget.residentGrowth(), kThumbnailHolds);
    }
    ASSERT_EQ(thumbnail.size(), QSize(240, 240));

    // What converting every pixel gives, each column of inks converted once (the rows are alike), averaged by the
    // share of it in each thumbnail column: by the services' own conversion, as the picture's preview shows it, and
    // by LittleCMS in floating point, relative colorimetric from the standard press profile (the file has none).
    std::vector<uint16_t> columns(size_t(kSide) * 4);
    for (uint32_t x = 0; x < kSide; ++x)
        std::copy_n(inks(x).begin(), 4, columns.begin() + qsizetype(x) * 4);
    QImage converted(int(kSide), 1, QImage::Format_RGB32);
    converted.fill(Qt::black);
    const std::unique_ptr<tCM_ColorImageIF> in(
        tCM_ColorImageIF::createColorImage(reinterpret_cast<unsigned char*>(columns.data()), int(kSide), 1, CS::cs_CMYK,
                                           16, 4, qsizetype(kSide) * 8, 8, 2));
    const std::unique_ptr<tCM_ColorImageIF> out(tCM_ColorImageIF::createColorImage(converted, CS::cs_RGB));
    ASSERT_TRUE(in && out && ColorRoadBands::run(ColorRoadPlan::reading(*swop, *srgb), *in, *out));
    cmsHPROFILE press = cmsOpenProfileFromFile(QFile::encodeName(ImageFixtures::cmykProfilePath()).constData(), "r");
    cmsHPROFILE srgbFile = cmsOpenProfileFromFile(QFile::encodeName(ImageFixtures::srgbProfilePath()).constData(), "r");
    ASSERT_TRUE(press && srgbFile);
    cmsHTRANSFORM toSrgb = cmsCreateTransform(press, TYPE_CMYK_16, srgbFile, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(toSrgb);
    std::vector<double> floats(size_t(kSide) * 3);
    cmsDoTransform(toSrgb, columns.data(), floats.data(), kSide);
    cmsDeleteTransform(toSrgb);
    cmsCloseProfile(press);
    cmsCloseProfile(srgbFile);
    const auto sample = [&](bool littleCms, uint32_t x, int c) {
        if (littleCms)
            return 255 * std::clamp(floats[size_t(x) * 3 + size_t(c)], 0.0, 1.0);
        const QRgb p = converted.pixel(int(x), 0);
        return double(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p));
    };
    int worst[2] = {};
    const double across = double(kSide) / thumbnail.width();
    for (const bool littleCms : {false, true}) {
        for (int i = 0; i < thumbnail.width(); ++i) {
            double sum[3] = {}, weight = 0;
            for (int x = int(i * across); x < int(std::ceil((i + 1) * across)); ++x) {
                const double w = std::min((i + 1) * across, x + 1.0) - std::max(i * across, double(x));
                for (int c = 0; c < 3; ++c)
                    sum[c] += w * sample(littleCms, uint32_t(x), c);
                weight += w;
            }
            const QRgb expected = qRgb(int(std::lround(sum[0] / weight)), int(std::lround(sum[1] / weight)),
                                       int(std::lround(sum[2] / weight)));
            for (const int y : {0, 120, 239})
                worst[littleCms] =
                    std::max(worst[littleCms], ImageFixtures::channelDistance(thumbnail.pixel(i, y), expected));
        }
    }
    // Within a level of the services' own conversion of every pixel; LittleCMS's floating point lies up to 6 levels
    // from that conversion's precalculated 16-bit transform where red clips to 0, with every pixel converted or not.
    EXPECT_LE(worst[0], 1);
    EXPECT_LE(worst[1], 6);
}

} // namespace
