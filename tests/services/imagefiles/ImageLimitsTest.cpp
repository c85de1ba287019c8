// One set of image limits on every road a JPEG, PNG or Qt-read file takes in (the loaded image of the preview and
// the export, the thumbnail source of the catalogue): photographs within the limits open, whatever Qt's own
// allocation limit would have said; a header beyond them, or one declaring more than its file holds, fails before
// anything of its size is decoded, and says why; a JPEG of thousands of scans is refused; a PNG's first profile is its
// profile, and its reading ends with its rows.
#include "CraftedFilesTest.h"
#include "CraftedImages.h"
#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "PhotoFixtures.h"
#include "ReadingBudget.h"
#include "reading/ImageReadFailure.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace {

namespace CI = CraftedImages;

ImageLoading::Catalogue plainCatalogue(QByteArray* embedded = nullptr) {
    ImageLoading::Catalogue c;
    c.defaultRawProfile = [] { return ProfileData(); };
    c.byName = [](const QString& name) {
        ProfileData p;
        p.builtInProfile = BuiltInProfile::SRgb;
        p.description = name;
        return p;
    };
    c.fromEmbedded = [embedded](const QByteArray& icc, const QString&) {
        if (embedded)
            *embedded = icc;
        return ProfileData();
    };
    c.noProfileText = "No Profile";
    return c;
}

struct Road {
    const char* name;
    bool whole; // the image at its size, else a thumbnail source fitting 160 x 120
    std::function<QImage(const QString&)> read;
};

const Road kRoads[] = {
    {"loaded (preview and export)", true,
     [](const QString& path) {
         bool isRaw = false;
         ProfileData profile;
         return ImageLoading::load(path, isRaw, profile, plainCatalogue());
     }},
    {"thumbnail source", false, [](const QString& path) { return ImageLoading::thumbnailSource(path); }},
};

// The road's image and the reason it noted.
QImage readNoting(const Road& road, const QString& path, QString* reason) {
    const ImageReadFailure::Scope scope;
    const QImage image = road.read(path);
    *reason = scope.reason();
    return image;
}

CI::RgbRow gradientRows(int width, int height) {
    return [=](int y, unsigned char* rgb) {
        for (int x = 0; x < width; ++x) {
            rgb[3 * x] = uchar(qint64(x) * 255 / width);
            rgb[3 * x + 1] = uchar(qint64(y) * 255 / height);
            rgb[3 * x + 2] = 90;
        }
    };
}

// A 24-bit BMP header of that size and nothing of its rows.
QByteArray bmpHeaderOnly(qint32 width, qint32 height) {
    QByteArray b("BM", 2);
    const quint32 rowBytes = (quint32(width) * 3 + 3) & ~3u;
    const auto le32 = [&](quint32 v) {
        char d[4];
        qToLittleEndian(v, d);
        b.append(d, 4);
    };
    const auto le16 = [&](quint16 v) {
        char d[2];
        qToLittleEndian(v, d);
        b.append(d, 2);
    };
    le32(54 + rowBytes * quint32(height));
    le32(0);
    le32(54);
    le32(40);
    le32(quint32(width));
    le32(quint32(height));
    le16(1);
    le16(24);
    le32(0);
    le32(rowBytes * quint32(height));
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    return b + QByteArray(64, '\x40');
}

// A GIF of 24 x 16 pixels whose logical screen is side x side.
QByteArray gifScreen(int side) {
    QByteArray gif = CI::gif(24, 16, {qRgb(20, 40, 200), qRgb(250, 200, 20)}, [](int x, int) { return x % 2; });
    qToLittleEndian(quint16(side), gif.data() + 6);
    qToLittleEndian(quint16(side), gif.data() + 8);
    return gif;
}

class ImageLimitsTest : public CraftedFilesTest {};

} // namespace

