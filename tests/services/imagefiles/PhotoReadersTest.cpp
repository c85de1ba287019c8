// The JPEG and PNG readers of our own against Qt's readers, which read every valid file before: the same pixels, the
// same format of pixels where Qt's holds them at 8 bits, the same colour space and the same orientation, for every
// colour type and depth of PNG, its colour chunks, gray and colour JPEG of both codings, a profile in several APP2
// markers and the four EXIF orientations; and thumbnail sources of the same size.
#include "CraftedFilesTest.h"
#include "CraftedImages.h"
#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "PhotoFixtures.h"
#include "jpeg/JpegImageReader.h"
#include "png/PngImageReader.h"

#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace {

namespace CI = CraftedImages;

QImage readWithQt(const QString& path, const QSize& box = QSize()) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!box.isEmpty())
        reader.setScaledSize(reader.size().scaled(box, Qt::KeepAspectRatio));
    return reader.read();
}

// The largest difference of a channel, alpha included, between two images of the same size (a pixel both leave fully
// transparent has no colour to differ in); -1 otherwise.
int distance(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (qAlpha(p[col]) == 0 && qAlpha(q[col]) == 0)
                continue;
            worst = std::max(
                {worst, ImageFixtures::channelDistance(p[col], q[col]), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
        }
    }
    return worst;
}

QByteArray be16(int v) {
    QByteArray b(2, '\0');
    qToBigEndian(quint16(v), b.data());
    return b;
}
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// The samples of a PNG row: `channels` samples of `bits` each, of a pattern every channel and row differs in.
std::function<QByteArray(int)> patternRows(int width, int channels, int bits) {
    return [=](int y) {
        QByteArray row;
        const int top = (1 << bits) - 1;
        quint32 pending = 0;
        int filled = 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int v =
                    int((quint64(x) * 2654435761u + quint64(y) * 40503u + quint64(c) * 977u) % quint64(top + 1));
                if (bits == 16) {
                    row += be16(v);
                } else if (bits == 8) {
                    row += char(v);
                } else {
                    pending = (pending << bits) | quint32(v);
                    filled += bits;
                    if (filled == 8) {
                        row += char(pending);
                        pending = 0;
                        filled = 0;
                    }
                }
            }
        }
        if (filled > 0)
            row += char(pending << (8 - filled));
        return row;
    };
}

QByteArray palette(int entries) {
    QByteArray plte;
    for (int i = 0; i < entries; ++i) {
        plte += char(i * 37);
        plte += char(255 - i * 11);
        plte += char(i * 101);
    }
    return plte;
}

QByteArray chrm(double wx, double wy, double rx, double ry, double gx, double gy, double bx, double by) {
    QByteArray data;
    for (double v : {wx, wy, rx, ry, gx, gy, bx, by})
        data += be32(quint32(v * 100000 + 0.5));
    return data;
}

struct PngCase {
    const char* name;
    int colourType;
    int bits;
    int channels;
    QList<CI::PngChunk> chunks;
    QImage::Format expected; // of our reader
    int tolerance;           // 16-bit samples reduced by libpng's rounding, Qt's by its own
};

class PhotoReaders : public CraftedFilesTest {};

} // namespace

