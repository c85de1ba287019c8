#include "IccFile.h"
#include "ImageFileHeader.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "LogCapture.h"
#include "PhotoFixtures.h"
#include "ReadingBudget.h"
#include "cmyk/CmykJpegReader.h"
#include "cmyk/CmykTiffReader.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Files the fuzzers found. Each must be refused before anything the size of what it declares is allocated
// or decoded; the message of the library that would have done so shows that it did.
struct HostileFile {
    const char* name;
    QImage (*load)(const QString&);
    const char* what;
    const char* messageOfTheFault;
};

const HostileFile kFiles[] = {
    {"grid-with-oversized-tile.heic", ImageServices::loadHEICImage,
     "an 8 x 6 grid whose tile declares 28530 x 28518 pixels", "Decoder plugin generated an error"},
};

// Photographs whose headers declare more than their data holds, or a read unit no image needs. Every road a photo
// takes in (what the file says of its colours, its CMYK samples, the loaded image, the thumbnail source) must
// give its failure value having written nothing near the declared size: the peak resident size may rise by at
// most kResidentBudget, and an allocation of more than kMappedBudget fails as on a machine without the room.
constexpr qint64 kResidentBudget = qint64(512) << 20;
constexpr qint64 kMappedBudget = qint64(3) << 29;

struct HostilePhoto {
    const char* name;
    const char* what;
};

const HostilePhoto kPhotos[] = {
    {"cmyk-jpeg-declaring-8192-square.jpg",
     "a CMYK JPEG of 16 x 12 pixels whose frame header says 8192 x 8192: libjpeg made up the rest of the rows, "
     "which were then converted"},
    {"cmyk-jpeg-progressive-without-dc-scan.jpg",
     "a progressive YCCK JPEG whose DC scans are missing: samples from coefficients no scan coded"},
    {"cmyk-jpeg-without-its-black-scan.jpg",
     "a sequential CMYK JPEG of one scan a component, its black scan missing: black made of libjpeg's zeros"},
    {"cmyk-tiff-declaring-16384-square.tif",
     "a separated TIFF of 172 bytes declaring 16384 x 16384 pixels in one LZW strip: 1 GiB of samples written "
     "before its first row failed"},
    {"cmyk-tiff-640-samples-a-pixel.tif",
     "a separated TIFF 2^20 pixels wide with 636 extra samples: a row buffer of 1.25 GiB"},
    {"png-header-chunk-declaring-2-gigabytes.png", "a PNG whose IHDR chunk says 2 GiB: read into one buffer"},
};

ImageLoading::Catalogue builtInCatalogue() {
    ImageLoading::Catalogue c;
    c.defaultRawProfile = [] { return ProfileData(); };
    c.byName = [](const QString& name) {
        ProfileData p;
        p.builtInProfile = name == "ProPhoto RGB" ? BuiltInProfile::ProPhotoRgb : BuiltInProfile::SRgb;
        p.description = name;
        return p;
    };
    c.fromEmbedded = [](const QByteArray&, const QString&) { return ProfileData(); };
    c.noProfileText = "No Profile";
    return c;
}

} // namespace

TEST(HostileImageFiles, AreRefusedBeforeDecoding) {
    for (const HostileFile& file : kFiles) {
        const QString path = QStringLiteral(VD_TEST_DATA_DIR "/") + QLatin1String(file.name);
        ASSERT_TRUE(QFile::exists(path)) << file.name;
        LogCapture log;
        EXPECT_TRUE(file.load(path).isNull()) << file.what;
        EXPECT_FALSE(log.all().contains(QLatin1String(file.messageOfTheFault))) << file.what << "\n"
                                                                                << qPrintable(log.all());
    }
}