// What today's cameras write, and what Qt's reader refused by its own 128 MB allocation limit: a 45-megapixel JPEG
// (179 MB as 32-bit pixels), a 24-megapixel 16-bit PNG (192 MB at the 8 bytes a pixel Qt read it at), and a GIF of
// 36 megapixels that only Qt reads.
TEST_F(ImageLimitsTest, PhotographsOfHighResolutionCamerasOpenOnEveryRoad) {
    struct Photo {
        const char* name;
        QSize size;
        QByteArray bytes;
    };
    CI::Png png16;
    png16.width = 6000;
    png16.height = 4000;
    png16.bitDepth = 16;
    png16.row = CI::rgb16BlockRows(6000);
    const Photo photos[] = {
        {"45mp.jpg",
         {8192, 5464},
         CI::jpeg(8192, 5464, CI::JpegColour::Ycc420, CI::JpegScans::Baseline, gradientRows(8192, 5464))},
        {"24mp-16bit.png", {6000, 4000}, CI::png(png16)},
        {"36mp.gif",
         {6000, 6000},
         CI::gif(6000, 6000, {qRgb(48, 96, 160), qRgb(250, 240, 200)},
                 [](int x, int y) { return (x / 500 + y / 500) % 2; })},
    };
    for (const Photo& photo : photos) {
        const QString path = write(photo.name, photo.bytes);
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(photo.name) + ", " + road.name);
            QString reason;
            const QImage image = readNoting(road, path, &reason);
            ASSERT_FALSE(image.isNull()) << qPrintable(reason);
            EXPECT_EQ(image.size(), road.whole ? photo.size : photo.size.scaled(160, 120, Qt::KeepAspectRatio));
        }
    }
}

