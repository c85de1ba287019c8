// A CMYK TIFF with an alpha sample, associated (premultiplied) or unassociated, down every road it takes beside an
// RGBA TIFF: the strip's thumbnail (made, and read back from its cache), the original and proofed halves, the
// sampler, every exported file and the content credentials' thumbnails. Each transparent file must give on every road
// exactly what an opaque file of its pixels laid over the paper gives, the laying done here by TIFF's definition of
// its alpha (unassociated inks weighted by it, associated ones kept as they were multiplied); where nothing is
// opaque, every road shows white.
#include "ExportTask.h"
#include "ExportTestSupport.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageProcessTask.h"
#include "ImageTask.h"
#include "SamplingTask.h"
#include "SettingsService.h"
#include "ThumbnailTask.h"
#include "TiffFixtures.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

using namespace ExportTestSupport;

namespace {

constexpr int kWidth = 64, kHeight = 48;

// The top-left quarter hides its colour at alpha 0, the top-right shows it at alpha 128, the bottom half is opaque.
int regionOf(int x, int y) {
    return y >= kHeight / 2 ? 2 : x < kWidth / 2 ? 0 : 1;
}
constexpr int kAlpha[3] = {0, 128, 255};
// Cyan, magenta, yellow, black of each region; red, green, blue of the RGBA control.
constexpr int kInks[3][4] = {{30, 200, 180, 60}, {30, 200, 180, 60}, {180, 40, 10, 30}};
constexpr int kRgb[3][3] = {{200, 40, 40}, {200, 40, 40}, {40, 120, 200}};

// The middle of each region.
QPoint at(const QImage& image, int region) {
    const QPointF centres[3] = {{0.25, 0.25}, {0.75, 0.25}, {0.5, 0.75}};
    return QPoint(int(centres[region].x() * image.width()), int(centres[region].y() * image.height()));
}

// a x b / top, rounded: what weighing a sample by its alpha gives.
uint32_t weighed(uint32_t value, uint32_t alpha, uint32_t top) {
    return uint32_t(std::lround(double(value) * alpha / top));
}

struct Case {
    const char* name;
    bool cmyk;
    int bits = 8;
    uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    bool planar = false;
    int tile = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"rgba8-control.tif", false},
    {"cmyk8-unassociated.tif", true},
    {"cmyk8-associated.tif", true, 8, EXTRASAMPLE_ASSOCALPHA},
    {"cmyk16-unassociated-planar.tif", true, 16, EXTRASAMPLE_UNASSALPHA, true},
    {"cmyk16-associated-tiles.tif", true, 16, EXTRASAMPLE_ASSOCALPHA, false, 16},
};

// The case's file with its alpha (overPaper false), or the opaque file of its pixels laid over the paper: for CMYK
// no ink where nothing shows, for RGB white.
bool write(const Case& c, const QString& path, bool overPaper) {
    const uint32_t top = c.bits == 16 ? 65535 : 255;
    const auto level = [&](int eightBits) { return uint32_t(eightBits) * (top / 255); };
    TiffFixtures::Layout layout;
    layout.photometric = c.cmyk ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB;
    layout.colours = c.cmyk ? 4 : 3;
    layout.alpha = overPaper ? 0 : c.alpha;
    layout.bits = c.bits;
    layout.planar = c.planar;
    layout.tile = c.tile;
    layout.samples = [&, top](int x, int y, int s) -> uint32_t {
        const int region = regionOf(std::min(x, kWidth - 1), std::min(y, kHeight - 1));
        const uint32_t alpha = level(kAlpha[region]);
        if (s == layout.colours)
            return alpha;
        const uint32_t value = level(c.cmyk ? kInks[region][s] : kRgb[region][s]);
        if (!overPaper)
            return c.alpha == EXTRASAMPLE_ASSOCALPHA ? weighed(value, alpha, top) : value;
        // Over the paper: c a + paper (1 - a), the paper no ink, or white.
        return c.cmyk ? weighed(value, alpha, top) : weighed(value, alpha, top) + weighed(top, top - alpha, top);
    };
    const QByteArray icc = ImageFixtures::fileBytes(c.cmyk ? QString::fromLatin1(kCmykProfile)
                                                           : QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    return !icc.isEmpty() && TiffFixtures::write(path, kWidth, kHeight, layout, icc);
}

// What every road shows of one file.
struct Roads {
    QImage thumbnail, cached;
    QImage original, proof;
    std::vector<tCM_ColorimetryIF::LabColor> sampled; // source and target L*a*b* at each region's middle
    std::vector<QImage> exported;                     // TIFF, PNG, JPEG
    QImage ingredient, claim;                         // the content credentials' thumbnails
};

QImage thumbnailOf(const AssetData& asset) {
    ThumbnailTask task(asset);
    task.setAutoDelete(false);
    QImage made;
    QObject::connect(&task, &ThumbnailTask::resultReady, [&](const QString&, const QImage& t) { made = t; });
    task.run();
    return made.convertToFormat(QImage::Format_RGB32);
}

Roads roadsOf(const QString& path, const ProfileData& press) {
    Roads roads;
    AssetData asset;
    asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    asset.path = path;
    roads.thumbnail = thumbnailOf(asset);
    roads.cached = thumbnailOf(asset);

    ImageTask load(path);
    load.setAutoDelete(false);
    ImageData loaded;
    QObject::connect(&load, &ImageTask::resultReady, [&](const ImageData& d) { loaded = d; });
    load.run();
    if (loaded.image.isNull())
        return roads;
    // On an sRGB display, proofed on the press.
    ImageProcessRequest request;
    request.sourcePath = path;
    request.image = loaded.image;
    request.inputProfile = loaded.profile;
    request.targetProfile = press;
    request.intent = RenderingIntent::RelativeColorimetric;
    ImageProcessTask halves(request, ImageProcessTask::Both);
    halves.setAutoDelete(false);
    QObject::connect(&halves, &ImageProcessTask::originalReady,
                     [&](const ImageProcessResult& r) { roads.original = r.originalImage; });
    QObject::connect(&halves, &ImageProcessTask::previewReady,
                     [&](const ImageProcessResult& r) { roads.proof = r.previewImage; });
    halves.run();

    for (int region = 0; region < 3; ++region) {
        SamplingRequest s;
        s.image = loaded.image;
        s.sourceProfile = loaded.profile;
        s.targetProfile = press;
        s.x = at(loaded.image, region).x();
        s.y = at(loaded.image, region).y();
        SamplingTask task(s);
        task.setAutoDelete(false);
        SamplingResult result;
        QObject::connect(&task, &SamplingTask::resultReady, [&](const SamplingResult& r) { result = r; });
        task.run();
        roads.sampled.push_back(result.sourceLab);
        roads.sampled.push_back(result.targetLab);
    }

    const ProfileData srgb = catalogueProfile(QStringLiteral("sRGB"));
    for (const char* format : {"TIFF", "PNG", "JPEG"}) {
        QTemporaryDir out;
        const bool done = runExport(job(path, out.path(), QString::fromLatin1(format), srgb)).success;
        const QStringList files = filesIn(out.path());
        roads.exported.push_back(
            done && files.size() == 1
                ? QImage(QDir(out.path()).filePath(files.first())).convertToFormat(QImage::Format_RGB32)
                : QImage());
    }
    // Signed: the credentials carry a thumbnail of the source and one of the export.
    QTemporaryDir out;
    StubSigner stub;
    ExportJob signedJob = job(path, out.path(), QStringLiteral("PNG"), srgb);
    signedJob.embedC2pa = true;
    signedJob.contentCredentials = {true, "Ada Author", "https://ada.test", false};
    signedJob.cancelFlag.reset(new QAtomicInt(0));
    ExportTask task(signedJob, stub.signer());
    task.setAutoDelete(false);
    task.run();
    if (!stub.requests().isEmpty()) {
        roads.ingredient = stub.requests().first().ingredientThumbnail.convertToFormat(QImage::Format_RGB32);
        roads.claim = stub.requests().first().claimThumbnail.convertToFormat(QImage::Format_RGB32);
    }
    return roads;
}

class CmykTransparencyRoads : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Global::shared()->settingsService->setPreviewImageResolution(PreviewResolution::Half);
    }
    QTemporaryDir dir;
};

