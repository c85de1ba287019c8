// A disk that fills while a file is written: every writer reports the failure and leaves nothing behind, neither at
// the destination nor half a file beside it. The full disk is a file-size limit on this process, so that the
// system refuses writes past it as a full disk does.
#include "FailingDisks.h"
#include "ImageFixtures.h"
#include "ImageSaving.h"
#include "ImageServices.h"
#include "cmyk/CmykImageWriter.h"
#include "reading/ImageReadFailure.h"
#include "writing/ImageRowWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Well under what any of these files needs: noise compresses little.
constexpr rlim_t kLimit = 16 * 1024;

class FullDiskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
    const QImage photo = ImageFixtures::photo(1200, 800);
};

} // namespace

TEST_F(FullDiskTest, WholeImageWritersFailAndLeaveNothing) {
    const ProfileData adobe = ImageFixtures::fileProfile(ImageFixtures::adobeProfilePath());
    for (const char* format : {"TIFF", "DNG", "PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("full.") + QString::fromLatin1(format).toLower());
        bool saved = true;
        {
            FileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.set());
            saved = ImageSaving::save(photo, path, QString::fromLatin1(format), adobe, &ImageFixtures::resolveFile);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(entries(), QStringList());
        // The same writer with room to spare writes the file.
        EXPECT_TRUE(ImageSaving::save(photo, path, QString::fromLatin1(format), adobe, &ImageFixtures::resolveFile));
        EXPECT_TRUE(QFile::remove(path));
    }
}

TEST_F(FullDiskTest, RowWritersFailAndLeaveNothing) {
    QByteArray inks(photo.width() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < inks.size(); ++i)
        inks[i] = char((i * 37) & 0xFF);
    const struct {
        const char* format;
        bool cmyk;
    } cases[] = {{"TIFF", false}, {"PNG", false}, {"JPEG", false}, {"TIFF", true}, {"JPEG", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.cmyk ? " CMYK" : " RGB"));
        const QString path = dir.filePath(QStringLiteral("rows.") + QString::fromLatin1(c.format).toLower());
        bool written = true;
        {
            FileSizeLimit limit(kLimit);
            ASSERT_TRUE(limit.set());
            std::unique_ptr<ImageRowWriter> writer =
                c.cmyk ? CmykImageWriter::openRows(path, QString::fromLatin1(c.format),
                                                   ImageFixtures::cmykProfilePath(), photo.width(), photo.height())
                       : ImageSaving::openRows(path, QString::fromLatin1(c.format),
                                               ImageFixtures::fileProfile(ImageFixtures::srgbProfilePath()),
                                               photo.width(), photo.height(), &ImageFixtures::resolveFile);
            // A writer may already fail to open: the CMYK JPEG's profile alone is larger than the limit.
            written = writer != nullptr;
            for (int y = 0; y < photo.height() && written; y += 100) {
                const uchar* rows = c.cmyk ? reinterpret_cast<const uchar*>(inks.constData()) : photo.constScanLine(y);
                written = writer->writeRows(rows, c.cmyk ? 0 : photo.bytesPerLine(), 100);
            }
            written = written && writer->commit();
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(entries(), QStringList());
    }
}

// LibRaw's TIFF writer reports no failed write: a working TIFF cut short by the full disk is still a failure, and
// its reason names the folder and the system's cause, never the RAW file, which is sound.
TEST_F(FullDiskTest, ARawDevelopmentCutShortFails) {
    const QString raw = dir.filePath(QStringLiteral("cfa.dng"));
    ASSERT_TRUE(ImageFixtures::writeCfaDng(raw, 256, 192, 0.2, {0.4, 0.2, 0.1}));
    const QString working = dir.filePath(QStringLiteral("working.tif"));
    QString resource, used;
    bool developed = true;
    QString reason;
    {
        FileSizeLimit limit(kLimit);
        ASSERT_TRUE(limit.set());
        const ImageReadFailure::Scope scope;
        developed = ImageServices::openRawAndConvert2Tiff(raw, working, resource, used, false, QStringLiteral("sRGB"));
        reason = scope.reasonFor(raw);
    }
    EXPECT_FALSE(developed);
    EXPECT_EQ(reason, QStringLiteral("Its developed copy could not be written to ") + dir.path() + ": " +
                          QString::fromLocal8Bit(std::strerror(EFBIG)) + ".");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("cfa.dng")});
    EXPECT_TRUE(ImageServices::openRawAndConvert2Tiff(raw, working, resource, used, false, QStringLiteral("sRGB")));
}

// Files small enough for Qt's write buffer to hold them whole, through the writers that write through it (Qt's own
// writers for the formats the row writers do not take, and the HEIC writer): the buffer is flushed only as the
// file is committed, where a full disk used to go unnoticed and put a short file in place of the old one.
TEST_F(FullDiskTest, SmallFilesThroughBufferedWritersFailAndKeepTheOldFile) {
    const ProfileData none;
    const QImage small = ImageFixtures::photo(64, 48);
    const struct {
        const char* format;
        QImage image;
    } cases[] = {
        {"PNG", small.convertToFormat(QImage::Format_ARGB32)},
        {"BMP", small},
        {"JPEG", small.convertToFormat(QImage::Format_Grayscale8)},
        {"HEIC", small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const QString path = dir.filePath(QStringLiteral("kept.") + QString::fromLatin1(c.format).toLower());
        const QByteArray old(3000, 'o');
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        bool saved = true;
        {
            FileSizeLimit limit(200);
            ASSERT_TRUE(limit.set());
            saved = ImageSaving::save(c.image, path, QString::fromLatin1(c.format), none, &ImageFixtures::resolveFile);
        }
        EXPECT_FALSE(saved);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old);
        EXPECT_EQ(entries(), QStringList{QFileInfo(path).fileName()});
        EXPECT_TRUE(ImageSaving::save(c.image, path, QString::fromLatin1(c.format), none, &ImageFixtures::resolveFile));
        EXPECT_GT(QFileInfo(path).size(), 200);
        QFile::remove(path);
    }
}