TEST_F(PhotoReaders, PngsOfEveryKindAreReadAsQtReadsThem) {
    const QByteArray srgb = ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath());
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    const QByteArray gray = ImageFixtures::fileBytes(ImageFixtures::grayProfilePath());
    using F = QImage::Format;
    const PngCase cases[] = {
        {"gray1", 0, 1, 1, {}, F::Format_Grayscale8, 0},
        {"gray2", 0, 2, 1, {}, F::Format_Grayscale8, 0},
        {"gray4", 0, 4, 1, {}, F::Format_Grayscale8, 0},
        {"gray8", 0, 8, 1, {}, F::Format_Grayscale8, 0},
        {"gray16", 0, 16, 1, {}, F::Format_Grayscale16, 0},
        {"gray8-transparent-level", 0, 8, 1, {{"tRNS", be16(7)}}, F::Format_ARGB32, 0},
        {"gray16-transparent-level", 0, 16, 1, {{"tRNS", be16(7)}}, F::Format_ARGB32, 1},
        {"gray-alpha8", 4, 8, 2, {}, F::Format_ARGB32, 0},
        {"gray-alpha16", 4, 16, 2, {}, F::Format_ARGB32, 1},
        {"rgb8", 2, 8, 3, {}, F::Format_RGB32, 0},
        {"rgb8-transparent-colour", 2, 8, 3, {{"tRNS", be16(1) + be16(2) + be16(3)}}, F::Format_ARGB32, 0},
        {"rgb16", 2, 16, 3, {}, F::Format_RGB32, 1},
        {"rgba8", 6, 8, 4, {}, F::Format_ARGB32, 0},
        {"rgba16", 6, 16, 4, {}, F::Format_ARGB32, 1},
        {"palette1", 3, 1, 1, {{"PLTE", palette(2)}}, F::Format_RGB32, 0},
        {"palette4", 3, 4, 1, {{"PLTE", palette(16)}}, F::Format_RGB32, 0},
        {"palette8-some-transparent",
         3,
         8,
         1,
         {{"PLTE", palette(256)}, {"tRNS", QByteArray("\x00\x40\x80", 3)}},
         F::Format_ARGB32,
         0},
        {"gamma", 2, 8, 3, {{"gAMA", be32(45455)}}, F::Format_RGB32, 0},
        {"gamma-primaries16",
         2,
         16,
         3,
         {{"gAMA", be32(45455)}, {"cHRM", chrm(0.3127, 0.329, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06)}},
         F::Format_RGB32,
         1},
        {"gamma-bad-primaries",
         2,
         8,
         3,
         {{"gAMA", be32(55555)}, {"cHRM", chrm(0, 0, 0, 0, 0, 0, 0, 0)}},
         F::Format_RGB32,
         0},
        {"srgb-chunk", 2, 8, 3, {{"sRGB", QByteArray(1, '\0')}, {"gAMA", be32(45455)}}, F::Format_RGB32, 0},
        {"profile", 2, 8, 3, {{"iCCP", CI::iccpData("Adobe", adobe)}}, F::Format_RGB32, 0},
        {"gray-profile16", 0, 16, 1, {{"iCCP", CI::iccpData("Gray", gray)}}, F::Format_Grayscale16, 0},
        {"profile-and-srgb-chunk",
         6,
         8,
         4,
         {{"iCCP", CI::iccpData("sRGB", srgb)}, {"sRGB", QByteArray(1, '\0')}},
         F::Format_ARGB32,
         0},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        CI::Png spec;
        spec.width = 37;
        spec.height = 23;
        spec.colourType = c.colourType;
        spec.bitDepth = c.bits;
        spec.row = patternRows(spec.width, c.channels, c.bits);
        spec.beforeData = c.chunks;
        const QString path = write(QStringLiteral("%1.png").arg(c.name), CI::png(spec));
        const QImage qt = readWithQt(path);
        ASSERT_FALSE(qt.isNull());
        const QImage ours = PngImageReader::read(path, ImageFileHeader::colour(path).icc);
        EXPECT_EQ(ours.format(), c.expected);
        const int d = distance(ours, qt);
        EXPECT_TRUE(d >= 0 && d <= c.tolerance) << d;
        EXPECT_EQ(ours.colorSpace(), qt.colorSpace());
        if (c.expected == F::Format_Grayscale16) {
            EXPECT_EQ(ours.convertToFormat(F::Format_Grayscale16), qt.convertToFormat(F::Format_Grayscale16));
        }
        // A thumbnail source: the size Qt's reader makes it, the box's fit of the image.
        EXPECT_EQ(PngImageReader::read(path, {}, QSize(16, 12)).size(), readWithQt(path, QSize(16, 12)).size());
    }
}