TEST_P(CmykTransparencyRoads, EveryRoadShowsThePixelsLaidOverThePaper) {
    const Case& c = GetParam();
    const QString transparent = dir.filePath(QString::fromLatin1(c.name));
    const QString opaque = dir.filePath(QStringLiteral("over-paper-") + QString::fromLatin1(c.name));
    ASSERT_TRUE(write(c, transparent, false));
    ASSERT_TRUE(write(c, opaque, true));
    const ProfileData press = fileProfile(QString::fromLatin1(kCmykProfile));
    const Roads seen = roadsOf(transparent, press);
    const Roads expected = roadsOf(opaque, press);

    const struct {
        const char* road;
        const QImage& seen;
        const QImage& expected;
    } images[] = {
        {"the thumbnail", seen.thumbnail, expected.thumbnail},
        {"the cached thumbnail", seen.cached, expected.cached},
        {"the original half", seen.original, expected.original},
        {"the proofed half", seen.proof, expected.proof},
        {"the TIFF export", seen.exported[0], expected.exported[0]},
        {"the PNG export", seen.exported[1], expected.exported[1]},
        {"the JPEG export", seen.exported[2], expected.exported[2]},
        {"the ingredient's thumbnail", seen.ingredient, expected.ingredient},
        {"the claim's thumbnail", seen.claim, expected.claim},
    };
    for (const auto& i : images) {
        SCOPED_TRACE(i.road);
        ASSERT_FALSE(i.seen.isNull());
        ASSERT_FALSE(i.expected.isNull());
        // The same pixels as the opaque file's, to the level (both come through the same conversions).
        EXPECT_LE(TiffFixtures::distance(i.seen, i.expected), c.cmyk ? 0 : 1);
        // Nothing showed in the top-left quarter: the paper's white (the cache's JPEG within its coding).
        const QRgb hidden = i.seen.pixel(at(i.seen, 0));
        EXPECT_LE(ImageFixtures::channelDistance(hidden, qRgb(255, 255, 255)), 1) << std::hex << hidden;
        // And the colour that shows is there where it is opaque.
        EXPECT_GT(ImageFixtures::channelDistance(i.seen.pixel(at(i.seen, 2)), qRgb(255, 255, 255)), 60);
    }
    ASSERT_EQ(seen.sampled.size(), expected.sampled.size());
    for (size_t k = 0; k < seen.sampled.size(); ++k) {
        const auto& a = seen.sampled[k];
        const auto& b = expected.sampled[k];
        EXPECT_LT(std::hypot(a.L - b.L, a.a - b.a, a.b - b.b), 0.01) << "the sampler, region " << k / 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CmykTransparencyRoads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('.'), QLatin1Char('_'))
                                 .replace(QLatin1Char('-'), QLatin1Char('_'))
                                 .toStdString();
                         });

} // namespace
