#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// Gray and CMYK photographs for the tests, made at test time by other tools (ImageMagick, ExifTool, LittleCMS's
// tificc) from patch charts whose samples the tests know, and the references those tools compute.
namespace PhotoFixtures {

// Runs a tool and waits for it; true when it exited with 0 (its error output is printed otherwise).
bool run(const QString& program, const QStringList& arguments);

// A FOGRA39 press profile made by ArgyllCMS from its shipped data (kept with the engine's tests).
QString fogra39Path();
// The standard CMYK profile of the system; gray profiles of a linear curve and of the L* curve (icc-profiles-free),
// and of the sRGB curve (the PostScript interpreter's set).
QString swopPath();
QString grayLinearPath();
QString grayLStarPath();
QString graySrgbPath();

// The charts: square patches of `patchSide` pixels, `columns` to a row.
constexpr int patchSide = 64;
struct Chart {
    int columns = 0;
    int rows = 0;
    int width() const { return columns * patchSide; }
    int height() const { return rows * patchSide; }
    int count() const { return columns * rows; }
    // The centre of patch i in an image of `size` (any scale of the chart).
    QPoint centre(int i, const QSize& size) const;
};
// 24 CMYK patches (paper, the solids, overprints, tints, rich black, skin and sky tones), 6 x 4.
Chart cmykChart();
// The raw interleaved samples of the CMYK chart, 8 bits.
QByteArray cmykSamples();
// 12 gray patches from black to white, 6 x 2; 8-bit levels, and 16-bit levels that 8 bits cannot hold.
Chart grayChart();
QByteArray graySamples8();
QByteArray graySamples16BigEndian();

// Writes the CMYK chart with libjpeg as plain CMYK (no Adobe marker, samples not inverted), quality 100, with
// the ICC profile when given.
bool writePlainCmykJpeg(const QString& path, const QByteArray& icc);

// Reference: the file converted by tificc (relative colorimetric, no precalculated tables, 8 bits) from its
// embedded profile, or from inputProfile when given, to outputProfile; the file must be a TIFF.
QImage tificcReference(const QString& tiff, const QString& outputProfile, const QString& inputProfile = QString());
// The same with a soft proof: input -> proofProfile -> outputProfile, relative colorimetric throughout.
QImage tificcProof(const QString& tiff, const QString& outputProfile, const QString& proofProfile,
                   const QString& inputProfile = QString());

// The largest channel difference between two images at the centres of the chart's patches; -1 when an image is
// null.
int patchDistance(const QImage& a, const QImage& b, const Chart& chart);

} // namespace PhotoFixtures
