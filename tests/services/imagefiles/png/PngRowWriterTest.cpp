// The PNG written a band at a time with its deflate spread over the band threads: the pixels come back as they went
// in, through Qt's reader and through ImageMagick's; every chunk but the image data is the one Qt's own writer gives
// the same image; and the file is about the size of Qt's.
#include "png/PngRowWriter.h"
#include "Global.h"
#include "ImageFixtures.h"
#include "ImageSaving.h"
#include "ProfileService.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

struct Chunk {
    QByteArray type;
    QByteArray data;
    bool operator==(const Chunk& o) const { return type == o.type && data == o.data; }
};

// Every chunk of a PNG file but the image data; the image data's chunk count in `dataChunks`.
QList<Chunk> chunksBesidesData(const QByteArray& file, int* dataChunks) {
    QList<Chunk> chunks;
    *dataChunks = 0;
    qsizetype at = 8;
    while (at + 12 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (type == "IDAT") {
            ++*dataChunks;
        } else {
            chunks.append({type, file.mid(at + 8, qsizetype(length))});
        }
        at += 12 + qsizetype(length);
    }
    return chunks;
}

QByteArray qtPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    return bytes;
}

// The same red, green and blue in every pixel, whatever colour space either image is tagged with.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if ((a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu)) {
                return false;
            }
        }
    }
    return true;
}

class PngRowWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(PngRowWriterTest, ThePixelsComeBackAndEveryOtherChunkIsQtsOwn) {
    const QColorSpace adobe = QColorSpace::fromIccProfile(ImageFixtures::fileBytes(ImageFixtures::adobeProfilePath()));
    ASSERT_TRUE(adobe.isValid());
    const struct {
        const char* name;
        int width, height, band;
        bool tagged;
    } cases[] = {
        {"one pixel", 1, 1, 1, true},
        {"three by two, untagged", 3, 2, 1, false},
        {"rows one at a time", 97, 40, 1, true},
        {"uneven bands, several pieces a band", 700, 450, 333, true},
        {"the whole image at once", 700, 450, 450, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = ImageFixtures::photo(c.width, c.height);
        if (c.tagged) {
            image.setColorSpace(adobe);
        }
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        std::unique_ptr<PngRowWriter> writer = PngRowWriter::open(path, c.width, c.height, image.copy(0, 0, 1, 1));
        ASSERT_TRUE(writer);
        for (int first = 0; first < c.height; first += c.band) {
            ASSERT_TRUE(
                writer->writeRows(image.constScanLine(first), image.bytesPerLine(), qMin(c.band, c.height - first)));
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << "the file appears only once whole";
        ASSERT_TRUE(writer->commit());
        const QByteArray ours = ImageFixtures::fileBytes(path);
        const QByteArray theirs = qtPng(image);
        int ourData = 0, theirData = 0;
        EXPECT_EQ(chunksBesidesData(ours, &ourData), chunksBesidesData(theirs, &theirData));
        EXPECT_GE(ourData, 1);
        // Bands of many rows compress within 1 % of one deflate stream (and a few bytes for the tiny images).
        if (c.band >= 64 || c.band == c.height) {
            EXPECT_LE(std::abs(ours.size() - theirs.size()), theirs.size() / 100 + 16)
                << ours.size() << " against " << theirs.size();
        }
        const QImage read(path);
        ASSERT_FALSE(read.isNull());
        EXPECT_TRUE(samePixels(read, image));
        EXPECT_EQ(read.colorSpace(), image.colorSpace());
        // ImageMagick's decoder shares no code with Qt's.
        if (!QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
            QProcess convert;
            convert.start(QStringLiteral("convert"),
                          {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
            ASSERT_TRUE(convert.waitForFinished(60000));
            const QByteArray rgb = convert.readAllStandardOutput();
            ASSERT_EQ(rgb.size(), qsizetype(c.width) * c.height * 3);
            const QImage decoded = QImage(reinterpret_cast<const uchar*>(rgb.constData()), c.width, c.height,
                                          c.width * 3, QImage::Format_RGB888)
                                       .convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(samePixels(decoded, image));
        }
    }
}

TEST_F(PngRowWriterTest, AWriterThatIsNotFinishedLeavesNothingAndTooManyRowsFail) {
    const QImage image = ImageFixtures::photo(64, 32);
    const QString path = dir.filePath(QStringLiteral("out.png"));
    {
        std::unique_ptr<PngRowWriter> writer = PngRowWriter::open(path, 64, 32, image.copy(0, 0, 1, 1));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->writeRows(image.constBits(), image.bytesPerLine(), 16));
        EXPECT_FALSE(writer->commit()) << "half the rows";
        EXPECT_FALSE(writer->writeRows(image.constBits(), image.bytesPerLine(), 32)) << "past the last row";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Qt writes an image with transparency as RGBA: another header, which these writers do not make.
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    EXPECT_FALSE(PngRowWriter::open(path, 4, 4, alpha));
}

// Saving a PNG of an export's 32-bit RGB pixels goes through the writer and stores what Qt's writer stored.
TEST_F(PngRowWriterTest, SavingAPngOfRgbPixelsTakesTheWriter) {
    if (!Global::shared()->profileService) {
        Global::shared()->initialize();
    }
    const ProfileData adobe = Global::shared()->profileService->getProfileByName("Adobe RGB (1998)");
    const ImageSaving::Resolver resolve = [](const ProfileData& p) {
        return Global::shared()->profileService->resolveProfileToPath(p);
    };
    const QImage image = ImageFixtures::photo(300, 200);
    const QString path = dir.filePath(QStringLiteral("saved.png"));
    ASSERT_TRUE(ImageSaving::save(image, path, QStringLiteral("PNG"), adobe, resolve));
    QImage tagged = image;
    tagged.setColorSpace(QColorSpace::fromIccProfile(ImageFixtures::fileBytes(resolve(adobe))));
    int ours = 0, theirs = 0;
    EXPECT_EQ(chunksBesidesData(ImageFixtures::fileBytes(path), &ours), chunksBesidesData(qtPng(tagged), &theirs));
    EXPECT_TRUE(samePixels(QImage(path), image));
}
