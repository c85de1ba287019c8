#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ImageServicesWrapper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace {

// The fixture's camera space is linear sRGB. Expected 8-bit values of its grey (linear 0.18) and colour
// (linear sRGB 0.5, 0.2, 0.1) patches in each working space, computed from the spaces' published primaries
// and white points (Bradford adaptation for the D50 spaces) and the curves of the compiled-in profiles: sRGB
// and Display P3 the sRGB curve, Adobe RGB (1998) and Wide Gamut RGB gamma 563/256, ProPhoto RGB gamma 461/256,
// Rec. 2020 gamma 2.4 (BT.1886).
struct Development {
    const char* name;
    const char* usedName;
    int grey;
    int r, g, b;
};
const Development kDevelopments[] = {
    {"sRGB", "sRGB", 118, 188, 124, 89},
    {"Adobe RGB (1998)", "Adobe RGB (1998)", 117, 171, 123, 91},
    {"Wide Gamut RGB", "Wide Gamut RGB", 117, 164, 129, 94},
    {"ProPhoto RGB", "ProPhoto RGB", 98, 141, 112, 78},
    {"Display P3", "Display P3", 118, 178, 126, 95},
    {"Rec. 2020", "Rec. 2020", 125, 171, 136, 104},
    // An empty name means ProPhoto RGB; a name outside the table develops as Wide Gamut RGB.
    {"", "ProPhoto RGB", 98, 141, 112, 78},
    {"My Custom Space", "My Custom Space", 117, 164, 129, 94},
    {"srgb", "srgb", 117, 164, 129, 94},
};
constexpr int kTolerance = 2;

class RawDevelopment : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dng = dir.filePath("cfa.dng");
        ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, kWidth, kHeight, 0.18, {0.5, 0.2, 0.1}));
    }
    static void expectPatches(const QImage& image, const Development& d, int scale) {
        ASSERT_FALSE(image.isNull()) << d.name;
        EXPECT_EQ(image.width(), kWidth / scale) << d.name;
        EXPECT_EQ(image.height(), kHeight / scale) << d.name;
        const int y = image.height() / 2;
        const QRgb white = image.pixel(image.width() / 6, y);
        const QRgb grey = image.pixel(image.width() / 2, y);
        const QRgb colour = image.pixel(5 * image.width() / 6, y);
        EXPECT_EQ(white, qRgb(255, 255, 255)) << d.name;
        EXPECT_NEAR(qGreen(grey), d.grey, kTolerance) << d.name;
        EXPECT_NEAR(qRed(colour), d.r, kTolerance) << d.name;
        EXPECT_NEAR(qGreen(colour), d.g, kTolerance) << d.name;
        EXPECT_NEAR(qBlue(colour), d.b, kTolerance) << d.name;
    }
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".part"); }

    static constexpr int kWidth = 96;
    static constexpr int kHeight = 64;
    QTemporaryDir dir;
    QString dng;
};

TEST_F(RawDevelopment, DevelopsIntoEachWorkingSpaceWithItsCurve) {
    for (const Development& d : kDevelopments) {
        QString resourceId = "stale";
        QString used;
        const QString tiff = dir.filePath("work.tiff");
        ASSERT_TRUE(ImageServices::openRawAndConvert2Tiff(dng, tiff, resourceId, used, false, d.name)) << d.name;
        EXPECT_EQ(used, QString(d.usedName));
        const QImage image(tiff);
        expectPatches(image, d, 1);
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();

    // The resource of the space used comes back; a name without one gives none.
    QString resourceId;
    QString used;
    ASSERT_TRUE(ImageServices::openRawAndConvert2Tiff(dng, dir.filePath("w.tiff"), resourceId, used, true, ""));
    EXPECT_EQ(resourceId, QString(":/ICC Profiles/ProPhoto RGB.icc"));
    ASSERT_TRUE(ImageServices::openRawAndConvert2Tiff(dng, dir.filePath("w.tiff"), resourceId, used, true, "Mine"));
    EXPECT_TRUE(resourceId.isEmpty());
}

TEST_F(RawDevelopment, InMemoryDevelopmentMatchesTheWorkingFile) {
    for (const Development& d : {kDevelopments[0], kDevelopments[4]}) {
        QString resourceId;
        QString used;
        const QImage image = ImageServices::openRawAndGetQImage(dng, resourceId, used, false, d.name);
        EXPECT_EQ(image.format(), QImage::Format_RGB888);
        expectPatches(image, d, 1);
    }
    QString resourceId;
    QString used;
    expectPatches(ImageServices::openRawAndGetQImage(dng, resourceId, used, true, "sRGB"), kDevelopments[0], 2);
}

TEST_F(RawDevelopment, MissingOrForeignFilesFail) {
    QString resourceId;
    QString used;
    const QString tiff = dir.filePath("work.tiff");
    EXPECT_FALSE(ImageServices::openRawAndConvert2Tiff(dir.filePath("gone.nef"), tiff, resourceId, used, false, ""));
    EXPECT_TRUE(ImageServices::openRawAndGetQImage(dir.filePath("gone.nef"), resourceId, used, false, "").isNull());
    QFile junk(dir.filePath("junk.cr2"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_FALSE(ImageServices::openRawAndConvert2Tiff(junk.fileName(), tiff, resourceId, used, false, "sRGB"));
    EXPECT_FALSE(QFile::exists(tiff));
    EXPECT_TRUE(leftovers().isEmpty());
}

// The loading queue and an export task may develop the same file at once; both name the same working file.
// Each must end with a whole file in place and nothing half written left behind.
TEST_F(RawDevelopment, ConcurrentDevelopmentsOfOneFileLeaveOneWholeFile) {
    const QString tiff = dir.filePath("shared.tiff");
    ASSERT_TRUE(QFile(tiff).open(QIODevice::WriteOnly)); // an older, empty working file is replaced
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            QString resourceId;
            QString used;
            if (ImageServices::openRawAndConvert2Tiff(dng, tiff, resourceId, used, false,
                                                      i % 2 ? "sRGB" : "Display P3")) {
                ++successes;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(successes.load(), 4);
    const QImage image(tiff);
    EXPECT_EQ(image.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(RawDevelopment, ThumbnailIsAHalfSizeDevelopmentInMemory) {
    const ImageServicesWrapper wrapper;
    const QImage thumbnail = wrapper.loadRawThumbnail(dng);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.format(), QImage::Format_RGB888);
    EXPECT_EQ(thumbnail.size(), QSize(kWidth / 2, kHeight / 2));
    // No automatic brightening: the sensor's white stays at the top and the grey is not lifted.
    const QRgb grey = thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2);
    EXPECT_LT(qGreen(grey), 140);

    // A capitalised DNG extension is still a RAW file; a file of any other kind never goes to LibRaw, on this road as
    // on the load's, whatever it holds.
    const QString upper = dir.filePath("CAPS.DNG");
    ASSERT_TRUE(QFile::copy(dng, upper));
    EXPECT_TRUE(wrapper.isRawType(upper));
    EXPECT_EQ(wrapper.loadThumbnail(upper).size(), QSize(kWidth / 2, kHeight / 2));
    const QString unknown = dir.filePath("raw.xyz");
    ASSERT_TRUE(QFile::copy(dng, unknown));
    EXPECT_TRUE(wrapper.loadThumbnail(unknown).isNull());
    EXPECT_TRUE(wrapper.loadThumbnail(dir.filePath("missing.xyz")).isNull());
}

} // namespace
