#include "AssetDatabaseService.h"
#include "Global.h"
#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "ImageLoader.h"
#include "ImageLoading.h"
#include "ImageProcessor.h"
#include "PhotoFixtures.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "ThumbnailTask.h"

#include "WaitUntil.h"
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Gray and CMYK photographs as a user opens them: files written by ImageMagick (and one by libjpeg itself), loaded
// through the loading queue, both halves made by the processing queue, and the thumbnail by its task. The original
// half must show what LittleCMS's tificc makes of the same samples through the file's own profile (or the
// standard CMYK profile for a file without one) to the display.
namespace {

namespace PF = PhotoFixtures;

ProfileData printer(const QString& path) {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.origin = ProfileOrigin::SampleFolder;
    p.type = ProfileType::Printer;
    p.colorSpace = ProfileColorSpace::Cmyk;
    p.path = path;
    return p;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    return ImageFixtures::writeBytes(path, bytes);
}

enum class Kind { Gray, Cmyk };

struct Photo {
    const char* name;
    Kind kind;
    // Writes the photograph and a TIFF of the same samples and profile for tificc; `input` receives the profile
    // tificc must assume for an untagged file.
    std::function<bool(const QDir& dir, const QString& photo, QString& referenceTiff, QString& input)> make;
    // The profile the loaded record must carry: the embedded one for 8-bit gray files, the gray working space for
    // 16-bit ones; CMYK files carry their own (tested apart).
    QString recordProfile;
};

// ImageMagick from raw chart samples: `convert -size WxH -depth D <raw> [options] out`.
bool magick(const QDir& dir, const QString& raw, int depth, const PF::Chart& chart, const QStringList& options,
            const QString& out) {
    QStringList args{"-size",   QStringLiteral("%1x%2").arg(chart.width()).arg(chart.height()),
                     "-depth",  QString::number(depth),
                     "-endian", "MSB",
                     raw};
    args += options;
    args << out;
    return PF::run("convert", args.replaceInStrings("@", dir.path() + "/"));
}

bool grayRaw(const QDir& dir) {
    return writeFile(dir.filePath("chart8.raw"), PF::graySamples8()) &&
           writeFile(dir.filePath("chart16.raw"), PF::graySamples16BigEndian());
}

bool cmykRaw(const QDir& dir) {
    return writeFile(dir.filePath("chart.cmyk"), PF::cmykSamples());
}

// A gray file of depth `depth` with a profile, and its reference: the file itself when a TIFF, else ImageMagick's
// TIFF of its decoded samples (with the profile).
Photo grayPhoto(const char* name, int depth, const QString& profile) {
    return {name, Kind::Gray,
            [depth, profile](const QDir& dir, const QString& photo, QString& reference, QString&) {
                const QString raw = depth == 8 ? "gray:@chart8.raw" : "gray:@chart16.raw";
                if (!grayRaw(dir) ||
                    !magick(dir, raw, depth, PF::grayChart(), {"-profile", profile, "-quality", "100"}, photo))
                    return false;
                reference = photo.endsWith(".tif") ? photo : photo + ".samples.tif";
                return reference == photo || PF::run("convert", {photo, reference});
            },
            depth == 8 ? profile : ImageLoading::grayWorkingSpacePath()};
}

// A CMYK TIFF written by ImageMagick (with `options`), with or without the FOGRA39 profile.
Photo cmykTiff(const char* name, int depth, bool tagged, const QStringList& options) {
    return {name,
            Kind::Cmyk,
            [=](const QDir& dir, const QString& photo, QString& reference, QString& input) {
                QStringList all = options;
                if (tagged)
                    all << "-profile" << PF::fogra39Path();
                else
                    input = PF::swopPath();
                reference = photo;
                return cmykRaw(dir) && magick(dir, "cmyk:@chart.cmyk", 8, PF::cmykChart(),
                                              all << "-depth" << QString::number(depth), photo);
            },
            {}};
}

// A CMYK JPEG in the Adobe form (ImageMagick: YCCK, inverted samples, Adobe marker), referenced through
// ImageMagick's own decoding.
Photo adobeJpeg(const char* name, bool tagged) {
    return {name,
            Kind::Cmyk,
            [=](const QDir& dir, const QString& photo, QString& reference, QString& input) {
                QStringList options{"-quality", "100", "-sampling-factor", "1x1"};
                if (tagged)
                    options << "-profile" << PF::fogra39Path();
                else
                    input = PF::swopPath();
                reference = photo + ".samples.tif";
                return cmykRaw(dir) && magick(dir, "cmyk:@chart.cmyk", 8, PF::cmykChart(), options, photo) &&
                       PF::run("convert", {photo, reference});
            },
            {}};
}

// A plain CMYK JPEG (no Adobe marker, samples as they are), written by libjpeg; referenced through a TIFF of the
// chart's samples (the patches are flat and aligned to the 8 x 8 blocks, so quality 100 keeps them).
Photo plainJpeg(const char* name, bool tagged) {
    return {name,
            Kind::Cmyk,
            [=](const QDir& dir, const QString& photo, QString& reference, QString& input) {
                QStringList options;
                if (tagged)
                    options << "-profile" << PF::fogra39Path();
                else
                    input = PF::swopPath();
                reference = photo + ".samples.tif";
                return cmykRaw(dir) &&
                       PF::writePlainCmykJpeg(photo,
                                              tagged ? ImageFixtures::fileBytes(PF::fogra39Path()) : QByteArray()) &&
                       magick(dir, "cmyk:@chart.cmyk", 8, PF::cmykChart(), options, reference);
            },
            {}};
}

// The queues and the thumbnail task, with the preview at full size so that every patch keeps its size.
class PhotoQueues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService || !Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
    }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previous = settings().previewImageResolution();
        settings().setPreviewImageResolution(PreviewResolution::Full);
    }
    void TearDown() override { settings().setPreviewImageResolution(previous); }
    static SettingsService& settings() { return *Global::shared()->settingsService; }
    static const ProfileService& catalogue() { return *Global::shared()->profileService; }
    static QString displayProfilePath() {
        return catalogue().resolveProfileToPath(catalogue().getProfileForDisplay(DisplayData()));
    }

    // The loading queue's answer for a file: the image data, or the failure text.
    struct Loaded {
        std::optional<ImageData> data;
        QString error;
    };
    static Loaded load(const QString& path) {
        ImageLoader loader;
        Loaded loaded;
        bool done = false;
        QObject::connect(&loader, &ImageLoader::imageReady, [&](const ImageData& d) {
            loaded.data = d;
            done = true;
        });
        QObject::connect(&loader, &ImageLoader::imageLoadFailed, [&](const QString&, const QString& error) {
            loaded.error = error;
            done = true;
        });
        loader.requestImage(path);
        waitUntil([&] { return done; }, 30000);
        return loaded;
    }

    // Both halves from the processing queue: original, then the proof to `target`, relative colorimetric.
    static QPair<QImage, QImage> halves(const ImageData& data, const ProfileData& target) {
        ImageProcessor processor;
        QImage original, preview;
        int failures = 0;
        QObject::connect(&processor, &ImageProcessor::originalReady,
                         [&](const ImageProcessResult& r) { original = r.originalImage; });
        QObject::connect(&processor, &ImageProcessor::previewReady,
                         [&](const ImageProcessResult& r) { preview = r.previewImage; });
        QObject::connect(&processor, &ImageProcessor::imageProcessFailed, [&](const QString&, qint64) { ++failures; });
        ImageProcessRequest request;
        request.requestId = 1;
        request.sourcePath = data.filePath;
        request.image = data.image;
        request.inputProfile = data.profile;
        request.targetProfile = target;
        request.intent = RenderingIntent::RelativeColorimetric;
        processor.requestOriginalProcessing(request);
        processor.requestPreviewProcessing(request);
        waitUntil([&] { return failures > 0 || (!original.isNull() && !preview.isNull()); }, 30000);
        return {original.convertToFormat(QImage::Format_RGB32), preview.convertToFormat(QImage::Format_RGB32)};
    }

    // The thumbnail task's result (made, not read from the cache), and the cached JPEG it wrote; failed is set when
    // the task reported failure.
    static QPair<QImage, QImage> thumbnail(const QString& path, bool* failed = nullptr, QString* reason = nullptr) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        ThumbnailTask task(asset);
        task.setAutoDelete(false);
        QImage made;
        QObject::connect(&task, &ThumbnailTask::resultReady,
                         [&](const QString&, const QImage& image) { made = image; });
        QObject::connect(&task, &ThumbnailTask::loadFailed, [&](const QString&) {
            if (failed)
                *failed = true;
        });
        QObject::connect(&task, &ThumbnailTask::failureExplained, [&](const QString&, const QString& why) {
            if (reason)
                *reason = why;
        });
        task.run();
        const QImage cached(AssetDatabaseService::thumbnailCachePath(asset.id), AssetDatabaseService::CACHE_FORMAT);
        QFile::remove(AssetDatabaseService::thumbnailCachePath(asset.id));
        return {made.convertToFormat(QImage::Format_RGB32), cached.convertToFormat(QImage::Format_RGB32)};
    }

    QTemporaryDir dir;
    PreviewResolution previous = PreviewResolution::Half;
};

