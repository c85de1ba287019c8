// Every JPEG and PNG carries the profile its pixels were converted to, byte for byte, also where Qt's colour space
// cannot hold the profile (tables, printer profiles): written whole and a band at a time, read back by ExifTool (and a
// JPEG's by libjpeg's own marker reading), the files accepted by pngcheck and jpeginfo, and every other byte what Qt's
// writer makes of the image. A profile larger than a JPEG holds fails the save with a message that says so.
#include "ImageFixtures.h"
#include "ImageSaving.h"
#include "LogCapture.h"
#include "cmyk/CmykImageWriter.h"
#include "jpeg/JpegErrorManager.h"
#include "writing/IccEmbedding.h"
#include "writing/ImageRowWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

ToolRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun r;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        r.exitCode = process.exitCode();
        r.out = process.readAllStandardOutput() + process.readAllStandardError();
    }
    return r;
}

QByteArray exiftoolProfile(const QString& path) {
    QProcess process;
    process.start("exiftool", {"-b", "-ICC_Profile", path});
    return process.waitForFinished(60000) ? process.readAllStandardOutput() : QByteArray();
}

// A JPEG without its APP2 markers; the number of them in `app2`.
QByteArray withoutApp2(const QByteArray& file, int* app2) {
    QByteArray out = file.left(2);
    *app2 = 0;
    qsizetype at = 2;
    while (at + 4 <= file.size() && uchar(file[at]) == 0xFF && uchar(file[at + 1]) != 0xDA) {
        const qsizetype length = qFromBigEndian<quint16>(file.constData() + at + 2);
        if (uchar(file[at + 1]) == 0xE2)
            ++*app2;
        else
            out.append(file.mid(at, 2 + length));
        at += 2 + length;
    }
    return out + file.mid(at);
}

// What libjpeg itself reads of a JPEG's profile: the number and count of each ICC marker in the order the file holds
// them, and the profile jpeg_read_icc_profile joins from them, which it does only when they are numbered from 1 up to
// their count, as the ICC's embedding rules ask (other readers are more lenient).
struct LibjpegProfile {
    std::vector<std::pair<int, int>> numbers;
    QByteArray icc;
    bool joined = false;
};

LibjpegProfile libjpegProfile(const QByteArray& file) {
    LibjpegProfile read;
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    info.err = errors.install();
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return LibjpegProfile();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(file.constData()),
                 static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 14 &&
            QByteArray(reinterpret_cast<const char*>(m->data), 12) == QByteArray("ICC_PROFILE", 12))
            read.numbers.emplace_back(m->data[12], m->data[13]);
    }
    JOCTET* icc = nullptr;
    unsigned int length = 0;
    read.joined = jpeg_read_icc_profile(&info, &icc, &length) == TRUE;
    if (icc != nullptr) {
        read.icc = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(length));
        std::free(icc);
    }
    jpeg_destroy_decompress(&info);
    return read;
}

// The chunks of a PNG but its image data and profile, as type and data.
QList<QByteArray> chunksBesidesDataAndProfile(const QByteArray& file) {
    QList<QByteArray> chunks;
    qsizetype at = 8;
    while (at + 12 <= file.size()) {
        const quint32 length = qFromBigEndian<quint32>(file.constData() + at);
        const QByteArray type = file.mid(at + 4, 4);
        if (type != "IDAT" && type != "iCCP")
            chunks.append(type + file.mid(at + 8, qsizetype(length)));
        at += 12 + qsizetype(length);
    }
    return chunks;
}

QByteArray qtFile(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format, -1) ? bytes : QByteArray();
}

class ProfileEmbeddingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // A real profile grown past `size` bytes: unreferenced bytes after its tags, its size field telling the length.
    QString grown(const QString& path, qsizetype size, const char* name) {
        QByteArray icc = ImageFixtures::fileBytes(path);
        icc.append(size - icc.size(), '\0');
        qToBigEndian<quint32>(quint32(icc.size()), icc.data());
        const QString out = dir.filePath(QString::fromLatin1(name));
        return ImageFixtures::writeBytes(out, icc) ? out : QString();
    }
    QTemporaryDir dir;
    const QImage photo = ImageFixtures::photo(301, 203);
};

} // namespace

