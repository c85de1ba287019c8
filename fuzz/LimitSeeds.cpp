#include "LimitSeeds.h"

#include "CraftedImages.h"

#include <QImage>
#include <QtEndian>

namespace {

namespace CI = CraftedImages;

constexpr const char* kJpegPng = "fuzz_jpeg_png_photo";
constexpr const char* kQtFormat = "fuzz_qt_format_image";

QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x ^ y) % 256));
    return image;
}

QByteArray le(quint32 v, int bytes) {
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// A 24-bit BMP header of that size followed by `rows` bytes of its rows.
QByteArray bmp(qint32 width, qint32 height, int rows) {
    const quint32 rowBytes = (quint32(width) * 3 + 3) & ~3u;
    QByteArray b("BM");
    b += le(54 + rowBytes * quint32(height), 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(quint32(width), 4) +
         le(quint32(height), 4) + le(1, 2) + le(24, 2) + le(0, 4) + le(rowBytes * quint32(height), 4) + le(2835, 4) +
         le(2835, 4) + le(0, 4) + le(0, 4);
    for (int i = 0; i < rows; ++i)
        b += char(i * 31);
    return b;
}

CI::Png smallPng(int width, int height) {
    CI::Png spec;
    spec.width = width;
    spec.height = height;
    spec.row = CI::rgbGradientRows(width, height);
    return spec;
}

} // namespace

QList<LimitSeeds::Seed> LimitSeeds::make() {
    QList<Seed> seeds;
    const QImage tiny = photo(16, 16);
    const QByteArray progressive = CI::jpeg(tiny, CI::JpegColour::Ycc444, CI::JpegScans::Progressive);
    const QByteArray baseline = CI::jpeg(tiny, CI::JpegColour::Ycc420, CI::JpegScans::Baseline);
    const QByteArray gray = CI::jpeg(tiny, CI::JpegColour::Gray, CI::JpegScans::Baseline);
    const QByteArray whole = CI::jpeg(photo(256, 192), CI::JpegColour::Ycc420, CI::JpegScans::Baseline);
    const QByteArray wholeProgressive = CI::jpeg(photo(256, 192), CI::JpegColour::Ycc420, CI::JpegScans::Progressive);
    seeds.append({kJpegPng, "progressive-16384.jpg", CI::withFrameSize(progressive, 16384, 16384)});
    seeds.append({kJpegPng, "progressive-32000.jpg", CI::withFrameSize(progressive, 32000, 32000)});
    seeds.append({kJpegPng, "baseline-5760.jpg", CI::withFrameSize(baseline, 5760, 5760)});
    seeds.append({kJpegPng, "gray-8000.jpg", CI::withFrameSize(gray, 8000, 8000)});
    seeds.append({kJpegPng, "baseline-cut.jpg", whole.left(whole.size() * 3 / 5)});
    seeds.append({kJpegPng, "progressive-cut.jpg", wholeProgressive.left(wholeProgressive.size() / 3)});
    seeds.append({kJpegPng, "scans-2080.jpg",
                  CI::jpeg(photo(48, 32), CI::JpegColour::Ycc420, CI::JpegScans::EveryCoefficientRefined)});
    seeds.append({kJpegPng, "scans-694.jpg",
                  CI::jpeg(photo(48, 32), CI::JpegColour::Gray, CI::JpegScans::EveryCoefficientRefined)});

    CI::Png profiles = smallPng(16, 16);
    const QByteArray bomb = CI::iccpOfZeros(qint64(16) << 20);
    for (int i = 0; i < 4; ++i)
        profiles.beforeData.append({"iCCP", bomb});
    seeds.append({kJpegPng, "four-profiles.png", CI::png(profiles)});
    CI::Png runningOn = smallPng(16, 16);
    runningOn.trailingZeros = qint64(32) << 20;
    seeds.append({kJpegPng, "running-on.png", CI::png(runningOn)});
    runningOn.trailingInItsOwnChunks = true;
    runningOn.trailingDamaged = true;
    seeds.append({kJpegPng, "damaged-after-rows.png", CI::png(runningOn)});
    CI::Png rowsRunOut = smallPng(5000, 5000);
    rowsRunOut.row = [](int) { return QByteArray(5000 * 3, '\x7F'); };
    seeds.append({kJpegPng, "rows-run-out.png", CI::png(rowsRunOut).left(4000)});
    CI::Png huge = smallPng(60000, 60000);
    huge.row = [](int) { return QByteArray(); };
    seeds.append({kJpegPng, "header-60000.png", CI::png(huge).left(33)});
    CI::Png deep = smallPng(24, 16);
    deep.bitDepth = 16;
    deep.row = CI::rgb16BlockRows(24);
    seeds.append({kJpegPng, "sixteen-bit.png", CI::png(deep)});

    seeds.append({kQtFormat, "header-only.bmp", bmp(2000, 2000, 64)});
    seeds.append({kQtFormat, "header-60000.bmp", bmp(60000, 60000, 64)});
    seeds.append({kQtFormat, "whole.bmp", bmp(8, 6, ((8 * 3 + 3) & ~3) * 6)});
    const auto checks = [](int x, int y) { return (x / 4 + y / 4) % 2; };
    seeds.append({kQtFormat, "small.gif", CI::gif(24, 16, {qRgb(20, 40, 200), qRgb(250, 200, 20)}, checks)});
    QByteArray screen = CI::gif(24, 16, {qRgb(20, 40, 200), qRgb(250, 200, 20)}, checks);
    // The logical screen 16384 x 16384 around a frame of 24 x 16.
    qToLittleEndian(quint16(16384), screen.data() + 6);
    qToLittleEndian(quint16(16384), screen.data() + 8);
    seeds.append({kQtFormat, "screen-16384.gif", screen});
    return seeds;
}
