#include "PhotoFixtures.h"

#include "CraftedImages.h"
#include "ImageFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace PhotoFixtures {

namespace {

struct Cmyk {
    unsigned char c, m, y, k;
};

const QList<Cmyk>& patches() {
    static const QList<Cmyk> list = {
        {0, 0, 0, 0},         {255, 0, 0, 0},     {0, 255, 0, 0},   {0, 0, 255, 0},       {0, 0, 0, 255},
        {255, 255, 0, 0},     {0, 255, 255, 0},   {255, 0, 255, 0}, {255, 255, 255, 0},   {128, 0, 0, 0},
        {0, 128, 0, 0},       {0, 0, 128, 0},     {0, 0, 0, 128},   {0, 0, 0, 64},        {0, 0, 0, 192},
        {150, 120, 120, 255}, {20, 100, 130, 5},  {150, 50, 0, 0},  {200, 60, 230, 60},   {40, 0, 0, 0},
        {40, 50, 60, 30},     {255, 200, 50, 60}, {0, 130, 255, 0}, {255, 255, 255, 255},
    };
    return list;
}

const QList<int>& grayLevels() {
    static const QList<int> levels = {0, 12, 25, 50, 75, 100, 128, 155, 180, 205, 230, 255};
    return levels;
}

// Samples of a chart, one value list per patch, `bytes` bytes per pixel.
template <typename PixelWriter>
QByteArray chartSamples(const Chart& chart, int bytes, PixelWriter write) {
    QByteArray out(qsizetype(chart.width()) * chart.height() * bytes, '\0');
    for (int y = 0; y < chart.height(); ++y) {
        for (int x = 0; x < chart.width(); ++x) {
            const int patch = (y / patchSide) * chart.columns + x / patchSide;
            write(reinterpret_cast<unsigned char*>(out.data()) + (qsizetype(y) * chart.width() + x) * bytes, patch);
        }
    }
    return out;
}

// tificc relative colorimetric (-t into the simulated press too, when there is one), without precalculated
// tables, at 8 bits.
QImage convertWithTificc(const QString& tiff, const QString& out, QStringList arguments) {
    arguments << "-t1"
              << "-c0"
              << "-w8" << tiff << out;
    if (!run("tificc", arguments))
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

} // namespace

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(arguments.join(' ')),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

QString fogra39Path() {
    return QStringLiteral(VD_SOURCE_DIR "/tests/engine/data/fogra39.icc");
}
QString swopPath() {
    return ImageFixtures::cmykProfilePath();
}
QString grayLinearPath() {
    return ImageFixtures::grayProfilePath();
}
QString grayLStarPath() {
    return QStringLiteral("/usr/share/color/icc/Gray-CIE_L.icc");
}
QString graySrgbPath() {
    return QStringLiteral("/usr/share/color/icc/ghostscript/default_gray.icc");
}

QPoint Chart::centre(int i, const QSize& size) const {
    const double x = (i % columns + 0.5) / columns;
    const double y = (i / columns + 0.5) / rows;
    return QPoint(int(x * size.width()), int(y * size.height()));
}

Chart cmykChart() {
    return Chart{6, 4};
}

QByteArray cmykSamples() {
    return chartSamples(cmykChart(), 4, [](unsigned char* p, int patch) {
        const Cmyk& v = patches()[patch];
        p[0] = v.c;
        p[1] = v.m;
        p[2] = v.y;
        p[3] = v.k;
    });
}

Chart grayChart() {
    return Chart{6, 2};
}

QByteArray graySamples8() {
    return chartSamples(grayChart(), 1, [](unsigned char* p, int patch) { *p = uchar(grayLevels()[patch]); });
}

QByteArray graySamples16BigEndian() {
    return chartSamples(grayChart(), 2, [](unsigned char* p, int patch) {
        const int level = grayLevels()[patch];
        // Between two 8-bit levels, except at white.
        const int value = level == 255 ? 65535 : level * 257 + 97;
        p[0] = uchar(value >> 8);
        p[1] = uchar(value & 0xff);
    });
}

bool writePlainCmykJpeg(const QString& path, const QByteArray& icc, Scans scans) {
    const Chart chart = cmykChart();
    const QByteArray samples = cmykSamples();
    CraftedImages::JpegLayout layout;
    layout.width = chart.width();
    layout.height = chart.height();
    layout.components = 4;
    layout.quality = 100;
    layout.icc = icc;
    layout.progressive = scans == Scans::Progressive;
    const bool eachCoefficient = scans == Scans::EachCoefficient;
    for (int component = 0; component < 4 && (eachCoefficient || scans == Scans::OneAComponent); ++component) {
        for (int coefficient = 0; coefficient < (eachCoefficient ? 64 : 1); ++coefficient) {
            CraftedImages::JpegScan scan;
            scan.components = {component};
            scan.Ss = coefficient;
            scan.Se = eachCoefficient ? coefficient : 63;
            layout.script.append(scan);
        }
    }
    const qsizetype rowBytes = qsizetype(chart.width()) * 4;
    return ImageFixtures::writeBytes(path, CraftedImages::compressJpeg(layout, [&](int y, unsigned char* row) {
                                         std::copy_n(samples.constData() + qsizetype(y) * rowBytes, rowBytes, row);
                                     }));
}

QImage tificcReference(const QString& tiff, const QString& outputProfile, const QString& inputProfile) {
    QStringList arguments{"-o" + outputProfile};
    if (!inputProfile.isEmpty())
        arguments << "-n"
                  << "-i" + inputProfile;
    return convertWithTificc(tiff, tiff + ".reference.tif", arguments);
}

QImage tificcProof(const QString& tiff, const QString& outputProfile, const QString& proofProfile,
                   const QString& inputProfile) {
    // -m is the intent from the simulated press to the display.
    QStringList arguments{"-o" + outputProfile, "-p" + proofProfile, "-m1"};
    if (!inputProfile.isEmpty())
        arguments << "-n"
                  << "-i" + inputProfile;
    return convertWithTificc(tiff, tiff + ".proof.tif", arguments);
}

int patchDistance(const QImage& a, const QImage& b, const Chart& chart) {
    if (a.isNull() || b.isNull())
        return -1;
    int worst = 0;
    for (int i = 0; i < chart.count(); ++i)
        worst = std::max(worst, ImageFixtures::channelDistance(a.pixel(chart.centre(i, a.size())),
                                                               b.pixel(chart.centre(i, b.size()))));
    return worst;
}

} // namespace PhotoFixtures
