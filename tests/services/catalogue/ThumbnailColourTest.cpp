// A cached thumbnail is a small file whatever the photograph embeds, and the strip, which paints its pixels as they
// are on a display taken for sRGB, shows it as the original half shows the photograph on an sRGB display: its pixels
// are rendered from the photograph's profile to sRGB (LittleCMS's transicc, relative colorimetric, is the
// reference) and it carries no profile. Before, a thumbnail kept its photograph's pixels and profile: one of a
// 64 x 48 TIFF with a 4 MB profile was a 4 MB file, and its colours were shown as if they were sRGB.
#include "AssetDatabaseService.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ReadingBudget.h"
#include "ThumbnailTask.h"
#include "TiffFixtures.h"
#include "qtformats/QtFormatReader.h"
#include "tCM_ColorProfileIF.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <memory>

namespace {

constexpr QRgb kColour = 0xffc8783c; // 200, 120, 60
constexpr qint64 kPadding = qint64(4) << 20;

// The colour converted by transicc from the profile file to sRGB, relative colorimetric, rounded.
QRgb transicc(const QString& profile, QRgb colour) {
    QProcess process;
    process.start("transicc", {"-n", "-t1", "-i", profile, "-o", ImageFixtures::srgbProfilePath()});
    process.write(QStringLiteral("%1 %2 %3\n").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)).toLatin1());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000))
        return 0;
    const QList<QByteArray> values =
        process.readAllStandardOutput().trimmed().split('\n').last().simplified().split(' ');
    if (values.size() < 3)
        return 0;
    return qRgb(int(std::lround(values[0].toDouble())), int(std::lround(values[1].toDouble())),
                int(std::lround(values[2].toDouble())));
}

// The profile with one more tag, of `size` bytes of a private type, after its others: the tag table grows by an entry,
// so every other tag's data moves by its 12 bytes.
QByteArray withPrivateTag(const QByteArray& icc, qint64 size) {
    if (icc.size() < 132)
        return {};
    const quint32 count = qFromBigEndian<quint32>(icc.constData() + 128);
    QByteArray out = icc.left(132 + int(count) * 12);
    for (quint32 i = 0; i < count; ++i) {
        char* entry = out.data() + 132 + i * 12;
        qToBigEndian<quint32>(qFromBigEndian<quint32>(entry + 4) + 12, entry + 4);
    }
    QByteArray entry(12, '\0');
    const quint32 offset = (quint32(icc.size()) + 12 + 3) & ~3u;
    qToBigEndian<quint32>(0x7a7a7a7a, entry.data());
    qToBigEndian<quint32>(offset, entry.data() + 4);
    qToBigEndian<quint32>(quint32(size), entry.data() + 8);
    out += entry;
    out += icc.mid(132 + int(count) * 12);
    out.resize(int(offset), '\0');
    out += "zzzz" + QByteArray(int(size) - 4, '\x5a');
    qToBigEndian<quint32>(quint32(out.size()), out.data());
    qToBigEndian<quint32>(count + 1, out.data() + 128);
    return out;
}

struct Made {
    QImage thumbnail;
    qint64 cachedBytes = -1;
    QImage cached;
};

Made makeThumbnail(const QString& path) {
    AssetData asset;
    asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    asset.path = path;
    Made made;
    ThumbnailTask task(asset);
    task.setAutoDelete(false);
    QObject::connect(&task, &ThumbnailTask::resultReady, [&](const QString&, const QImage& t) { made.thumbnail = t; });
    task.run();
    const QString cache = AssetDatabaseService::thumbnailCachePath(asset.id);
    made.cachedBytes = QFileInfo(cache).size();
    made.cached = QImageReader(cache).read();
    return made;
}

class ThumbnailColour : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Adobe RGB (1998) with a private tag of 4 MB: a profile far larger than the thumbnail.
        paddedBytes = withPrivateTag(ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath()), kPadding);
        ASSERT_GT(paddedBytes.size(), kPadding);
        padded = dir.filePath("padded.icc");
        ASSERT_TRUE(ImageFixtures::writeBytes(padded, paddedBytes));
        // Display P3, the profile an untagged HEIC file is shown in.
        const std::unique_ptr<tCM_ColorProfileIF> p3(tCM_ColorProfileIF::createDCIP3Profile());
        ASSERT_TRUE(p3);
        displayP3 = dir.filePath("p3.icc");
        ASSERT_TRUE(ImageFixtures::writeBytes(displayP3, p3->buffer()));
    }

    QTemporaryDir dir;
    QString padded;
    QByteArray paddedBytes;
    QString displayP3;
};