// Headers that declare more than their files hold: a progressive JPEG of a few hundred bytes declaring 16384 x 16384
// (its coefficients alone would take 1.5 GB, pre-zeroed, on every road, the thumbnail's too) or 32000 x 32000; a
// baseline one whose 16 x 16 pixels of data declare 5760 x 5760 (exported as 199 MB of made-up pixels); photographs
// cut off in the middle of their data; a PNG whose rows run out; a BMP header without its rows (which Qt's reader
// returns as an image of whatever memory held); GIFs announcing more than they hold. Each fails, says why, and costs
// nothing near its declared size.
TEST_F(ImageLimitsTest, FilesThatDeclareMoreThanTheyHoldFailWithTheirReason) {
    const QImage tiny = ImageFixtures::photo(16, 16);
    const QImage photo = ImageFixtures::photo(512, 384);
    const QByteArray progressive = CI::jpeg(tiny, CI::JpegColour::Ycc444, CI::JpegScans::Progressive);
    const QByteArray baseline = CI::jpeg(tiny, CI::JpegColour::Ycc420, CI::JpegScans::Baseline);
    const QByteArray gray = CI::jpeg(tiny, CI::JpegColour::Gray, CI::JpegScans::Baseline);
    const QByteArray whole = CI::jpeg(photo, CI::JpegColour::Ycc420, CI::JpegScans::Baseline);
    const QByteArray wholeProgressive = CI::jpeg(photo, CI::JpegColour::Ycc420, CI::JpegScans::Progressive);
    CI::Png rowsRunOut;
    rowsRunOut.width = 5000;
    rowsRunOut.height = 5000;
    rowsRunOut.row = [](int) { return QByteArray(5000 * 3, '\x7F'); };
    const QByteArray pngRowsRunOut = CI::png(rowsRunOut).left(4000);
    const QString endsEarly = QStringLiteral("The file ends before its image data.");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {"progressive-16384.jpg", CI::withFrameSize(progressive, 16384, 16384), endsEarly},
        {"progressive-32000.jpg", CI::withFrameSize(progressive, 32000, 32000),
         ImageReadFailure::tooLarge(32000, 32000)},
        {"baseline-5760.jpg", CI::withFrameSize(baseline, 5760, 5760), endsEarly},
        {"gray-8000.jpg", CI::withFrameSize(gray, 8000, 8000), endsEarly},
        {"baseline-cut.jpg", whole.left(whole.size() * 3 / 5), endsEarly},
        {"progressive-cut.jpg", wholeProgressive.left(wholeProgressive.size() / 4), endsEarly},
        {"rows-run-out.png", pngRowsRunOut, endsEarly},
        {"header-only.bmp", bmpHeaderOnly(2000, 2000), endsEarly},
        {"60000-square.bmp", bmpHeaderOnly(60000, 60000), ImageReadFailure::tooLarge(60000, 60000)},
        // A progressive JPEG declaring 16384 x 16384 with a stray byte after its start of image, which Qt's reader
        // takes for a JPEG too (found by the fuzzer).
        {"stray-byte-after-start.jpg",
         QByteArray::fromBase64(
             "/9gJ4AAQSkZJRgABAQAAARQVFRUMDxcYFhQUFBQUFBQUFBT/wgARCEAAQAADAREAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAABQQI/"
             "8QAFwEAAwEAAAAAAAAAAAAAAAAAAwQGBf/aAAwDAQACEAMQAAABzamwwClsBEK5tP8A/8QAFRABAQAAAP////////////////////////"
             "////////8BAAAAAAAAAAAAAAAAAAARAP/aAAgBAQABPxA0EQyET//Z"),
         endsEarly},
        // Qt's GIF reader allocates and fills its canvas as soon as a frame is announced, even when only asked what
        // the file is: 26 bytes announcing a frame of 11308 x 11308 (found by the fuzzer), a screen of 16384 x 16384
        // around a frame of 24 x 16.
        {"frame-without-data.gif", QByteArray("GIF89$,,,,,,,,,,,,,,,,,,,;"), endsEarly},
        {"screen-16384.gif", gifScreen(16384), endsEarly},
        // What the fuzzer found: a negative width with a depth far beyond any, whose rows once overflowed their sum.
        {"negative-width.bmp", QByteArray::fromBase64("Qk02Lk1sq1DJJmRF6AeDJkVkgyqiweD/HhAAAAChAAAAAA=="), QString()},
        // A header size Qt's reader does not know makes it read the oldest header, of 16-bit sides: 34 bytes stood for
        // 8607 x 24832 pixels of 24 bits, which Qt allocated before reading no row (found by the fuzzer).
        {"unknown-header-size.bmp", QByteArray::fromBase64("Qk02JLqDAAAAADYAABX/Af8AnyEAnwEAGAAAAAAAAOy6SQ=="),
         endsEarly},
    };
    for (const Case& c : cases) {
        const QString path = write(c.name, c.bytes);
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(c.name) + ", " + road.name);
            const ReadingBudget budget(qint64(3) << 29);
            QString reason;
            EXPECT_TRUE(readNoting(road, path, &reason).isNull());
            EXPECT_EQ(reason, c.reason);
            EXPECT_LT(budget.residentGrowth(), qint64(64) << 20);
        }
    }
}

// Every scan of a progressive file is another pass over its coefficients: a file of every coefficient refined bit by
// bit in a scan of its own (2080 scans in colour, 694 in gray) held a road for a minute at camera sizes. Beyond 100
// scans every JPEG is refused, whatever its colours.
TEST_F(ImageLimitsTest, JpegsOfThousandsOfScansAreRefusedOnEveryRoad) {
    const QImage photo = ImageFixtures::photo(256, 192);
    for (const CI::JpegColour colour : {CI::JpegColour::Ycc420, CI::JpegColour::Gray}) {
        const QString path = write(QStringLiteral("scans%1.jpg").arg(int(colour)),
                                   CI::jpeg(photo, colour, CI::JpegScans::EveryCoefficientRefined));
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(road.name) + (colour == CI::JpegColour::Gray ? ", gray" : ", colour"));
            QString reason;
            EXPECT_TRUE(readNoting(road, path, &reason).isNull());
            EXPECT_EQ(reason, ImageReadFailure::tooManyScans(100));
        }
    }
}

