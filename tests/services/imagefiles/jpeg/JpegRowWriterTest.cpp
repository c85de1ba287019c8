// The RGB JPEG written a band of rows at a time through libjpeg is, byte for byte, the file Qt's own JPEG writer
// makes of the whole image: with and without a colour profile (one large enough to take several APP2 markers), with
// texts and resolutions of its own, at sizes that end inside a block. A writer that is not finished leaves nothing.
#include "jpeg/JpegRowWriter.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageSaving.h"
#include "ProfileService.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray qtJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(-1);
    return writer.write(image) ? bytes : QByteArray();
}

// Adobe RGB's profile grown past what one APP2 marker holds: unreferenced bytes after its tags, its size field
// telling the new length.
QByteArray largeProfile() {
    QByteArray icc = ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath());
    icc.append(150000 - icc.size(), '\0');
    qToBigEndian<quint32>(quint32(icc.size()), icc.data());
    return icc;
}

int app2Markers(const QByteArray& file) {
    int count = 0;
    qsizetype at = 2;
    while (at + 4 <= file.size() && uchar(file[at]) == 0xFF && uchar(file[at + 1]) != 0xDA) {
        count += uchar(file[at + 1]) == 0xE2 ? 1 : 0;
        at += 2 + qFromBigEndian<quint16>(file.constData() + at + 2);
    }
    return count;
}

class JpegRowWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(JpegRowWriterTest, TheFileIsQtsByteForByte) {
    const QColorSpace adobe = QColorSpace::fromIccProfile(ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath()));
    const QColorSpace large = QColorSpace::fromIccProfile(largeProfile());
    ASSERT_TRUE(adobe.isValid());
    ASSERT_TRUE(large.isValid());
    enum Profile { Untagged, Adobe, Large };
    const struct {
        const char* name;
        int width, height, band;
        Profile profile;
        int dotsPerMeter; // 0: a new image's own
        const char* text; // key and value, when given
        int app2;
    } cases[] = {
        {"one pixel", 1, 1, 1, Adobe, 0, nullptr, 1},
        {"inside one block, untagged", 17, 9, 2, Untagged, 0, nullptr, 0},
        {"rows one at a time, 96 dpi", 97, 40, 1, Adobe, 3780, nullptr, 1},
        {"uneven bands, 40 dots a centimetre", 161, 121, 7, Adobe, 4000, nullptr, 1},
        {"a profile over three markers", 300, 33, 16, Large, 0, nullptr, 3},
        {"texts, the whole image at once", 640, 16, 16, Adobe, 0, "Description", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = ImageFixtures::photo(c.width, c.height);
        if (c.profile != Untagged) {
            image.setColorSpace(c.profile == Adobe ? adobe : large);
        }
        if (c.dotsPerMeter > 0) {
            image.setDotsPerMeterX(c.dotsPerMeter);
            image.setDotsPerMeterY(c.dotsPerMeter + 13);
        }
        if (c.text) {
            image.setText(QString::fromLatin1(c.text), QStringLiteral("Gradients über Rauschen"));
            image.setText(QStringLiteral("Author"), QStringLiteral("A. Tester"));
        }
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
        std::unique_ptr<JpegRowWriter> writer = JpegRowWriter::openRgb(path, c.width, c.height, image.copy(0, 0, 1, 1));
        ASSERT_TRUE(writer);
        for (int first = 0; first < c.height; first += c.band) {
            ASSERT_TRUE(
                writer->writeRows(image.constScanLine(first), image.bytesPerLine(), qMin(c.band, c.height - first)));
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "the file appears only once whole";
        ASSERT_TRUE(writer->commit());
        const QByteArray ours = ImageFixtures::fileBytes(path);
        const QByteArray theirs = qtJpeg(image);
        ASSERT_FALSE(theirs.isEmpty());
        EXPECT_EQ(ours, theirs) << ours.size() << " bytes against " << theirs.size();
        EXPECT_EQ(app2Markers(ours), c.app2);
    }
}

TEST_F(JpegRowWriterTest, AWriterThatIsNotFinishedLeavesNothingAndTooManyRowsFail) {
    const QImage image = ImageFixtures::photo(64, 32);
    const QString path = dir.filePath(QStringLiteral("out.jpg"));
    {
        std::unique_ptr<JpegRowWriter> writer = JpegRowWriter::openRgb(path, 64, 32, image.copy(0, 0, 1, 1));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->writeRows(image.constBits(), image.bytesPerLine(), 16));
        EXPECT_FALSE(writer->commit()) << "half the rows";
        EXPECT_FALSE(writer->writeRows(image.constBits(), image.bytesPerLine(), 32)) << "past the last row";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Only 32-bit RGB rows are taken; a folder that does not exist gives no writer.
    EXPECT_FALSE(JpegRowWriter::openRgb(path, 4, 4, image.copy(0, 0, 1, 1).convertToFormat(QImage::Format_Grayscale8)));
    EXPECT_FALSE(JpegRowWriter::openRgb(dir.filePath(QStringLiteral("missing/out.jpg")), 4, 4, image.copy(0, 0, 1, 1)));
}

// An export's rows to JPEG go through the writer and store what Qt's writer stored of the whole image.
TEST_F(JpegRowWriterTest, AnExportsRowsToJpegTakeTheWriter) {
    if (!Global::shared()->profileService) {
        Global::shared()->initialize();
    }
    const ImageSaving::Resolver resolve = [](const ProfileData& p) {
        return Global::shared()->profileService->resolveProfileToPath(p);
    };
    const QImage image = ImageFixtures::photo(300, 200);
    for (const char* name : {"Adobe RGB (1998)", "sRGB"}) {
        SCOPED_TRACE(name);
        const ProfileData profile = Global::shared()->profileService->getProfileByName(QString::fromLatin1(name));
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".jpeg"));
        std::unique_ptr<ImageRowWriter> writer =
            ImageSaving::openRows(path, QStringLiteral("JPEG"), profile, image.width(), image.height(), resolve);
        ASSERT_TRUE(dynamic_cast<JpegRowWriter*>(writer.get()));
        ASSERT_TRUE(writer->writeRows(image.constBits(), image.bytesPerLine(), image.height()));
        ASSERT_TRUE(writer->commit());
        const QString whole = dir.filePath(QString::fromLatin1(name) + QStringLiteral("-whole.jpeg"));
        ASSERT_TRUE(ImageSaving::save(image, whole, QStringLiteral("JPEG"), profile, resolve));
        EXPECT_EQ(ImageFixtures::fileBytes(path), ImageFixtures::fileBytes(whole));
    }
}
