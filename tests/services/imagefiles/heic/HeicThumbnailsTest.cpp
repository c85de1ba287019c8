#include "CraftedHeif.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ImageServicesWrapper.h"
#include "heic/HeicImageReader.h"
#include "reading/ImageReadFailure.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QRgb kPictureColour = qRgb(200, 40, 40);
const QRgb kThumbnailColour = qRgb(40, 60, 200);

} // namespace

// A phone's photograph carries a small picture of itself; at least as large as the strip's 320 x 240 and of the
// picture's shape, the thumbnail is made from it, in milliseconds and a megabyte where a 48-megapixel picture takes
// seconds and hundreds of megabytes, and the catalogue's budget is asked for that much. A smaller thumbnail image, or
// one of another shape, leaves the picture to be read. The file's own thumbnail is coded from another colour here, so
// that the result shows which one was taken.
TEST(HeicThumbnails, AThumbnailImageOfItsOwnServesWhenItIsAtLeastTheStripsSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = ImageFixtures::solid(640, 480, kPictureColour);
    const struct {
        const char* name;
        QSize thumbnailSource;
        int box;
        bool serves;
    } cases[] = {
        {"the strip's size", {640, 480}, 320, true},
        {"larger than the strip", {640, 480}, 480, true},
        {"smaller than the strip", {640, 480}, 160, false},
        {"of another shape", {640, 200}, 320, false},
    };
    const ImageServicesWrapper images;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.heic").arg(c.box * 10 + c.thumbnailSource.height()));
        ASSERT_TRUE(ImageFixtures::writeBytes(
            path,
            CraftedHeif::withThumbnail(
                picture, ImageFixtures::solid(c.thumbnailSource.width(), c.thumbnailSource.height(), kThumbnailColour),
                c.box)));
        QByteArray profile;
        QString failure;
        const QImage source = images.loadThumbnail(path, &profile, &failure);
        ASSERT_FALSE(source.isNull()) << qPrintable(failure);
        // Fitted into the strip's box whichever picture it came from.
        EXPECT_EQ(source.size(), QSize(320, 240));
        const QRgb seen = source.pixel(160, 120);
        EXPECT_LE(ImageFixtures::channelDistance(seen, c.serves ? kThumbnailColour : kPictureColour), 6)
            << qRed(seen) << " " << qGreen(seen) << " " << qBlue(seen);
        // What the budget is asked for: the file's bytes and the small picture's decode, or the picture's.
        const qint64 memory = images.thumbnailMemory(path);
        if (c.serves)
            EXPECT_LE(memory, QFileInfo(path).size() + 480LL * 360 * 16 + 320 * 240 * 4);
        else
            EXPECT_GT(memory, 640LL * 480 * 3);
    }
}

// Without a thumbnail image of its own, the picture is averaged into the strip's box straight from the planes of RGB
// libheif converts every coded picture into: its interleaved picture (as large again) is never made. Whatever the
// coding, the result is libheif's own RGB picture scaled as Qt's smooth scaling weighs it, within a level or so.
TEST(HeicThumbnails, APictureIsAveragedFromLibheifsPlanesAsItsRgbPictureIsScaled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage gradient = ImageFixtures::gradient(1000, 600);
    QImage seeThrough = gradient.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < seeThrough.height(); ++y)
        for (int x = 0; x < seeThrough.width(); ++x) {
            const QRgb p = seeThrough.pixel(x, y);
            seeThrough.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), 80 + 175 * x / seeThrough.width()));
        }
    CraftedHeif::Grid tiles;
    tiles.rows = tiles.columns = 2;
    tiles.width = tiles.height = 700;
    for (int i = 0; i < 4; ++i) {
        tiles.tiles.append(CraftedHeif::encode(gradient.copy(250 * i, 0, 352, 352)));
        tiles.cells.append(i);
    }
    const struct {
        const char* name;
        QByteArray file;
        QSize fit;
    } cases[] = {
        {"8 bits, with a thumbnail image too small to serve",
         CraftedHeif::withThumbnail(gradient, ImageFixtures::solid(100, 60, qRgb(0, 0, 0)), 50),
         {320, 192}},
        {"10 bits", CraftedHeif::picture(gradient, {10, false, false}), {320, 192}},
        {"monochrome", CraftedHeif::picture(gradient, {8, false, true}), {320, 192}},
        {"with alpha", CraftedHeif::picture(seeThrough, {8, true, false}), {320, 192}},
        {"a grid of tiles", CraftedHeif::grid(tiles), {240, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        const QString path = dir.filePath(QStringLiteral("%1.heic").arg(qHash(QByteArray(c.name))));
        ASSERT_TRUE(ImageFixtures::writeBytes(path, c.file));
        const ImageReadFailure::Scope reading;
        const QImage whole = ImageServices::loadHEICImage(path);
        ASSERT_FALSE(whole.isNull()) << qPrintable(reading.reason());
        const QImage fitted = HeicImageReader::readFitting(path, QSize(320, 240));
        ASSERT_EQ(fitted.size(), c.fit);
        EXPECT_EQ(fitted.hasAlphaChannel(), whole.hasAlphaChannel());
        // Compared as Qt scales them, premultiplied: colours weighed by their alpha, which is compared too.
        const QImage scaled = whole.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                  .scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage ours = fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        qint64 sum = 0;
        int largest = 0;
        for (int y = 0; y < fitted.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(scaled.constScanLine(y));
            for (int x = 0; x < fitted.width(); ++x) {
                const int d =
                    std::max(ImageFixtures::channelDistance(a[x], b[x]), std::abs(qAlpha(a[x]) - qAlpha(b[x])));
                sum += d;
                largest = std::max(largest, d);
            }
        }
        EXPECT_LT(double(sum) / (fitted.width() * fitted.height()), 1.0);
        EXPECT_LE(largest, 3);
        // A picture no larger than its fit comes as it is.
        const QImage asItIs = HeicImageReader::readFitting(path, QSize(2000, 2000));
        ASSERT_EQ(asItIs.size(), whole.size());
        for (int y = 0; y < whole.height(); y += 7)
            for (int x = 0; x < whole.width(); x += 7)
                ASSERT_EQ(asItIs.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
    }
}