// A colour description whose values libheif does not know: the pixels are read, the profile is not, and
// the record libheif hands over with its refusal is released (make test-asan checks that no byte leaks).
TEST(HostileImageFiles, UnknownNclxValuesGiveThePixelsWithoutAProfile) {
    const QImage image =
        ImageServices::loadHEICImage(QStringLiteral(VD_TEST_DATA_DIR "/nclx-with-unknown-values.heic"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(8, 6));
    EXPECT_FALSE(image.colorSpace().isValid());
}

TEST(HostileImageFiles, PhotosThatDeclareMoreThanTheyHoldAreRefusedWithoutTheRoom) {
    for (const HostilePhoto& photo : kPhotos) {
        SCOPED_TRACE(photo.what);
        const QString path = QStringLiteral(VD_TEST_DATA_DIR "/") + QLatin1String(photo.name);
        ASSERT_TRUE(QFile::exists(path)) << photo.name;
        const ReadingBudget budget(kMappedBudget);
        const ImageFileColour colour = ImageFileHeader::colour(path);
        if (colour.pixels == ImageFileColour::Pixels::Cmyk) {
            EXPECT_FALSE(CmykTiffReader::read(path).isValid());
            EXPECT_FALSE(CmykJpegReader::read(path).isValid());
            EXPECT_FALSE(CmykJpegReader::read(path, QSize(160, 120)).isValid());
        }
        bool isRaw = true;
        ProfileData profile;
        EXPECT_TRUE(ImageLoading::load(path, isRaw, profile, builtInCatalogue()).isNull());
        EXPECT_TRUE(ImageLoading::thumbnailSource(path).isNull());
        EXPECT_LT(budget.residentGrowth(), kResidentBudget);
    }
}

// A profile file is read into a buffer of its own size, not of the largest size a profile may have (which every
// profile read from a file, and every image written with one, would have kept).
TEST(HostileImageFiles, ProfileFilesAreReadIntoBuffersOfTheirSize) {
    const QString path = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    const ReadingBudget budget(qint64(16) << 20);
    ASSERT_TRUE(budget.isLimited());
    const QByteArray icc = IccFile::read(path);
    EXPECT_EQ(icc.size(), QFileInfo(path).size());
    EXPECT_LT(icc.capacity(), 2 * icc.size());
}

// Every scan of a progressive file is another pass over the coefficients of its components, however little data
// it carries, and a valid progression may have thousands: one of 4096 x 4096 pixels in 2776 scans (every
// coefficient in a scan of its own, refined bit by bit; 390 KB) took 11 s to decode, its baseline form 0.06 s.
// Beyond 100 scans, where libtiff stops the JPEG data of a TIFF too, a file is refused; files of several scans
// within it are read (the scans are watched for components none codes).
TEST(HostileImageFiles, JpegsOfManyScansAreReadUpTo100) {
    using PhotoFixtures::Scans;
    QTemporaryDir dir;
    const QString baseline = dir.filePath("baseline.jpg");
    ASSERT_TRUE(PhotoFixtures::writePlainCmykJpeg(baseline, {}));
    const CmykSamples reference = CmykJpegReader::read(baseline);
    ASSERT_TRUE(reference.isValid());
    // The same coefficients in one scan, in libjpeg's progression or in one sequential scan a component: the same
    // samples.
    for (const Scans scans : {Scans::Progressive, Scans::OneAComponent}) {
        const QString path = dir.filePath(QStringLiteral("scans%1.jpg").arg(int(scans)));
        ASSERT_TRUE(PhotoFixtures::writePlainCmykJpeg(path, {}, scans));
        EXPECT_EQ(CmykJpegReader::read(path).bytes, reference.bytes) << int(scans);
    }
    const QString everyCoefficient = dir.filePath("256-scans.jpg");
    ASSERT_TRUE(PhotoFixtures::writePlainCmykJpeg(everyCoefficient, {}, Scans::EachCoefficient));
    EXPECT_FALSE(CmykJpegReader::read(everyCoefficient).isValid());
    EXPECT_FALSE(CmykJpegReader::read(everyCoefficient, QSize(160, 120)).isValid());
}
