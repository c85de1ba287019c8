#include "CraftedRaw.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageServicesWrapper.h"
#include "ReadingBudget.h"
#include "raw/RawDeveloper.h"
#include "reading/ImageReadFailure.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Camera RAW files LibRaw would develop into something that is not the photograph (a picture made up where the data
// are missing, black where there were none), or at a cost far beyond what the file holds. Each is refused, on the
// thumbnail's road and the load's alike, with its reason, before LibRaw allocates the picture it declares.
struct HostileRaw {
    const char* name;
    QByteArray (*make)();
    const char* reason; // a part of the reason the user reads
};

const HostileRaw kHostile[] = {
    {"declaring 30000 x 30000", [] { return CraftedRaw::dngOfOneSharedTile(30000); }, "30,000 x 30,000 pixels"},
    {"every tile the one tile the file holds", [] { return CraftedRaw::dngOfOneSharedTile(4096); },
     "tiles share their data"},
    {"12000 a side in streams of 64 bytes", [] { return CraftedRaw::dngOfStarvedTiles(12000); },
     "too few for the 262144 samples"},
    {"1023 of its 1024 tiles past the end", CraftedRaw::dngWithTilesPastTheEnd, "past the end"},
    {"a stream cut at 2 KB of 2 MB", [] { return CraftedRaw::dngOfCutStream(false); },
     "too few for the 1048576 samples"},
    {"the file cut 2 KB into its stream", [] { return CraftedRaw::dngOfCutStream(true); }, "past the end"},
    {"tiles 0 pixels wide", CraftedRaw::dngOfZeroWidthTiles, "directory of images cannot be read"},
    {"the stream ending with the file", CraftedRaw::dngEndingInItsStream, "The file ends before its image data."},
    {"a stream broken by a marker", CraftedRaw::dngOfDamagedStream, "damaged at byte"},
    {"a TIFF of a mosaic whose tiles hold no stream", CraftedRaw::cfaTiffWithoutItsStreams, "LibRaw found"},
    {"a TIFF of a mosaic whose tiles all point at its one tile",
     [] { return CraftedRaw::cfaTiffOfOneSharedTile(4096); }, "LibRaw found"},
    {"zeros of a size LibRaw knows", [] { return QByteArray(CraftedRaw::kSizeLibRawKnows, '\0'); },
     "every sample is 0"},
};

// What refusing one may cost: far less than any of the declared pictures (the smallest, 64 megapixels, develops in
// 640 MB).
constexpr qint64 kResidentBudget = qint64(128) << 20;

class RawLimits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(ImageFixtures::writeBytes(path, bytes));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(RawLimits, RefusesWhatTheFileDoesNotHoldOnEveryRoadWithItsReason) {
    for (const HostileRaw& c : kHostile) {
        const QString path = write("hostile.nef", c.make());
        for (const bool thumbnail : {true, false}) {
            const ReadingBudget budget(qint64(1) << 30);
            const ImageReadFailure::Scope reading;
            const QImage image = thumbnail ? RawDeveloper::thumbnail(path)
                                           : RawDeveloper::developToImage(path, false, QStringLiteral("sRGB"));
            EXPECT_TRUE(image.isNull()) << c.name;
            EXPECT_TRUE(reading.reason().contains(QLatin1String(c.reason)))
                << c.name << ": " << reading.reason().toStdString();
            EXPECT_LT(budget.residentGrowth(), kResidentBudget) << c.name;
        }
    }
}

TEST_F(RawLimits, ValidDngsStillDevelop) {
    // Lossless JPEG tiles, and uncompressed ones, of a photograph.
    for (const quint16 compression : {quint16(7), quint16(1)}) {
        const QString path = write("valid.dng", CraftedRaw::dng(CraftedRaw::photoDng(512, 384, 256, compression)));
        const ImageReadFailure::Scope reading;
        EXPECT_EQ(RawDeveloper::thumbnail(path).size(), QSize(256, 192)) << compression;
        EXPECT_EQ(RawDeveloper::developToImage(path, false, QStringLiteral("sRGB")).size(), QSize(512, 384));
        EXPECT_TRUE(reading.reason().isEmpty()) << reading.reason().toStdString();
    }
}

TEST_F(RawLimits, TheThumbnailsShareIsItsRawDataAndHalfSizeDevelopment) {
    const QString path = write("valid.dng", CraftedRaw::dng(CraftedRaw::photoDng(512, 384, 256, 7)));
    // 16-bit photosites, LibRaw's four 16-bit channels of the half-size image and its 8-bit RGB copy.
    EXPECT_EQ(RawDeveloper::thumbnailMemory(path), 512 * 384 * 2 + 256 * 192 * (8 + 3));
    // The catalogue asks the same of the image services.
    EXPECT_EQ(ImageServicesWrapper().thumbnailMemory(path), RawDeveloper::thumbnailMemory(path));
    EXPECT_EQ(RawDeveloper::thumbnailMemory(write("zeros.nef", QByteArray(1000, '\0'))), 0);
}

// One rule sends a file to LibRaw, the same for the thumbnail as for the load: a file of a size LibRaw knows is
// not developed because of its size when its name does not say it is a RAW file.
TEST_F(RawLimits, OnlyRawFilesGoToLibRawOnEveryRoad) {
    if (!Global::shared()->profileService || !Global::shared()->imageServicesWrapper)
        Global::shared()->initialize();
    const ImageServicesWrapper images;
    const QString dng = write("valid.dng", CraftedRaw::dng(CraftedRaw::photoDng(512, 384, 256, 7)));
    const QString unknown = write("valid.raw", ImageFixtures::fileBytes(dng));
    EXPECT_FALSE(images.loadThumbnail(dng).isNull());
    EXPECT_TRUE(images.loadThumbnail(unknown).isNull());
    bool isRaw = false;
    ProfileData profile;
    EXPECT_TRUE(images.loadImage(unknown, isRaw, profile).isNull());
    EXPECT_FALSE(isRaw);

    // The reason reaches the load's caller (the preview and the export show it).
    const QString zeros = write("zeros.nef", QByteArray(CraftedRaw::kSizeLibRawKnows, '\0'));
    QString failure;
    EXPECT_TRUE(images.loadImage(zeros, isRaw, profile, &failure).isNull());
    EXPECT_TRUE(isRaw);
    EXPECT_TRUE(failure.contains("every sample is 0")) << failure.toStdString();
    failure.clear();
    EXPECT_TRUE(images.loadThumbnail(zeros, nullptr, &failure).isNull());
    EXPECT_TRUE(failure.contains("every sample is 0")) << failure.toStdString();
}

} // namespace
