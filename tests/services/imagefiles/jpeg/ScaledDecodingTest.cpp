#include "CraftedImages.h"
#include "ImageFixtures.h"
#include "jpeg/JpegImageReader.h"
#include "reading/ImageFit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// How far two pictures of one size are apart, sample by sample: the mean distance, the share of samples more than two
// levels apart, and the largest mean difference of one channel (a shift of the whole picture's colour).
struct Distance {
    double mean = 0;
    double beyondTwo = 0;
    double channelShift = 0;
    int largest = 0;
};

Distance distance(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0, beyond = 0;
    double signedSum[3] = {};
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            const int d[3] = {qRed(p[column]) - qRed(q[column]), qGreen(p[column]) - qGreen(q[column]),
                              qBlue(p[column]) - qBlue(q[column])};
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(d[c]);
                beyond += std::abs(d[c]) > 2 ? 1 : 0;
                signedSum[c] += d[c];
                largest = std::max(largest, std::abs(d[c]));
            }
        }
    }
    const double samples = 3.0 * x.width() * x.height();
    Distance result{sum / samples, beyond / samples, 0, largest};
    for (double s : signedSum)
        result.channelShift = std::max(result.channelShift, std::abs(s) / (samples / 3));
    return result;
}

// The photographs in the shapes cameras write them: two real ones (cut to sides that libjpeg's reductions divide)
// and a made one of a camera's size proportions, each with chroma halved both ways (4:2:0) and at full resolution.
class ScaledDecoding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QImage& picture, CraftedImages::JpegColour colour) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(++written));
        EXPECT_TRUE(
            ImageFixtures::writeBytes(path, CraftedImages::jpeg(picture, colour, CraftedImages::JpegScans::Baseline)));
        return path;
    }

    QImage photo(const char* name) const { return JpegImageReader::read(QStringLiteral(VD_TEST_DATA_DIR "/") + name); }

    QTemporaryDir dir;
    int written = 0;
};

// libjpeg's reduction filters each block in its own coefficients where the whole picture scaled smoothly averages
// its pixels, and it decodes the chroma of a 4:2:0 file from its full blocks instead of upsampling it: the two agree
// to a fraction of a level on the whole and within two levels nearly everywhere; only hard colour edges differ more
// (up to 17 levels in the real photographs), the reduced picture being the sharper there. Its colours do not shift
// but for Qt's rounding: its smooth scaling truncates its averages (two pixels of 100 and 101 make 100), so that the
// whole picture scaled is up to half a level darker than the reduced one.
TEST_F(ScaledDecoding, HalfAndQuarterAreThePictureScaledWithinTwoLevels) {
    QStringList paths;
    for (const char* name : {"photo-ribbons-1024x683.jpg", "photo-earth-375x375.jpg"}) {
        const QImage real = photo(name);
        ASSERT_FALSE(real.isNull()) << name;
        const QImage even = real.copy(0, 0, real.width() / 8 * 8, real.height() / 8 * 8);
        for (auto colour : {CraftedImages::JpegColour::Ycc420, CraftedImages::JpegColour::Ycc444})
            paths << write(even, colour);
    }
    const QString made = dir.filePath("made.jpg");
    ASSERT_TRUE(ImageFixtures::writeBytes(made, CraftedImages::jpeg(1200, 800, CraftedImages::JpegColour::Ycc420,
                                                                    CraftedImages::JpegScans::Baseline,
                                                                    CraftedImages::photoRows(1200, 800))));
    paths << made;
    for (const QString& path : std::as_const(paths)) {
        const QImage whole = JpegImageReader::read(path);
        ASSERT_FALSE(whole.isNull());
        for (double factor : {0.5, 0.25}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QFileInfo(path).fileName()).arg(factor).toStdString());
            const QSize size = ImageFit::byFactor(whole.size(), factor);
            const QImage reduced = JpegImageReader::readAtScale(path, factor);
            ASSERT_EQ(reduced.size(), size);
            EXPECT_EQ(reduced.format(), QImage::Format_RGB32);
            const Distance d = distance(reduced, whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            EXPECT_LE(d.mean, 0.65);
            EXPECT_LE(d.beyondTwo, 0.025);
            EXPECT_LE(d.channelShift, 0.75);
            EXPECT_LE(d.largest, 48);
        }
    }
}

// Sides libjpeg's reductions do not divide (a real photograph of 375 x 375 pixels, whose half libjpeg would make 188
// pixels, off the grid of the whole picture's 187), a factor it has no reduction for, and full size: the picture is
// decoded whole and scaled, as before, to the same pixels.
TEST_F(ScaledDecoding, OtherSidesAndFactorsAreDecodedWhole) {
    const QString odd = QStringLiteral(VD_TEST_DATA_DIR "/photo-earth-375x375.jpg");
    const QString even =
        write(photo("photo-ribbons-1024x683.jpg").copy(0, 0, 1024, 680), CraftedImages::JpegColour::Ycc420);
    const struct {
        QString path;
        double factor;
    } cases[] = {{odd, 0.5}, {odd, 0.25}, {even, 0.75}, {even, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QFileInfo(c.path).fileName()).arg(c.factor).toStdString());
        const QImage whole = JpegImageReader::read(c.path);
        const QSize size = c.factor >= 1.0 ? whole.size() : ImageFit::byFactor(whole.size(), c.factor);
        const QImage expected =
            size == whole.size() ? whole : whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage read = JpegImageReader::readAtScale(c.path, c.factor);
        ASSERT_EQ(read.size(), size);
        EXPECT_EQ(distance(read, expected).largest, 0);
    }
}

} // namespace
