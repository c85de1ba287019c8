// The credentials' thumbnails made from an image's bands as they pass, against Qt's smooth scaling of the whole
// image (what an export makes of an image it holds whole).
#include "ExportThumbnail.h"
#include "ExportTestSupport.h"
#include "ParallelBands.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace ExportTestSupport;

namespace {

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (const int e : {std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x]))}) {
                d.largest = std::max(d.largest, e);
                sum += e;
            }
        }
    }
    d.mean = sum / (3.0 * a.width() * a.height());
    return d;
}

// The image fed in bands of `bandRows` rows.
QImage inBands(const QImage& image, int bandRows) {
    ExportThumbnail thumbnail(image.width(), image.height());
    for (int y = 0; y < image.height(); y += bandRows)
        thumbnail.addRows(image.constScanLine(y), image.bytesPerLine(), std::min(bandRows, image.height() - y));
    return thumbnail.take();
}

} // namespace

TEST(ExportThumbnailTest, BandsGiveQtsSmoothThumbnailOfTheWholeImageWithinALevel) {
    struct Case {
        int width, height, bandRows;
        int largest; // levels
    };
    const Case cases[] = {
        {800, 600, 7, 0},                        // fits the box: Qt scales it up, whole
        {1024, 1024, 100, 0},                    // exactly the box
        {3000, 2000, 37, 1},                     // reduced by an uneven factor in bands that split the thumbnail's rows
        {2048, 4096, 1, 0},                      // by exactly four, a row at a time
        {1500, 1100, 1100, 1}, {5000, 40, 3, 1}, // a strip: one side reduced to a few rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const QImage image = testImage(c.width, c.height);
        const QImage expected = image.scaled(QSize(1024, 1024), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage made = inBands(image, c.bandRows);
        ASSERT_EQ(made.size(), expected.size());
        EXPECT_EQ(made.size(), ExportThumbnail::fittedSize(c.width, c.height));
        const Difference d = compare(made, expected.convertToFormat(QImage::Format_RGB32));
        EXPECT_LE(d.largest, c.largest);
        EXPECT_LT(d.mean, 0.1);
        std::printf("thumbnail %d x %d: largest difference %d, mean %.3f levels\n", c.width, c.height, d.largest,
                    d.mean);
    }
}

TEST(ExportThumbnailTest, NothingBeforeTheLastRowAndAtLeastAPixelASide) {
    const QImage image = testImage(2000, 100);
    ExportThumbnail thumbnail(image.width(), image.height());
    thumbnail.addRows(image.constBits(), image.bytesPerLine(), 99);
    EXPECT_TRUE(thumbnail.take().isNull());
    // More rows than the image has are not taken past its end, whether it is reduced on the way or kept whole (the
    // sanitizer run sees a row written past the kept rows): the thumbnail is that of its own rows.
    for (const auto& [width, size] : {std::pair{2000, QSize(1024, 50)}, std::pair{800, QSize(1024, 126)}}) {
        SCOPED_TRACE(width);
        ExportThumbnail more(width, 99);
        more.addRows(image.constBits(), image.bytesPerLine(), 100);
        ExportThumbnail exact(width, 99);
        exact.addRows(image.constBits(), image.bytesPerLine(), 99);
        const QImage fromMore = more.take();
        EXPECT_EQ(fromMore.size(), size);
        EXPECT_EQ(fromMore, exact.take());
    }
    // A side that the fit would make empty keeps a pixel, as in Qt's scaling.
    ExportThumbnail strip(30000, 1);
    const QImage row = testImage(30000, 1);
    strip.addRows(row.constBits(), row.bytesPerLine(), 1);
    const QImage expected = row.scaled(QSize(1024, 1024), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage made = strip.take();
    ASSERT_EQ(made.size(), QSize(1024, 1));
    ASSERT_EQ(expected.size(), made.size());
    EXPECT_LE(compare(made, expected.convertToFormat(QImage::Format_RGB32)).largest, 1);
}

TEST(ExportThumbnailTest, TheSameOnOneThreadAsOnEveryCore) {
    // The strips of columns are reduced on whichever threads are free; a strip's sums never depend on which.
    const QImage image = testImage(3001, 2003);
    ParallelBands::setMaxThreads(1);
    const QImage alone = inBands(image, 37);
    ParallelBands::setMaxThreads(0);
    const QImage shared = inBands(image, 37);
    ASSERT_EQ(alone.size(), QSize(1024, 683));
    EXPECT_EQ(alone, shared);
}
