#include "PatchCharts.h"

#include <QFile>
#include <QPainter>

#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>

namespace PatchCharts {

namespace {

std::vector<QRgb> makeRgbPatches() {
    // ColorChecker's 24 patches, as published in sRGB.
    std::vector<QRgb> list = {qRgb(115, 82, 68),   qRgb(194, 150, 130), qRgb(98, 122, 157),  qRgb(87, 108, 67),
                              qRgb(133, 128, 177), qRgb(103, 189, 170), qRgb(214, 126, 44),  qRgb(80, 91, 166),
                              qRgb(193, 90, 99),   qRgb(94, 60, 108),   qRgb(157, 188, 64),  qRgb(224, 163, 46),
                              qRgb(56, 61, 150),   qRgb(70, 148, 73),   qRgb(175, 54, 60),   qRgb(231, 199, 31),
                              qRgb(187, 86, 149),  qRgb(8, 133, 161),   qRgb(243, 243, 242), qRgb(200, 200, 200),
                              qRgb(160, 160, 160), qRgb(122, 122, 121), qRgb(85, 85, 85),    qRgb(52, 52, 52)};
    // The cube in four steps a channel: its corners (the primaries and secondaries at full strength), the
    // saturated colours between them, and the neutrals.
    for (int r = 0; r < 4; ++r)
        for (int g = 0; g < 4; ++g)
            for (int b = 0; b < 4; ++b)
                list.push_back(qRgb(r * 85, g * 85, b * 85));
    return {list.begin(), list.begin() + count};
}

std::vector<Cmyk> makeCmykPatches() {
    // Paper, the solids and their overprints, tints, rich blacks, and the tones of photographs.
    std::vector<Cmyk> list = {{0, 0, 0, 0},       {255, 0, 0, 0},     {0, 255, 0, 0},     {0, 0, 255, 0},
                              {0, 0, 0, 255},     {255, 255, 0, 0},   {0, 255, 255, 0},   {255, 0, 255, 0},
                              {255, 255, 255, 0}, {128, 0, 0, 0},     {0, 128, 0, 0},     {0, 0, 128, 0},
                              {0, 0, 0, 128},     {0, 0, 0, 64},      {0, 0, 0, 192},     {150, 120, 120, 255},
                              {20, 100, 130, 5},  {150, 50, 0, 0},    {200, 60, 230, 60}, {40, 0, 0, 0},
                              {40, 50, 60, 30},   {255, 200, 50, 60}, {0, 130, 255, 0},   {255, 255, 255, 255}};
    // Three steps of cyan, magenta and yellow, without black and over half of it.
    for (int k : {0, 128})
        for (int c = 0; c < 3; ++c)
            for (int m = 0; m < 3; ++m)
                for (int y = 0; y < 3; ++y)
                    list.push_back({uchar(std::min(255, c * 128)), uchar(std::min(255, m * 128)),
                                    uchar(std::min(255, y * 128)), uchar(k)});
    // Near-neutral shadows: grey balance with rising black.
    list.push_back({90, 70, 70, 200});
    list.push_back({60, 45, 45, 230});
    return {list.begin(), list.begin() + count};
}

} // namespace

const std::vector<QRgb>& rgbPatches() {
    static const std::vector<QRgb> list = makeRgbPatches();
    return list;
}

const std::vector<Cmyk>& cmykPatches() {
    static const std::vector<Cmyk> list = makeCmykPatches();
    return list;
}

QPoint centre(int i, const QSize& size) {
    const double x = (i % columns + 0.5) / columns;
    const double y = (i / columns + 0.5) / rows;
    return QPoint(int(x * size.width()), int(y * size.height()));
}

std::array<double, 3> patchMean(const QImage& image, int i, int radius) {
    const QPoint at = centre(i, image.size());
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            if (!image.valid(at.x() + dx, at.y() + dy))
                continue;
            const QRgb p = image.pixel(at.x() + dx, at.y() + dy);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++n;
        }
    for (double& v : sum)
        v = n ? v / n : 0.0;
    return sum;
}

QImage rgbChart(int side) {
    QImage image(columns * side, rows * side, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel((i % columns) * side + x, (i / columns) * side + y, rgbPatches()[std::size_t(i)]);
    return image;
}

bool writeCmykTiff(const QString& path, int side, const QByteArray& icc) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const int width = columns * side, height = rows * side;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<unsigned char> row(std::size_t(width) * 4);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        for (int x = 0; x < width; ++x) {
            const Cmyk& inks = cmykPatches()[std::size_t((y / side) * columns + x / side)];
            std::copy(inks.begin(), inks.end(), row.begin() + std::ptrdiff_t(x) * 4);
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

QString Differences::text() const {
    return QStringLiteral("%1 / %2 / %3 (%4 over 1)")
        .arg(mean, 0, 'f', 2)
        .arg(p95, 0, 'f', 2)
        .arg(max, 0, 'f', 2)
        .arg(overOne);
}

Differences differences(const QByteArray& displayIcc, const std::vector<std::array<double, 3>>& shown,
                        const std::vector<std::array<double, 3>>& expected) {
    Differences d;
    const std::size_t n = std::min(shown.size(), expected.size());
    cmsHPROFILE display = cmsOpenProfileFromMem(displayIcc.constData(), cmsUInt32Number(displayIcc.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    cmsHTRANSFORM toLab = display && lab
                              ? cmsCreateTransform(display, TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                                                   INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                              : nullptr;
    std::vector<double> all;
    for (std::size_t i = 0; toLab && i < n; ++i) {
        const double a[3] = {shown[i][0] / 255.0, shown[i][1] / 255.0, shown[i][2] / 255.0};
        const double b[3] = {expected[i][0] / 255.0, expected[i][1] / 255.0, expected[i][2] / 255.0};
        cmsCIELab la, lb;
        cmsDoTransform(toLab, a, &la, 1);
        cmsDoTransform(toLab, b, &lb, 1);
        all.push_back(cmsCIE2000DeltaE(&la, &lb, 1.0, 1.0, 1.0));
    }
    if (toLab)
        cmsDeleteTransform(toLab);
    if (lab)
        cmsCloseProfile(lab);
    if (display)
        cmsCloseProfile(display);
    if (all.empty()) {
        d.mean = d.p95 = d.max = 1e9;
        return d;
    }
    for (double e : all) {
        d.mean += e;
        d.overOne += e > 1.0 ? 1 : 0;
    }
    d.mean /= double(all.size());
    std::sort(all.begin(), all.end());
    d.max = all.back();
    d.p95 = all[std::size_t(std::ceil(0.95 * double(all.size()))) - 1];
    return d;
}

} // namespace PatchCharts
