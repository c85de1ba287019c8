#include "IccFile.h"
#include "ImageFileHeader.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "ImageServicesWrapper.h"
#include "cmyk/CmykImageWriter.h"
#include "cmyk/CmykJpegReader.h"
#include "cmyk/CmykTiffReader.h"
#include "tCM_ColorImageIF.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

QByteArray le16(quint16 v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}
QByteArray le32(quint32 v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// A little-endian TIFF header with one IFD of the given (tag, type, value) entries and `tail` after it.
QByteArray tiffWithEntries(const QList<std::tuple<quint16, quint16, quint32>>& entries, const QByteArray& tail) {
    QByteArray bytes = QByteArray("II*\0", 4) + le32(8) + le16(quint16(entries.size()));
    for (const auto& [tag, type, value] : entries) {
        bytes += le16(tag) + le16(type) + le32(1) + (type == 3 ? le16(quint16(value)) + le16(0) : le32(value));
    }
    return bytes + le32(0) + tail;
}

// Every reader of files from outside must answer a damaged, truncated or lying file with a null image:
// never a crash, never a read past a buffer (the suite is also run under AddressSanitizer).
class BrokenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QImage gradient = ImageFixtures::gradient(64, 48);
        const QString tiff = dir.filePath("good.tif");
        const QString heic = dir.filePath("good.heic");
        const QString dng = dir.filePath("good.dng");
        const QString png = dir.filePath("good.png");
        const QString jpeg = dir.filePath("good.jpg");
        ASSERT_TRUE(
            ImageFixtures::writeTiff(tiff, gradient, 16, ImageFixtures::fileBytes(ImageFixtures::srgbProfilePath())));
        ASSERT_TRUE(ImageServices::saveImageAsHEIC(gradient, heic, QString()));
        ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, 64, 48, 0.18, {0.5, 0.2, 0.1}));
        ASSERT_TRUE(gradient.save(png));
        ASSERT_TRUE(gradient.save(jpeg));
        good = {{"tif", ImageFixtures::fileBytes(tiff)},
                {"heic", ImageFixtures::fileBytes(heic)},
                {"dng", ImageFixtures::fileBytes(dng)},
                {"png", ImageFixtures::fileBytes(png)},
                {"jpg", ImageFixtures::fileBytes(jpeg)}};
        // CMYK photographs as the CMYK export writes them (the JPEG in the inverted Adobe form), whose samples
        // the CMYK readers take apart.
        std::unique_ptr<tCM_ColorImageIF> inks(
            tCM_ColorImageIF::createColorImage(64, 48, tCM_ColorProfileIF::cs_CMYK, 8, 4, 0, false));
        ASSERT_TRUE(inks);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < 4; ++c)
                    *static_cast<unsigned char*>(inks->data(y, x, c)) =
                        static_cast<unsigned char>(x * 3 + y * 5 + c * 60);
        const QByteArray press = IccFile::read("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
        const QString cmykTiff = dir.filePath("good.cmyk.tif");
        const QString cmykJpeg = dir.filePath("good.cmyk.jpg");
        ASSERT_TRUE(CmykImageWriter::saveTiff(*inks, cmykTiff, press));
        ASSERT_TRUE(CmykImageWriter::saveJpeg(*inks, cmykJpeg, press, CmykImageWriter::kJpegQuality));
        good.append({"cmyk.tif", ImageFixtures::fileBytes(cmykTiff)});
        good.append({"cmyk.jpg", ImageFixtures::fileBytes(cmykJpeg)});
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Each format's damaged versions: empty, garbage, truncated at several points, one flipped region.
    QList<std::pair<QString, QByteArray>> corpus() const {
        QList<std::pair<QString, QByteArray>> files;
        QByteArray garbage(3000, '\0');
        for (int i = 0; i < garbage.size(); ++i) {
            garbage[i] = char((i * 7919) >> 3);
        }
        for (const auto& [suffix, bytes] : good) {
            files.append({"empty." + suffix, QByteArray()});
            files.append({"garbage." + suffix, garbage});
            for (const double part : {0.02, 0.3, 0.6, 0.95}) {
                files.append(
                    {QString("cut%1.%2").arg(int(part * 100)).arg(suffix), bytes.left(qsizetype(bytes.size() * part))});
            }
            QByteArray damaged = bytes;
            for (qsizetype i = 8; i < damaged.size() && i < 400; i += 3) {
                damaged[i] = char(0xff);
            }
            files.append({"damaged." + suffix, damaged});
        }
        // TIFF headers that lie: huge sizes, strips outside the file, no strips at all.
        const quint32 longType = 4;
        const quint32 shortType = 3;
        files.append({"huge.tif", tiffWithEntries({{256, longType, 100000},
                                                   {257, longType, 100000},
                                                   {258, shortType, 8},
                                                   {262, shortType, 2},
                                                   {273, longType, 200},
                                                   {277, shortType, 3},
                                                   {279, longType, 30000000000u % 4294967296u}},
                                                  QByteArray(64, 'x'))});
        files.append({"offsets.tif", tiffWithEntries({{256, longType, 16},
                                                      {257, longType, 16},
                                                      {258, shortType, 8},
                                                      {262, shortType, 2},
                                                      {273, longType, 0xfffffff0u},
                                                      {277, shortType, 3},
                                                      {279, longType, 768}},
                                                     {})});
        files.append({"nostrips.tif", tiffWithEntries({{256, longType, 16},
                                                       {257, longType, 16},
                                                       {258, shortType, 16},
                                                       {262, shortType, 2},
                                                       {277, shortType, 3}},
                                                      {})});
        files.append({"zero.tif", tiffWithEntries({{256, longType, 0},
                                                   {257, longType, 5},
                                                   {258, shortType, 8},
                                                   {262, shortType, 1},
                                                   {273, longType, 100},
                                                   {279, longType, 5}},
                                                  QByteArray(64, 'x'))});
        files.append({"box.heic", QByteArray("\0\0\0\x18"
                                             "ftypheic\0\0\0\0heicmif1",
                                             24) +
                                      QByteArray("\xff\xff\xff\xffmeta", 8)});
        return files;
    }

    QTemporaryDir dir;
    QList<std::pair<QString, QByteArray>> good;
};