// PNG allows one iCCP chunk. A file of many (here a real profile, twenty that inflate to a mebibyte of zeros each, and
// another real profile) has its first as its profile, and none after it is inflated.
TEST_F(ImageLimitsTest, APngsFirstProfileIsItsProfile) {
    const QByteArray srgb = ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath());
    const QByteArray adobe = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    CI::Png spec;
    spec.width = 32;
    spec.height = 24;
    spec.row = CI::rgbGradientRows(32, 24);
    spec.beforeData.append({"iCCP", CI::iccpData("sRGB", srgb)});
    const QByteArray bomb = CI::iccpOfZeros(1 << 20);
    for (int i = 0; i < 20; ++i)
        spec.beforeData.append({"iCCP", bomb});
    spec.beforeData.append({"iCCP", CI::iccpData("Adobe", adobe)});
    const QString path = write("profiles.png", CI::png(spec));
    EXPECT_EQ(ImageFileHeader::colour(path).icc, srgb);
    QByteArray embedded;
    bool isRaw = false;
    ProfileData profile;
    EXPECT_FALSE(ImageLoading::load(path, isRaw, profile, plainCatalogue(&embedded)).isNull());
    EXPECT_EQ(embedded, srgb);
}

// A profile is inflated only as far as it is one: an iCCP chunk whose stream is 64 MiB of zeros (64 KB in the file) is
// left after its first 128 bytes, which no profile begins with; a real profile is kept to the size its header declares,
// a few bytes of padding after it dropped.
TEST_F(ImageLimitsTest, APngsProfileIsInflatedOnlyAsFarAsItIsOne) {
    CI::Png spec;
    spec.width = 32;
    spec.height = 24;
    spec.row = CI::rgbGradientRows(32, 24);
    spec.beforeData.append({"iCCP", CI::iccpOfZeros(qint64(64) << 20)});
    const QString bomb = write("zeros.png", CI::png(spec));
    {
        const ReadingBudget budget(qint64(1) << 30);
        EXPECT_TRUE(ImageFileHeader::colour(bomb).icc.isEmpty());
        EXPECT_LT(budget.residentGrowth(), qint64(16) << 20);
    }
    const QByteArray srgb = ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath());
    spec.beforeData = {{"iCCP", CI::iccpData("sRGB", srgb + QByteArray(3, '\0'))}};
    EXPECT_EQ(ImageFileHeader::colour(write("padded.png", CI::png(spec))).icc, srgb);
}

// A PNG's reading ends with its last row: compressed data after the rows (here a mebibyte of zeros), which Qt's reader
// inflated to its end, is never read, so that a file whose data after its rows is damaged, or cut off, still gives its
// pixels.
TEST_F(ImageLimitsTest, APngIsReadToItsLastRowAndNoFurther) {
    CI::Png spec;
    spec.width = 64;
    spec.height = 48;
    spec.row = CI::rgbGradientRows(64, 48);
    const QString clean = write("clean.png", CI::png(spec));
    const QImage expected = kRoads[0].read(clean);
    ASSERT_FALSE(expected.isNull());
    spec.trailingZeros = 1 << 20;
    const QString runningOn = write("running-on.png", CI::png(spec));
    spec.trailingInItsOwnChunks = true;
    spec.trailingDamaged = true;
    const QString damaged = write("damaged-after-rows.png", CI::png(spec));
    spec.trailingDamaged = false;
    const QByteArray separate = CI::png(spec);
    const QString cut = write("cut-after-rows.png", separate.left(separate.size() - 600));
    for (const QString& path : {runningOn, damaged, cut}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(kRoads[0].read(path), expected);
        EXPECT_EQ(kRoads[1].read(path).size(), QSize(160, 120));
    }
}
