// One transparent picture down every road it takes: the strip's thumbnail (made, then read back from the cache as
// after a restart), the original and proofed halves, the sampler, and every exported file. Each road must show the
// picture laid over white, as ImageMagick's `-background white -alpha remove` lays it.
#include "AssetData.h"
#include "ExportTestSupport.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageProcessTask.h"
#include "ImageTask.h"
#include "ProfileService.h"
#include "SamplingTask.h"
#include "SettingsService.h"
#include "ThumbnailTask.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

#include <libheif/heif.h>

using namespace ExportTestSupport;

namespace {

// The fixture: the top-left quarter hides (200, 40, 40) at alpha 0, the top-right shows it at alpha 128, the bottom
// half is opaque (40, 120, 200). Over white: 200 x 128/255 + 127 = 227.4, 40 x 128/255 + 127 = 147.1.
constexpr QRgb kHidden = 0x00C82828;
constexpr QRgb kHalf = 0x80C82828;
constexpr QRgb kOpaque = 0xFF2878C8;
const QRgb kExpected[3] = {qRgb(255, 255, 255), qRgb(227, 147, 147), qRgb(40, 120, 200)};

QImage transparentPicture() {
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, y >= 24 ? kOpaque : x < 32 ? kHidden : kHalf);
    return image;
}

// The middle of each region, as a share of the picture's size.
const QPointF kCentres[3] = {{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}};

QPoint at(const QImage& image, int region) {
    return QPoint(int(kCentres[region].x() * image.width()), int(kCentres[region].y() * image.height()));
}

// The picture as a HEIC file with an alpha plane, tagged sRGB (untagged HEIC files are taken as Display P3), coded as
// nearly losslessly as libheif's HEVC encoder codes.
bool writeHeic(const QString& path) {
    const QImage picture = transparentPicture().convertToFormat(QImage::Format_RGBA8888);
    const QByteArray srgb =
        Global::shared()->profileService->getIccDataForProfile(catalogueProfile(QStringLiteral("sRGB")));
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    heif_encoder* encoder = nullptr;
    heif_image_handle* handle = nullptr;
    bool ok =
        heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8).code ==
            heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < picture.height(); ++y)
            memcpy(plane + y * stride, picture.constScanLine(y), size_t(picture.width()) * 4);
        ok = heif_image_set_raw_color_profile(image, "prof", srgb.constData(), size_t(srgb.size())).code ==
                 heif_error_Ok &&
             heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
             heif_encoder_set_lossless(encoder, 1).code == heif_error_Ok &&
             heif_context_encode_image(context, image, encoder, nullptr, &handle).code == heif_error_Ok &&
             heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
    }
    heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
    return ok;
}

struct Fixture {
    const char* name;
    std::function<bool(const QString&)> write;
    // Levels a lossy file may move a colour by.
    int coding = 0;
};

void PrintTo(const Fixture& fixture, std::ostream* os) {
    *os << fixture.name;
}

const Fixture kFixtures[] = {
    {"rgba8.png", [](const QString& p) { return transparentPicture().save(p); }},
    {"rgba16.png",
     [](const QString& p) { return transparentPicture().convertToFormat(QImage::Format_RGBA64).save(p); }},
    {"palette.png",
     [](const QString& p) {
         // A palette whose transparency is in its colours: three entries, one fully and one half transparent.
         QImage image(64, 48, QImage::Format_Indexed8);
         image.setColorTable({kHidden, kHalf, kOpaque});
         for (int y = 0; y < image.height(); ++y)
             for (int x = 0; x < image.width(); ++x)
                 image.setPixel(x, y, y >= 24 ? 2 : x < 32 ? 0 : 1);
         return image.save(p);
     }},
    {"rgba8.tif", [](const QString& p) { return transparentPicture().save(p); }},
    {"rgba16.tif",
     [](const QString& p) { return transparentPicture().convertToFormat(QImage::Format_RGBA64).save(p); }},
    {"alpha.heic", writeHeic, 2},
};