TEST_F(BrokenFiles, ReadersReturnNullImages) {
    const ImageServicesWrapper wrapper;
    for (const auto& [name, bytes] : corpus()) {
        const QString path = write(name, bytes);
        const QString suffix = QFileInfo(path).suffix();
        SCOPED_TRACE(name.toStdString());
        QString resourceId;
        QString used;
        // Our own readers refuse every file whose structure is broken. (A file damaged only in its pixel data,
        // or cut only in its trailing profile, is still a readable image.)
        const bool structureBroken = !name.startsWith("damaged") && !name.startsWith("cut95");
        if (structureBroken && suffix == "tif") {
            EXPECT_TRUE(ImageServices::loadTiffImage(path).isNull());
        }
        if (structureBroken && suffix == "heic") {
            EXPECT_TRUE(ImageServices::loadHEICImage(path).isNull());
        }
        // Nor do the CMYK readers make samples of a CMYK file that is not whole.
        const bool cmyk = name.contains(".cmyk.");
        if (structureBroken && cmyk) {
            EXPECT_FALSE(CmykTiffReader::read(path).isValid());
            EXPECT_FALSE(CmykJpegReader::read(path).isValid());
            EXPECT_FALSE(CmykJpegReader::read(path, QSize(160, 120)).isValid());
        }
        if (structureBroken && suffix == "dng") {
            EXPECT_TRUE(ImageServices::openRawAndGetQImage(path, resourceId, used, false, "sRGB").isNull());
            EXPECT_FALSE(ImageServices::openRawAndConvert2Tiff(path, path + ".tiff", resourceId, used, false, ""));
        }
        // Every entry point runs on every file without crashing (Qt's and LibRaw's readers may make
        // something of a partly damaged file).
        ImageFileHeader::colour(path);
        CmykTiffReader::read(path);
        CmykJpegReader::read(path);
        wrapper.loadThumbnail(path);
        wrapper.loadRawThumbnail(path);
        ImageServices::loadTiffImage(path);
        ImageServices::loadHEICImage(path);
        ImageServices::extractEmbedICCProfileFromTIFF(path, dir.filePath("out.icc"));
    }
}

} // namespace