class GrayAndCmykPhotos : public PhotoQueues, public ::testing::WithParamInterface<Photo> {};

TEST_P(GrayAndCmykPhotos, BothHalvesAndTheThumbnailShowTheFileThroughItsOwnProfile) {
    const Photo& photo = GetParam();
    const QString path = dir.filePath(QString::fromLatin1(photo.name));
    QString referenceTiff, inputProfile;
    ASSERT_TRUE(photo.make(QDir(dir.path()), path, referenceTiff, inputProfile));
    const PF::Chart chart = photo.kind == Kind::Gray ? PF::grayChart() : PF::cmykChart();

    const Loaded loaded = load(path);
    ASSERT_TRUE(loaded.data) << loaded.error.toStdString();
    const ImageData& data = *loaded.data;
    EXPECT_EQ(data.image.size(), QSize(chart.width(), chart.height()));
    if (photo.kind == Kind::Gray) {
        EXPECT_EQ(data.profile.colorSpace, ProfileColorSpace::Gray);
        EXPECT_EQ(ImageFixtures::fileBytes(data.profile.path), ImageFixtures::fileBytes(photo.recordProfile));
    } else {
        // The inks under their own profile: the embedded one, or the standard press profile they are read through.
        EXPECT_EQ(data.profile.colorSpace, ProfileColorSpace::Cmyk);
        EXPECT_EQ(ImageFixtures::fileBytes(data.profile.path),
                  ImageFixtures::fileBytes(inputProfile.isEmpty() ? PF::fogra39Path() : inputProfile));
    }

    // Proofed on the other press: a FOGRA39 file on the SWOP press, every other file on FOGRA39.
    const bool fogra = photo.kind == Kind::Cmyk && inputProfile.isEmpty();
    const QString press = fogra ? PF::swopPath() : PF::fogra39Path();
    const auto [original, proof] = halves(data, printer(press));
    ASSERT_FALSE(original.isNull());
    ASSERT_FALSE(proof.isNull());

    const QImage reference = PF::tificcReference(referenceTiff, displayProfilePath(), inputProfile);
    EXPECT_LE(PF::patchDistance(original, reference, chart), 2);
    // The proof converts through the press in floating point and clips there; tificc's single soft-proofing
    // transform interpolates one 8-bit table of the whole chain without that clip, up to a few levels apart on
    // saturated patches.
    const QImage proofReference = PF::tificcProof(referenceTiff, displayProfilePath(), press, inputProfile);
    EXPECT_LE(PF::patchDistance(proof, proofReference, chart), 5);

    const auto [made, cached] = thumbnail(path);
    EXPECT_LE(PF::patchDistance(made, original, chart), 3);
    EXPECT_LE(PF::patchDistance(cached, original, chart), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Files, GrayAndCmykPhotos,
    ::testing::Values(grayPhoto("gray8.jpg", 8, PF::grayLinearPath()), grayPhoto("gray8.png", 8, PF::grayLStarPath()),
                      grayPhoto("gray16.png", 16, PF::grayLinearPath()), grayPhoto("gray8.tif", 8, PF::grayLStarPath()),
                      grayPhoto("gray16.tif", 16, PF::graySrgbPath()), cmykTiff("cmyk8-fogra.tif", 8, true, {}),
                      cmykTiff("cmyk8-untagged.tif", 8, false, {}),
                      cmykTiff("cmyk16-planar-tiled-fogra.tif", 16, true,
                               {"-interlace", "plane", "-define", "tiff:tile-geometry=64x64", "-compress", "lzw"}),
                      adobeJpeg("cmyk-adobe-fogra.jpg", true), adobeJpeg("cmyk-adobe-untagged.jpg", false),
                      plainJpeg("cmyk-plain-fogra.jpg", true), plainJpeg("cmyk-plain-untagged.jpg", false)),
    [](const ::testing::TestParamInfo<Photo>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace('.', '_').replace('-', '_');
        return name.toStdString();
    });

TEST_F(PhotoQueues, OtherColourSpacesAndProfilesThatDoNotFitThePixelsFailToLoad) {
    const QDir folder(dir.path());
    ASSERT_TRUE(cmykRaw(folder));
    const QString lab = dir.filePath("lab.tif");
    const QString rgbUnderGray = dir.filePath("rgb-under-gray.jpg");
    const QString rgbUnderCmyk = dir.filePath("rgb-under-cmyk.png");
    const QString cmykUnderRgb = dir.filePath("cmyk-under-rgb.tif");
    const QString cmykJpegUnderGray = dir.filePath("cmyk-under-gray.jpg");
    ASSERT_TRUE(PF::run("convert", {"-size", "64x64", "xc:#c08040", "-colorspace", "Lab", lab}));
    ASSERT_TRUE(PF::run("convert", {"-size", "64x64", "xc:#c08040", rgbUnderGray}));
    ASSERT_TRUE(PF::run("convert", {"-size", "64x64", "gradient:red-blue", rgbUnderCmyk}));
    ASSERT_TRUE(magick(folder, "cmyk:@chart.cmyk", 8, PF::cmykChart(), {}, cmykUnderRgb));
    ASSERT_TRUE(magick(folder, "cmyk:@chart.cmyk", 8, PF::cmykChart(), {"-quality", "90"}, cmykJpegUnderGray));
    // ExifTool writes the profile whatever the pixels are.
    const auto embed = [](const QString& profile, const QString& file) {
        return PF::run("exiftool", {"-q", "-overwrite_original", "-ICC_Profile<=" + profile, file});
    };
    ASSERT_TRUE(embed(PF::grayLinearPath(), rgbUnderGray));
    ASSERT_TRUE(embed(PF::swopPath(), rgbUnderCmyk));
    ASSERT_TRUE(embed(ImageFixtures::srgbProfilePath(), cmykUnderRgb));
    ASSERT_TRUE(embed(PF::grayLStarPath(), cmykJpegUnderGray));

    for (const QString& path : {lab, rgbUnderGray, rgbUnderCmyk, cmykUnderRgb, cmykJpegUnderGray}) {
        SCOPED_TRACE(path.toStdString());
        const Loaded loaded = load(path);
        EXPECT_FALSE(loaded.data);
        // The general text, then why: the pixels' colour space, or a profile that does not describe them.
        EXPECT_TRUE(loaded.error.startsWith(QString("Could not load image data. Its ")) &&
                    loaded.error.contains(QString("pixels")))
            << loaded.error.toStdString();
        bool failed = false;
        QString reason;
        const auto [made, cached] = thumbnail(path, &failed, &reason);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(made.isNull());
        EXPECT_TRUE(cached.isNull());
        // The strip says why as the preview does.
        EXPECT_TRUE(reason.startsWith(QString("Its ")) && loaded.error.endsWith(" " + reason))
            << reason.toStdString() << " / " << loaded.error.toStdString();
    }
}

// Embedded bytes that are no profile are read past, as if the file had none: its pixels are read through the
// standard press profile, and the original is described by that profile too, never by a record of the bytes.
TEST_F(PhotoQueues, ACmykFileWhoseEmbeddedBytesAreNoProfileIsDescribedByTheProfileItIsReadThrough) {
    const QDir folder(dir.path());
    ASSERT_TRUE(cmykRaw(folder));
    const QString untagged = dir.filePath("untagged.tif");
    const QString notAProfile = dir.filePath("not-a-profile.tif");
    ASSERT_TRUE(magick(folder, "cmyk:@chart.cmyk", 8, PF::cmykChart(), {}, untagged));
    ASSERT_TRUE(QFile::copy(untagged, notAProfile));
    // The press profile without the signature that makes bytes a profile (ExifTool stores nothing it cannot parse).
    QByteArray bytes = ImageFixtures::fileBytes(PF::swopPath());
    ASSERT_GT(bytes.size(), 40);
    bytes.replace(36, 4, "xxxx");
    ASSERT_TRUE(writeFile(dir.filePath("bytes.icc"), bytes));
    ASSERT_TRUE(
        PF::run("exiftool", {"-q", "-overwrite_original", "-ICC_Profile<=" + dir.filePath("bytes.icc"), notAProfile}));
    ASSERT_FALSE(ImageFileHeader::colour(notAProfile).icc.isEmpty()) << "the bytes are in the file";

    const Loaded plain = load(untagged);
    const Loaded odd = load(notAProfile);
    ASSERT_TRUE(plain.data) << plain.error.toStdString();
    ASSERT_TRUE(odd.data) << odd.error.toStdString();
    EXPECT_EQ(ImageFixtures::fileBytes(plain.data->profile.path), ImageFixtures::fileBytes(PF::swopPath()));
    EXPECT_EQ(odd.data->profile, plain.data->profile);
    EXPECT_EQ(odd.data->image, plain.data->image);
}

} // namespace