class TransparencyRoads : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath(QString::fromLatin1(GetParam().name));
        ASSERT_TRUE(GetParam().write(source));
        coding = GetParam().coding;
        const QImage asWritten(source);
        ASSERT_TRUE(asWritten.isNull() || asWritten.hasAlphaChannel()) << "the fixture keeps its transparency";
        Global::shared()->settingsService->setPreviewImageResolution(PreviewResolution::Half);
    }

    // Every region of the image within `tolerance` levels of the picture over white.
    static void expectOverWhite(const QImage& image, int tolerance, const char* road) {
        ASSERT_FALSE(image.isNull()) << road;
        for (int region = 0; region < 3; ++region) {
            const QRgb seen = image.pixel(at(image, region));
            EXPECT_LE(ImageFixtures::channelDistance(seen, kExpected[region]), tolerance)
                << road << ", region " << region << ": " << std::hex << seen << " for " << kExpected[region];
        }
    }

    QImage thumbnail(const AssetData& asset) {
        ThumbnailTask task(asset);
        task.setAutoDelete(false);
        QImage made;
        QObject::connect(&task, &ThumbnailTask::resultReady, [&](const QString&, const QImage& t) { made = t; });
        task.run();
        return made;
    }

    QTemporaryDir dir;
    QString source;
    int coding = 0;
};

TEST_P(TransparencyRoads, EveryRoadShowsThePictureOverWhite) {
    const ProfileData srgb = catalogueProfile(QStringLiteral("sRGB"));

    // The strip: the thumbnail made now and the one read back from its cache in a later session (a JPEG: within the
    // levels its compression moves a flat colour).
    AssetData asset;
    asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    asset.path = source;
    expectOverWhite(thumbnail(asset), 1 + coding, "the thumbnail");
    expectOverWhite(thumbnail(asset), 2 + coding, "the cached thumbnail");

    // Both halves, on an sRGB display, proofed to sRGB.
    ImageTask load(source);
    load.setAutoDelete(false);
    ImageData loaded;
    QObject::connect(&load, &ImageTask::resultReady, [&](const ImageData& d) { loaded = d; });
    load.run();
    ASSERT_FALSE(loaded.image.isNull());
    EXPECT_EQ(loaded.image.size(), QSize(32, 24)) << "scaled by the preview resolution";
    ImageProcessRequest request;
    request.sourcePath = source;
    request.image = loaded.image;
    request.inputProfile = loaded.profile;
    request.targetProfile = srgb;
    ImageProcessTask halves(request, ImageProcessTask::Both);
    halves.setAutoDelete(false);
    ImageProcessResult original, preview;
    QObject::connect(&halves, &ImageProcessTask::originalReady, [&](const ImageProcessResult& r) { original = r; });
    QObject::connect(&halves, &ImageProcessTask::previewReady, [&](const ImageProcessResult& r) { preview = r; });
    halves.run();
    expectOverWhite(original.originalImage, 1 + coding, "the original half");
    expectOverWhite(preview.previewImage, 1 + coding, "the proofed half");

    // The sampler, at the middle of each region: the block it averages, and that colour's L*a*b*, which must be the
    // L*a*b* of the colour over white.
    for (int region = 0; region < 3; ++region) {
        const QPoint p = at(loaded.image, region);
        QRgb mean = 0;
        ASSERT_TRUE(SamplingTask::blockMean(loaded.image, p.x(), p.y(), mean));
        EXPECT_LE(ImageFixtures::channelDistance(mean, kExpected[region]), 1 + coding)
            << "the sampler's block, region " << region;
        const auto sample = [&](const QImage& image, const QPoint& point) {
            SamplingRequest s;
            s.image = image;
            s.sourceProfile = loaded.profile;
            s.targetProfile = srgb;
            s.x = point.x();
            s.y = point.y();
            SamplingTask task(s);
            task.setAutoDelete(false);
            SamplingResult result;
            QObject::connect(&task, &SamplingTask::resultReady, [&](const SamplingResult& r) { result = r; });
            task.run();
            return result.sourceLab;
        };
        QImage solid(9, 9, QImage::Format_RGB32);
        solid.fill(kExpected[region]);
        const auto seen = sample(loaded.image, p);
        const auto expected = sample(solid, QPoint(4, 4));
        EXPECT_LT(std::hypot(seen.L - expected.L, seen.a - expected.a, seen.b - expected.b), 0.5 + coding)
            << "the sampler's L*a*b*, region " << region;
    }

    // Every export format, to sRGB, at full size.
    for (const char* format : {"TIFF", "PNG", "JPEG"}) {
        QTemporaryDir out;
        ASSERT_TRUE(runExport(job(source, out.path(), QString::fromLatin1(format), srgb)).success) << format;
        const QStringList files = filesIn(out.path());
        ASSERT_EQ(files.size(), 1) << format;
        const QImage written(QDir(out.path()).filePath(files.first()));
        EXPECT_FALSE(written.hasAlphaChannel()) << format;
        EXPECT_EQ(written.size(), QSize(64, 48)) << format;
        expectOverWhite(written, (QByteArray(format) == "JPEG" ? 2 : 1) + coding, format);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TransparencyRoads, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

} // namespace