TEST_F(PhotoReaders, InterlacedPngsAndReducedOnesAgreeWithQt) {
    const QImage gradient = ImageFixtures::gradient(640, 480);
    const QString plain = dir.filePath("plain.png");
    ASSERT_TRUE(gradient.save(plain));
    const QString interlaced = dir.filePath("interlaced.png");
    ASSERT_TRUE(PhotoFixtures::run("convert", {plain, "-interlace", "PNG", interlaced}));
    for (const QString& path : {plain, interlaced}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(distance(PngImageReader::read(path, {}), readWithQt(path)), 0);
        // Reduced: averaged as the rows come (or, interlaced, read whole and scaled), much as Qt's smooth scaling.
        const QImage small = PngImageReader::read(path, {}, QSize(160, 120));
        ASSERT_EQ(small.size(), QSize(160, 120));
        EXPECT_LE(distance(small, readWithQt(path, QSize(160, 120))), 4);
    }
}

TEST_F(PhotoReaders, JpegsOfEveryKindAreReadAsQtReadsThem) {
    const QImage photo = ImageFixtures::photo(97, 61);
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    // Adobe RGB's profile grown past what one APP2 marker holds: unreferenced bytes after its tags, its size field
    // telling the new size, so that it is written in three markers.
    QByteArray large = adobe + QByteArray(150000, '\x5A');
    qToBigEndian(quint32(large.size()), large.data());
    struct JpegCase {
        const char* name;
        CI::JpegColour colour;
        CI::JpegScans scans;
        QByteArray icc;
        int orientation; // EXIF, 1 when none is written
    };
    const JpegCase cases[] = {
        {"baseline420", CI::JpegColour::Ycc420, CI::JpegScans::Baseline, {}, 1},
        {"progressive444", CI::JpegColour::Ycc444, CI::JpegScans::Progressive, {}, 1},
        {"gray", CI::JpegColour::Gray, CI::JpegScans::Baseline, {}, 1},
        {"gray-progressive", CI::JpegColour::Gray, CI::JpegScans::Progressive, {}, 1},
        {"profile", CI::JpegColour::Ycc420, CI::JpegScans::Baseline, adobe, 1},
        {"profile-in-three-markers", CI::JpegColour::Ycc420, CI::JpegScans::Progressive, large, 1},
        {"turned-180", CI::JpegColour::Ycc420, CI::JpegScans::Baseline, {}, 3},
        {"turned-90-clockwise", CI::JpegColour::Ycc444, CI::JpegScans::Baseline, {}, 6},
        {"turned-90-counterclockwise", CI::JpegColour::Gray, CI::JpegScans::Progressive, {}, 8},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("%1.jpg").arg(c.name), CI::jpeg(photo, c.colour, c.scans, c.icc));
        if (c.orientation != 1) {
            ASSERT_TRUE(PhotoFixtures::run("exiftool", {"-q", "-overwrite_original", "-n",
                                                        QStringLiteral("-Orientation=%1").arg(c.orientation), path}));
        }
        const QImage qt = readWithQt(path);
        ASSERT_FALSE(qt.isNull());
        const QImage ours = JpegImageReader::read(path);
        EXPECT_EQ(ours.format(), qt.format());
        EXPECT_EQ(ours.size(), c.orientation >= 5 ? QSize(61, 97) : QSize(97, 61));
        EXPECT_EQ(distance(ours, qt), 0);
        EXPECT_EQ(ours.colorSpace(), qt.colorSpace());
        if (!c.icc.isEmpty()) {
            EXPECT_EQ(ours.colorSpace().iccProfile(), c.icc);
        }
        // A thumbnail source: the size Qt's reader makes it, turned the same way.
        EXPECT_EQ(JpegImageReader::read(path, QSize(32, 24)).size(), readWithQt(path, QSize(32, 24)).size());
    }
}