TEST_F(ThumbnailColour, ThumbnailsAreSrgbPixelsWithoutTheirPhotographsProfile) {
    const QImage solid = ImageFixtures::solid(64, 48, kColour);
    QImage tagged = solid;
    tagged.setColorSpace(QColorSpace::fromIccProfile(paddedBytes));
    ASSERT_TRUE(tagged.colorSpace().isValid());
    const QString tiff = dir.filePath("tagged.tif");
    const QString png = dir.filePath("tagged.png");
    const QString jpeg = dir.filePath("tagged.jpg");
    const QString plain = dir.filePath("plain.tif");
    const QString heic = dir.filePath("plain.heic");
    ASSERT_TRUE(ImageFixtures::writeTiff(tiff, solid, 8, paddedBytes));
    ASSERT_TRUE(tagged.save(png, "PNG"));
    ASSERT_TRUE(tagged.save(jpeg, "JPEG", 100));
    ASSERT_TRUE(ImageFixtures::writeTiff(plain, solid, 8, {}));
    ASSERT_TRUE(ImageServices::saveImageAsHEIC(solid, heic, QString()));
    // HEVC gives the colour back within a level or two: the reference starts from what the file decodes to.
    const QRgb heicColour = ImageServices::loadHEICImage(heic).pixel(32, 24);

    const struct {
        QString path;
        QRgb expected;
        int tolerance;
    } cases[] = {
        {tiff, transicc(padded, kColour), 1},
        {png, transicc(padded, kColour), 1},
        // Qt's JPEG encoder at quality 100 moves the colour by a level or so.
        {jpeg, transicc(padded, kColour), 3},
        // No profile: the pixels as they are.
        {plain, kColour, 0},
        {heic, transicc(displayP3, heicColour), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(QFileInfo(c.path).fileName()));
        ASSERT_NE(c.expected, 0u);
        const Made made = makeThumbnail(c.path);
        // Never enlarged past the photograph.
        ASSERT_EQ(made.thumbnail.size(), QSize(64, 48));
        EXPECT_FALSE(made.thumbnail.colorSpace().isValid());
        EXPECT_LE(ImageFixtures::channelDistance(made.thumbnail.pixel(32, 24), c.expected), c.tolerance)
            << std::hex << made.thumbnail.pixel(32, 24) << " against " << c.expected;
        // A JPEG of 64 x 48 pixels of one colour, nothing more.
        EXPECT_GT(made.cachedBytes, 0);
        EXPECT_LT(made.cachedBytes, 64 * 1024);
        EXPECT_FALSE(made.cached.colorSpace().isValid());
        EXPECT_LE(ImageFixtures::channelDistance(made.cached.pixel(32, 24), c.expected), c.tolerance + 2);
    }
}

// A gray photograph read through libtiff (Qt's reader is kept off it by its allocation limit, as it is off any picture
// above 128 MB) is rendered to sRGB once fitted: its thumbnail costs the picture as read and little more. Before,
// it was rendered whole, through a 32-bit copy into a 32-bit result: three pictures. Allowed: the picture and three
// quarters again, for what the allocator and the sanitizers add to one of this size.
TEST_F(ThumbnailColour, AGrayPhotographIsRenderedOnceFitted) {
    constexpr int kSide = 3000;
    const QString path = dir.filePath("gray.tif");
    ASSERT_TRUE(TiffFixtures::write(path, kSide, kSide, {.photometric = PHOTOMETRIC_MINISBLACK, .colours = 1},
                                    ImageFixtures::fileBytes(ImageFixtures::grayProfilePath())));
    // The roads set Qt's limit once for the process, to the image limits: set first, so that it is this limit that
    // stays.
    QtFormatReader::useImageLimits();
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    Made made;
    qint64 growth = 0;
    {
        const ReadingBudget budget(qint64(1) << 30);
        made = makeThumbnail(path);
        growth = budget.residentGrowth();
    }
    QImageReader::setAllocationLimit(limit);
    EXPECT_EQ(made.thumbnail.size(), QSize(240, 240));
    EXPECT_LT(growth, qint64(kSide) * kSide * 4 * 7 / 4);
}

} // namespace