TEST_F(ProfileEmbeddingTest, EveryTargetIsEmbeddedByteForByteOnEveryRoad) {
    const struct {
        const char* name;
        QString path;
        bool qtHoldsIt;
        int app2;
    } targets[] = {
        {"matrix display profile", ImageFixtures::adobeProfilePath(), true, 1},
        {"v4 matrix profile", ":/ICC Profiles/P3D65.icc", true, 1},
        {"v4 table profile over 64 KB", ":/ICC Profiles/sRGB_v4_ICC_preference.icc", false, 7},
        {"table-based RGB printer profile", VD_SOURCE_DIR "/tests/services/data/rgb-printer-table.icc", false, 1},
        {"matrix profile over 64 KB", grown(ImageFixtures::adobeProfilePath(), 150000, "large.icc"), true, 3},
    };
    const QImage untagged = photo;
    for (const auto& t : targets) {
        const QByteArray icc = ImageFixtures::fileBytes(t.path);
        ASSERT_FALSE(icc.isEmpty()) << t.name;
        ASSERT_EQ(QColorSpace::fromIccProfile(icc).isValid(), t.qtHoldsIt) << t.name;
        for (const char* format : {"JPEG", "PNG"}) {
            for (const bool banded : {false, true}) {
                SCOPED_TRACE(std::string(t.name) + ", " + format + (banded ? ", in bands" : ", whole"));
                const QString path = dir.filePath(QStringLiteral("out-%1.%2").arg(banded).arg(format).toLower());
                QFile::remove(path);
                if (banded) {
                    std::unique_ptr<ImageRowWriter> writer =
                        ImageSaving::openRows(path, format, ImageFixtures::fileProfile(t.path), photo.width(),
                                              photo.height(), &ImageFixtures::resolveFile);
                    ASSERT_TRUE(writer);
                    for (int y = 0; y < photo.height(); y += 64)
                        ASSERT_TRUE(writer->writeRows(photo.constScanLine(y), photo.bytesPerLine(),
                                                      qMin(64, photo.height() - y)));
                    ASSERT_TRUE(writer->commit());
                } else {
                    ASSERT_TRUE(ImageSaving::save(photo, path, format, ImageFixtures::fileProfile(t.path),
                                                  &ImageFixtures::resolveFile));
                }
                EXPECT_EQ(exiftoolProfile(path), icc);
                const QByteArray file = ImageFixtures::fileBytes(path);
                const QImage read(path);
                ASSERT_FALSE(read.isNull());
                // Qt's readers keep a profile their colour space holds (its JPEG reader any profile's bytes).
                EXPECT_EQ(read.colorSpace().isValid(), t.qtHoldsIt);
                if (t.qtHoldsIt || QByteArray(format) == "JPEG") {
                    EXPECT_EQ(read.colorSpace().iccProfile(), icc);
                }
                if (QByteArray(format) == "JPEG") {
                    const ToolRun check = run("jpeginfo", {"-c", path});
                    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
                    int app2 = 0;
                    // Every byte but the profile's is what Qt writes of the image without one.
                    EXPECT_EQ(withoutApp2(file, &app2), qtFile(untagged, "JPEG"));
                    EXPECT_EQ(app2, t.app2);
                } else {
                    const ToolRun check = run("pngcheck", {"-q", path});
                    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
                    EXPECT_EQ(chunksBesidesDataAndProfile(file), chunksBesidesDataAndProfile(qtFile(untagged, "PNG")));
                    QImage pixels = read.convertToFormat(QImage::Format_RGB32);
                    pixels.setColorSpace(QColorSpace());
                    EXPECT_EQ(pixels, photo);
                }
            }
        }
    }
}

// The profile's markers are numbered from 1 to their count in the order they stand, on every road a JPEG is written
// by, so that libjpeg's own reading joins the profile again.
TEST_F(ProfileEmbeddingTest, LibjpegJoinsTheProfileFromMarkersNumberedFromOne) {
    const struct {
        const char* name;
        QString path;
        int markers;
    } targets[] = {
        {"one marker", ImageFixtures::adobeProfilePath(), 1},
        {"three markers", grown(ImageFixtures::adobeProfilePath(), 150000, "large.icc"), 3},
        {"seven markers", ":/ICC Profiles/sRGB_v4_ICC_preference.icc", 7},
    };
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    for (const auto& t : targets) {
        const QByteArray icc = ImageFixtures::fileBytes(t.path);
        ASSERT_FALSE(icc.isEmpty()) << t.name;
        std::vector<std::pair<int, int>> numbered;
        for (int i = 1; i <= t.markers; ++i)
            numbered.emplace_back(i, t.markers);
        for (const char* road : {"whole", "in bands", "through Qt's writer"}) {
            SCOPED_TRACE(std::string(t.name) + ", " + road);
            const QString path = dir.filePath(QStringLiteral("numbered.jpg"));
            QFile::remove(path);
            const ProfileData profile = ImageFixtures::fileProfile(t.path);
            if (QByteArray(road) == "in bands") {
                std::unique_ptr<ImageRowWriter> writer = ImageSaving::openRows(
                    path, "JPEG", profile, photo.width(), photo.height(), &ImageFixtures::resolveFile);
                ASSERT_TRUE(writer);
                ASSERT_TRUE(writer->writeRows(photo.constScanLine(0), photo.bytesPerLine(), photo.height()));
                ASSERT_TRUE(writer->commit());
            } else {
                const QImage& image = QByteArray(road) == "whole" ? photo : alpha;
                ASSERT_TRUE(ImageSaving::save(image, path, "JPEG", profile, &ImageFixtures::resolveFile));
            }
            const LibjpegProfile read = libjpegProfile(ImageFixtures::fileBytes(path));
            EXPECT_EQ(read.numbers, numbered);
            EXPECT_TRUE(read.joined);
            EXPECT_TRUE(read.icc == icc) << "libjpeg joined " << read.icc.size() << " bytes of " << icc.size();
        }
    }
}

