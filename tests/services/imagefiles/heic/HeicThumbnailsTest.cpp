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
            EXPECT_GT(memory, 640LL * 480 * 3 * 2);
    }
}

// Without a thumbnail image of its own, the picture is averaged from libheif's plane straight into the strip's box,
// never converted or copied whole (Qt's smooth scaling converted a 48-megapixel picture to 32-bit pixels first: 192 MB
// more): the result is the picture scaled as Qt's smooth scaling weighs it, within a level.
TEST(HeicThumbnails, APictureIsAveragedIntoTheBoxAsItIsScaled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gradient.heic"));
    ASSERT_TRUE(
        ImageFixtures::writeBytes(path, CraftedHeif::withThumbnail(ImageFixtures::gradient(1000, 600),
                                                                   ImageFixtures::solid(100, 60, qRgb(0, 0, 0)), 50)));
    const ImageReadFailure::Scope reading;
    const QImage whole = ImageServices::loadHEICImage(path);
    ASSERT_FALSE(whole.isNull()) << qPrintable(reading.reason());
    const QImage fitted = HeicImageReader::readFitting(path, QSize(320, 240));
    ASSERT_EQ(fitted.size(), QSize(320, 192));
    const QImage scaled = whole.scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < fitted.height(); ++y)
        for (int x = 0; x < fitted.width(); ++x) {
            const int d = ImageFixtures::channelDistance(fitted.pixel(x, y), scaled.pixel(x, y));
            sum += d;
            largest = std::max(largest, d);
        }
    EXPECT_LT(double(sum) / (fitted.width() * fitted.height()), 1.0);
    EXPECT_LE(largest, 3);
    // A picture no larger than its fit comes as it is.
    EXPECT_EQ(HeicImageReader::readFitting(path, QSize(2000, 2000)).size(), QSize(1000, 600));
}
