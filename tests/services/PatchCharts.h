#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

// Charts of 80 flat patches, 10 to a row, for measuring what a road makes of colours: an untagged RGB chart
// (ColorChecker's published sRGB values, the RGB cube's corners and steps, saturated colours), and a CMYK chart
// (paper, solids, overprints, tints, rich blacks, shadows and near-neutrals), with the statistics of their colour
// differences in CIE DE2000.
namespace PatchCharts {

constexpr int columns = 10;
constexpr int rows = 8;
constexpr int count = columns * rows;

using Cmyk = std::array<unsigned char, 4>; // 0 no ink, 255 full

const std::vector<QRgb>& rgbPatches();
const std::vector<Cmyk>& cmykPatches();

// The centre of patch i in an image of `size` (the chart at any scale).
QPoint centre(int i, const QSize& size);
// The mean of red, green and blue over the block of (2 radius + 1) pixels a side around the centre of patch i.
std::array<double, 3> patchMean(const QImage& image, int i, int radius = 2);

// The RGB chart with `side` pixels a patch, RGB32, no colour space.
QImage rgbChart(int side);
// The CMYK chart as an 8-bit CMYK TIFF of `side` pixels a patch, with the profile when icc is not empty.
bool writeCmykTiff(const QString& path, int side, const QByteArray& icc);

// DE2000 between colours of a display: each pair of RGB values (0..255) taken to L*a*b* (D50) through the display
// profile, relative colorimetric, in double precision.
struct Differences {
    double mean = 0.0;
    double p95 = 0.0;
    double max = 0.0;
    int overOne = 0; // patches more than 1 apart
    QString text() const;
};
Differences differences(const QByteArray& displayIcc, const std::vector<std::array<double, 3>>& shown,
                        const std::vector<std::array<double, 3>>& expected);

} // namespace PatchCharts