// Pixels Qt's writer takes in another form than 32-bit RGB (here with transparency) go through Qt's writer, and the
// profile is put into what it wrote.
TEST_F(ProfileEmbeddingTest, QtsOwnWriterGetsTheProfileToo) {
    const QString printer = VD_SOURCE_DIR "/tests/services/data/rgb-printer-table.icc";
    const QByteArray icc = ImageFixtures::fileBytes(printer);
    QImage alpha = photo.convertToFormat(QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(10, 20, 30, 40));
    for (const char* format : {"PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("alpha.%1").arg(format).toLower());
        ASSERT_TRUE(
            ImageSaving::save(alpha, path, format, ImageFixtures::fileProfile(printer), &ImageFixtures::resolveFile));
        EXPECT_EQ(exiftoolProfile(path), icc);
        const ToolRun check =
            QByteArray(format) == "PNG" ? run("pngcheck", {"-q", path}) : run("jpeginfo", {"-c", path});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        if (QByteArray(format) == "PNG") {
            EXPECT_EQ(QImage(path).pixel(0, 0), qRgba(10, 20, 30, 40));
        } else {
            EXPECT_EQ(QImage(path).colorSpace().iccProfile(), icc);
        }
    }
}

// 255 APP2 markers of 65519 bytes are all a JPEG holds: a larger profile fails the save, with the reason, and leaves
// nothing; PNG and TIFF take it.
TEST_F(ProfileEmbeddingTest, AProfileLargerThanAJpegHoldsFailsTheSave) {
    const QString huge = grown(ImageFixtures::adobeProfilePath(), IccEmbedding::kJpegMaxBytes + 1, "huge.icc");
    const QString fits = grown(ImageFixtures::adobeProfilePath(), IccEmbedding::kJpegMaxBytes, "fits.icc");
    const QString hugeCmyk = grown(ImageFixtures::cmykProfilePath(), IccEmbedding::kJpegMaxBytes + 1, "cmyk.icc");
    ASSERT_FALSE(huge.isEmpty());
    const QImage small = ImageFixtures::photo(16, 16);
    const QString jpeg = dir.filePath("huge.jpg");
    {
        LogCapture log;
        EXPECT_FALSE(
            ImageSaving::save(small, jpeg, "JPEG", ImageFixtures::fileProfile(huge), &ImageFixtures::resolveFile));
        EXPECT_FALSE(
            ImageSaving::openRows(jpeg, "JPG", ImageFixtures::fileProfile(huge), 16, 16, &ImageFixtures::resolveFile));
        EXPECT_FALSE(CmykImageWriter::openRows(jpeg, "JPEG", hugeCmyk, 16, 16));
        EXPECT_EQ(log.all().count(QStringLiteral("too large to embed in a JPEG file")), 3) << log.all().toStdString();
    }
    EXPECT_TRUE(ImageSaving::profileRefusal("jpeg", ImageFixtures::fileProfile(huge), &ImageFixtures::resolveFile)
                    .contains("too large"));
    EXPECT_TRUE(
        ImageSaving::profileRefusal("PNG", ImageFixtures::fileProfile(huge), &ImageFixtures::resolveFile).isEmpty());
    EXPECT_TRUE(
        ImageSaving::profileRefusal("JPEG", ImageFixtures::fileProfile(fits), &ImageFixtures::resolveFile).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList({"*.jpg", "*.part*"}, QDir::Files | QDir::Hidden), QStringList());

    // The largest profile a JPEG holds fills 255 markers.
    ASSERT_TRUE(ImageSaving::save(small, jpeg, "JPEG", ImageFixtures::fileProfile(fits), &ImageFixtures::resolveFile));
    int app2 = 0;
    withoutApp2(ImageFixtures::fileBytes(jpeg), &app2);
    EXPECT_EQ(app2, 255);
    EXPECT_EQ(QImage(jpeg).colorSpace().iccProfile(), ImageFixtures::fileBytes(fits));
    for (const char* format : {"PNG", "TIFF"}) {
        const QString path = dir.filePath(QStringLiteral("huge.%1").arg(format).toLower());
        ASSERT_TRUE(
            ImageSaving::save(small, path, format, ImageFixtures::fileProfile(huge), &ImageFixtures::resolveFile))
            << format;
        EXPECT_EQ(exiftoolProfile(path), ImageFixtures::fileBytes(huge)) << format;
    }
}
