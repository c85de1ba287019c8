// Rows averaged into a smaller picture as they come: a band of rows at once, its columns shared out between the
// cores, gives the picture a row at a time gives, to the bit, and that picture is the area average a plain sum in
// double precision gives, within rounding.
#include "reading/BoxAverage.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width, height, channels, bits;
    std::vector<uchar> bytes;
    qsizetype stride() const { return qsizetype(width) * channels * (bits / 8); }
    const uchar* row(int y) const { return bytes.data() + qsizetype(y) * stride(); }
    double sample(int x, int y, int c) const {
        const qsizetype i = qsizetype(x) * channels + c;
        return bits == 8 ? double(row(y)[i]) : double(reinterpret_cast<const quint16*>(row(y))[i]);
    }
};

// Texture of every level, with sharp edges and a transparent part (the fourth sample, when there are four).
Picture picture(int width, int height, int channels, int bits) {
    Picture p{width, height, channels, bits, {}};
    p.bytes.resize(size_t(p.stride()) * size_t(height));
    const int top = bits == 8 ? 255 : 65535;
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1664525u + 1013904223u;
                int v = (x * 37 + y * 11 * (c + 1)) % (top + 1);
                if ((x / 7 + y / 5) % 3 == 0)
                    v = int(seed >> 8) % (top + 1);
                if (c == 3 && x < width / 4)
                    v = 0;
                const qsizetype i = qsizetype(y) * width * channels + qsizetype(x) * channels + c;
                if (bits == 8)
                    p.bytes[size_t(i)] = uchar(v);
                else
                    reinterpret_cast<quint16*>(p.bytes.data())[i] = quint16(v);
            }
        }
    }
    return p;
}

QImage::Format formatFor(int channels, int bits) {
    if (bits == 8)
        return channels == 1   ? QImage::Format_Grayscale8
               : channels == 3 ? QImage::Format_RGB888
                               : QImage::Format_RGBA8888;
    return channels == 1 ? QImage::Format_Grayscale16 : QImage::Format_RGBA64;
}

// The picture averaged into `size`, its rows handed over in bands of `band` rows (1: a row at a time).
QImage averaged(const Picture& p, const QSize& size, int band, bool weighted) {
    QImage result(size, formatFor(p.channels, p.bits));
    result.fill(0);
    BoxAverage average(p.width, p.height, result, p.channels, p.bits, weighted);
    for (int y = 0; y < p.height; y += band) {
        const int count = std::min(band, p.height - y);
        if (count == 1)
            average.add(y, p.row(y));
        else
            average.addRows(y, count, p.row(y), p.stride());
    }
    return result;
}

// The area average of result pixel (x, y), channel c, in double precision: each picture pixel weighted by the area
// it shares with the result pixel, colours weighted by alpha when asked.
double reference(const Picture& p, const QSize& size, int x, int y, int c, bool weighted) {
    const double sx = double(p.width) / size.width(), sy = double(p.height) / size.height();
    const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
    double sum = 0, weight = 0;
    for (int j = int(y0); j < int(std::ceil(y1)) && j < p.height; ++j) {
        const double wy = std::min(y1, j + 1.0) - std::max(y0, double(j));
        for (int i = int(x0); i < int(std::ceil(x1)) && i < p.width; ++i) {
            const double wx = std::min(x1, i + 1.0) - std::max(x0, double(i));
            const double alpha = weighted && c < 3 ? p.sample(i, j, 3) : 1.0;
            sum += wx * wy * alpha * p.sample(i, j, c);
            weight += wx * wy * alpha;
        }
    }
    return weight > 0 ? sum / weight : 0.0;
}

double sampleOf(const QImage& image, int x, int y, int c, int channels, int bits) {
    const uchar* line = image.constScanLine(y);
    const int perPixel = image.depth() / bits;
    (void)channels;
    return bits == 8 ? double(line[x * perPixel + c])
                     : double(reinterpret_cast<const quint16*>(line)[x * perPixel + c]);
}

TEST(BoxAverage, BandsOnEveryCoreGiveThePictureRowsOneAtATimeGiveAndTheAreaAverage) {
    const struct {
        const char* what;
        int width, height, channels, bits;
        QSize size;
        bool weighted;
    } cases[] = {
        {"CMYK inks halved, as the 50 % preview", 1202, 402, 4, 8, {601, 201}, false},
        {"CMYK inks to three quarters (rows cut by the edges)", 1203, 401, 4, 8, {902, 300}, false},
        {"16-bit inks into a thumbnail", 2400, 1000, 4, 16, {320, 133}, false},
        {"RGB into a thumbnail of an odd shape", 1500, 999, 3, 8, {311, 207}, false},
        {"gray 16 bits", 1800, 700, 1, 16, {257, 100}, false},
        {"RGBA weighted by alpha", 1600, 600, 4, 8, {300, 113}, true},
        {"a picture narrower than the cores' share", 40, 3000, 4, 8, {7, 500}, false},
        {"one row of the result", 3000, 200, 4, 8, {1000, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = picture(c.width, c.height, c.channels, c.bits);
        const QImage byRows = averaged(p, c.size, 1, c.weighted);
        // Bands of one size, of a prime, taller than a result row or shorter, and the whole picture at once.
        for (const int band : {2, 7, 64, 173, c.height}) {
            SCOPED_TRACE("bands of " + std::to_string(band));
            EXPECT_EQ(averaged(p, c.size, band, c.weighted), byRows);
        }
        double worst = 0;
        for (int y = 0; y < c.size.height(); y += std::max(1, c.size.height() / 17))
            for (int x = 0; x < c.size.width(); x += std::max(1, c.size.width() / 23))
                for (int ch = 0; ch < c.channels; ++ch)
                    worst = std::max(worst, std::abs(sampleOf(byRows, x, y, ch, c.channels, c.bits) -
                                                     reference(p, c.size, x, y, ch, c.weighted)));
        // Rounded to the nearest level, from sums in single and double precision.
        EXPECT_LE(worst, c.bits == 8 ? 0.51 : 0.6);
    }
}

TEST(BoxAverage, RowsOutOfOrderAreLeftOut) {
    const Picture p = picture(600, 300, 4, 8);
    const QImage expected = averaged(p, {300, 150}, 30, false);
    QImage result(300, 150, QImage::Format_RGBA8888);
    result.fill(0);
    BoxAverage average(p.width, p.height, result, 4, 8, false);
    average.addRows(0, 30, p.row(0), p.stride());
    // A band that does not follow, and one past the end, change nothing.
    average.addRows(60, 30, p.row(60), p.stride());
    average.addRows(30, 300, p.row(30), p.stride());
    for (int y = 30; y < 300; y += 30)
        average.addRows(y, 30, p.row(y), p.stride());
    EXPECT_EQ(result, expected);
}

} // namespace
