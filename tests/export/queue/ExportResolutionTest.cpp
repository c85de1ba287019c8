// The size an exported file prints at is its source's: the resolution a source states in its own field (TIFF tags, a
// PNG's pHYs, a JPEG's JFIF density) or in its EXIF data comes out in the TIFF, PNG and JPEG exported; a source that
// states none gives files that state none (no TIFF tags, no pHYs, JFIF's aspect-only 1:1). ExifTool writes the
// sources' fields and reads the exported files' back.
#include "ExportTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace ExportTestSupport;

namespace {

// What the exported files state: a TIFF's unit (2 inch, 3 centimetre; 0 none) and values, a PNG's pixels per metre
// (0: no pHYs), a JFIF unit (0 aspect only, 1 inch, 2 centimetre) and density.
struct Stated {
    int tiffUnit;
    double tiffX, tiffY;
    int pngX, pngY;
    int jfifUnit, jfifX, jfifY;
};

struct Source {
    const char* name;
    // ExifTool's arguments that give a file written by Qt its fields (Qt's writers state 96 dpi); "-" none.
    QStringList exiftool;
    int dotsPerMeter; // what Qt writes, before ExifTool changes it
    Stated expected;
};

void PrintTo(const Source& source, std::ostream* os) {
    *os << source.name;
}

const Stated kNone = {0, 0, 0, 0, 0, 0, 1, 1};

const Source kSources[] = {
    {"inches.tif",
     {"-XResolution=300", "-YResolution=300", "-ResolutionUnit=inches"},
     0,
     {2, 300, 300, 11811, 11811, 1, 300, 300}},
    {"centimetres.tif",
     {"-XResolution=120", "-YResolution=120", "-ResolutionUnit=cm"},
     0,
     {3, 120, 120, 12000, 12000, 2, 120, 120}},
    // 11811 pixels a metre: 118.11 a centimetre, which JFIF holds best as 300 dots an inch.
    {"metres.png", {}, 11811, {3, 118.11, 118.11, 11811, 11811, 1, 300, 300}},
    {"jfif.jpg", {}, 11811, {2, 300, 300, 11811, 11811, 1, 300, 300}},
    {"exif.jpg",
     {"-JFIF:ResolutionUnit=none", "-JFIF:XResolution=1", "-JFIF:YResolution=1", "-EXIF:XResolution=240",
      "-EXIF:YResolution=240", "-EXIF:ResolutionUnit=inches"},
     0,
     {2, 240, 240, 9449, 9449, 1, 240, 240}},
    {"exif.png",
     {"-PNG-pHYs:all=", "-EXIF:XResolution=200", "-EXIF:YResolution=200", "-EXIF:ResolutionUnit=inches"},
     0,
     {2, 200, 200, 7874, 7874, 1, 200, 200}},
    // Turned upright a quarter by its EXIF orientation: across and down swap with the picture.
    {"turned.jpg",
     {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=300", "-JFIF:YResolution=150", "-EXIF:Orientation#=6"},
     0,
     {2, 150, 300, 5906, 11811, 1, 150, 300}},
    {"none.tif", {"-"}, 0, kNone},
    {"none.png", {"-PNG-pHYs:all="}, 0, kNone},
    {"aspect.jpg", {"-JFIF:ResolutionUnit=none", "-JFIF:XResolution=1", "-JFIF:YResolution=1"}, 0, kNone},
};

bool haveExifTool() {
    return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
}

// The source: a picture written by Qt (a TIFF without resolution tags by our fixture writer), then ExifTool's fields.
bool writeSource(const Source& source, const QString& path) {
    QImage picture = testImage(48, 32);
    if (source.dotsPerMeter > 0) {
        picture.setDotsPerMeterX(source.dotsPerMeter);
        picture.setDotsPerMeterY(source.dotsPerMeter);
    }
    const bool written =
        QFileInfo(path).suffix() == QLatin1String("tif") ? writeRgbTiff(picture, path, {}) : picture.save(path);
    if (!written)
        return false;
    if (source.exiftool.isEmpty() || source.exiftool == QStringList{QStringLiteral("-")})
        return true;
    return !runTool(QStringLiteral("exiftool"),
                    QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + source.exiftool +
                        QStringList{path})
                .isNull();
}

// ExifTool's numbers of every file in the folder, by suffix.
QHash<QString, QJsonObject> fieldsOf(const QString& folder) {
    QStringList arguments{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")};
    for (const QString& file : filesIn(folder))
        arguments.append(QDir(folder).filePath(file));
    QHash<QString, QJsonObject> fields;
    for (const QJsonValue& file : QJsonDocument::fromJson(runTool(QStringLiteral("exiftool"), arguments)).array())
        fields.insert(QFileInfo(file[QStringLiteral("SourceFile")].toString()).suffix(), file.toObject());
    return fields;
}

class ExportResolution : public ::testing::TestWithParam<Source> {};

TEST_P(ExportResolution, TheExportStatesWhatItsSourceStates) {
    if (!haveExifTool())
        GTEST_SKIP() << "ExifTool is not installed";
    const Source& source = GetParam();
    QTemporaryDir in, out;
    const QString path = in.filePath(QString::fromLatin1(source.name));
    ASSERT_TRUE(writeSource(source, path));
    for (const char* format : {"TIFF", "PNG", "JPEG"})
        ASSERT_TRUE(
            runExport(job(path, out.path(), QString::fromLatin1(format), catalogueProfile(QStringLiteral("sRGB"))))
                .success)
            << format;
    const QHash<QString, QJsonObject> fields = fieldsOf(out.path());
    ASSERT_EQ(fields.size(), 3);
    const Stated& e = source.expected;

    const QJsonObject tiff = fields.value(QStringLiteral("tiff"));
    if (e.tiffUnit == 0) {
        EXPECT_FALSE(tiff.contains(QStringLiteral("IFD0:XResolution"))) << "no resolution tags";
        EXPECT_FALSE(tiff.contains(QStringLiteral("IFD0:ResolutionUnit")));
    } else {
        EXPECT_EQ(tiff[QStringLiteral("IFD0:ResolutionUnit")].toInt(), e.tiffUnit);
        EXPECT_NEAR(tiff[QStringLiteral("IFD0:XResolution")].toDouble(), e.tiffX, 0.005);
        EXPECT_NEAR(tiff[QStringLiteral("IFD0:YResolution")].toDouble(), e.tiffY, 0.005);
    }

    const QJsonObject png = fields.value(QStringLiteral("png"));
    if (e.pngX == 0) {
        EXPECT_FALSE(png.contains(QStringLiteral("PNG-pHYs:PixelsPerUnitX"))) << "no pHYs chunk";
    } else {
        EXPECT_EQ(png[QStringLiteral("PNG-pHYs:PixelUnits")].toInt(), 1);
        EXPECT_EQ(png[QStringLiteral("PNG-pHYs:PixelsPerUnitX")].toInt(), e.pngX);
        EXPECT_EQ(png[QStringLiteral("PNG-pHYs:PixelsPerUnitY")].toInt(), e.pngY);
    }

    const QJsonObject jpeg = fields.value(QStringLiteral("jpeg"));
    EXPECT_EQ(jpeg[QStringLiteral("JFIF:ResolutionUnit")].toInt(-1), e.jfifUnit);
    EXPECT_EQ(jpeg[QStringLiteral("JFIF:XResolution")].toInt(), e.jfifX);
    EXPECT_EQ(jpeg[QStringLiteral("JFIF:YResolution")].toInt(), e.jfifY);
}

INSTANTIATE_TEST_SUITE_P(Sources, ExportResolution, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

// Ink values go the same road: a CMYK TIFF states its source's resolution too.
TEST(ExportResolutionCmyk, ACmykTiffStatesItsSourcesResolution) {
    if (!haveExifTool())
        GTEST_SKIP() << "ExifTool is not installed";
    QTemporaryDir in, out;
    const QString path = in.filePath(QStringLiteral("inches.tif"));
    ASSERT_TRUE(writeSource(kSources[0], path));
    ASSERT_TRUE(runExport(job(path, out.path(), QStringLiteral("TIFF"), fileProfile(QString::fromLatin1(kCmykProfile))))
                    .success);
    const QJsonObject tiff = fieldsOf(out.path()).value(QStringLiteral("tiff"));
    EXPECT_EQ(tiff[QStringLiteral("IFD0:PhotometricInterpretation")].toInt(), 5) << "separated: ink values";
    EXPECT_EQ(tiff[QStringLiteral("IFD0:ResolutionUnit")].toInt(), 2);
    EXPECT_NEAR(tiff[QStringLiteral("IFD0:XResolution")].toDouble(), 300, 0.005);
    EXPECT_NEAR(tiff[QStringLiteral("IFD0:YResolution")].toDouble(), 300, 0.005);
}

} // namespace
