// In-place image operations and the PSD writer; ImageMagick reads the PSD files back.

#include "tCM_BezierLut.h"
#include "tCM_ColorImage.h"
#include "tCM_Spline1.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using CS = tCM_ColorProfileIF;

namespace {

// The caller owns the image. The colour space comes last here so that it can default to RGB, while
// createColorImage takes it before the depth.
std::unique_ptr<tCM_ColorImageIF> image(int w, int h, int bits, int channels, CS::eColorSpace space = CS::cs_RGB) {
    return std::unique_ptr<tCM_ColorImageIF>(tCM_ColorImageIF::createColorImage(w, h, space, bits, channels, 0, false));
}

// Row comes before column, the reverse of the width and height order in image(). Only for images
// of 8 bits: the cast does not check the depth.
unsigned char& u8(tCM_ColorImageIF& img, int row, int column, int channel) {
    return *static_cast<unsigned char*>(img.data(row, column, channel));
}

// Also serves the 12-bit image below, whose samples occupy an unsigned short each.
unsigned short& u16(tCM_ColorImageIF& img, int row, int column, int channel) {
    return *static_cast<unsigned short*>(img.data(row, column, channel));
}

// Writes through u8, so the image must have 8 bits per sample.
void fill8(tCM_ColorImageIF& img, unsigned char v) {
    for (int r = 0; r < img.height(); ++r)
        for (int c = 0; c < img.width(); ++c)
            for (int k = 0; k < img.channels(); ++k)
                u8(img, r, c, k) = v;
}

// A file that cannot be opened gives an empty array. Tests that index into the bytes should assert
// the size first.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QByteArray holds plain char, which may be signed. Without the casts a byte such as 0xf0 could be
// sign-extended and spoil the sum; with them 0x12 and 0x30 give 0x1230. Both at and at + 1 must
// lie inside the array.
int be16(const QByteArray& b, int at) {
    return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}

// ImageMagick's view of a file: "width height depth channels" and one pixel.
QString identify(const QString& path, const QString& format) {
    QProcess p;
    p.start("identify", {"-format", format, path});
    // This is also false when the program cannot be started, so without ImageMagick on the path
    // the result is empty and the comparisons fail.
    if (!p.waitForFinished(60000)) {
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(ColorImagePsd, ThreeChannelLayout) {
    auto img = image(2, 1, 8, 3);
    const unsigned char px[6] = {10, 20, 30, 40, 50, 60}; // R0 G0 B0 R1 G1 B1
    std::copy(px, px + 6, static_cast<unsigned char*>(img->data(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("rgb.psd");
    ASSERT_TRUE(img->saveAsPSD(path));
    const QByteArray b = readAll(path);
    // 26 bytes of header, three empty sections of 4 bytes of length each, 2 bytes for the
    // compression, then 2 x 1 x 3 = 6 samples. The samples therefore start at 40.
    ASSERT_EQ(b.size(), 46);
    EXPECT_EQ(b.left(4), QByteArray("8BPS"));
    EXPECT_EQ(be16(b, 4), 1);
    EXPECT_EQ(b.mid(6, 6), QByteArray(6, '\0'));
    EXPECT_EQ(be16(b, 12), 3);
    EXPECT_EQ(be16(b, 16), 1); // height (low half)
    EXPECT_EQ(be16(b, 20), 2); // width (low half)
    EXPECT_EQ(be16(b, 22), 8);
    // Mode 3 is RGB.
    EXPECT_EQ(be16(b, 24), 3);
    EXPECT_EQ(b.mid(26, 14), QByteArray(14, '\0'));
    // The image interleaves its channels while the file stores one plane after another, so 10 and
    // 40, the two red samples, come first.
    EXPECT_EQ(b.mid(40), QByteArray("\x0a\x28\x14\x32\x1e\x3c", 6)); // R0 R1 G0 G1 B0 B1

    EXPECT_EQ(identify(path, "%w %h %z %[colorspace]"), QStringLiteral("2 1 8 sRGB"));
    EXPECT_EQ(identify(path, "%[pixel:p{1,0}]"), QStringLiteral("srgb(40,50,60)"));
}

TEST(ColorImagePsd, DepthsAndModes) {
    QTemporaryDir dir;
    // One channel of 12 bits: depth 16, grayscale, samples scaled by 16, big-endian.
    auto grey = image(2, 1, 12, 1, CS::cs_GRAY);
    u16(*grey, 0, 0, 0) = 4095;
    u16(*grey, 0, 1, 0) = 0x123;
    const QString g = dir.filePath("grey12.psd");
    ASSERT_TRUE(grey->saveAsPSD(g));
    QByteArray b = readAll(g);
    ASSERT_EQ(b.size(), 44);
    EXPECT_EQ(be16(b, 22), 16);
    EXPECT_EQ(be16(b, 24), 1);
    // Full scale becomes 65520, not 65535, because the samples are multiplied by 16 and not
    // stretched to the 16-bit range.
    EXPECT_EQ(be16(b, 40), 4095 * 16);
    EXPECT_EQ(be16(b, 42), 0x1230);
    EXPECT_EQ(identify(g, "%w %h %z"), QStringLiteral("2 1 16"));

    // Two channels: grey with an extra channel; four CMYK; five and more multichannel.
    struct Case {
        int channels, mode;
    };
    // The colour space is cs_None throughout, so the mode must follow from the channel count: 1 is
    // greyscale, 4 CMYK, 7 multichannel.
    for (const Case c : {Case{2, 1}, Case{4, 4}, Case{5, 7}, Case{8, 7}}) {
        auto img = image(3, 2, 8, c.channels, CS::cs_None);
        fill8(*img, 100);
        const QString p = dir.filePath(QStringLiteral("c%1.psd").arg(c.channels));
        ASSERT_TRUE(img->saveAsPSD(p)) << c.channels;
        b = readAll(p);
        EXPECT_EQ(be16(b, 24), c.mode) << c.channels;
        // Five channels, for example, give 40 + 30 = 70 bytes.
        EXPECT_EQ(b.size(), 40 + 3 * 2 * c.channels) << c.channels;
        EXPECT_EQ(identify(p, "%w %h"), QStringLiteral("3 2")) << c.channels;
    }
}

TEST(ColorImagePsd, RefusesWhatPsdCannotHold) {
    QTemporaryDir dir;
    auto floats = image(2, 2, 32, 3);
    EXPECT_FALSE(floats->saveAsPSD(dir.filePath("float.psd")));
    // The refusal must leave no partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("float.psd")));
    // PSD allows at most 56 channels, and 30000 pixels a side; both images here are one beyond the
    // limit.
    auto many = image(1, 1, 8, 57, CS::cs_None);
    EXPECT_FALSE(many->saveAsPSD(dir.filePath("many.psd")));
    auto wide = image(30001, 1, 8, 1, CS::cs_GRAY);
    EXPECT_FALSE(wide->saveAsPSD(dir.filePath("wide.psd")));
    auto empty = image(0, 0, 8, 3);
    EXPECT_FALSE(empty->saveAsPSD(dir.filePath("empty.psd")));
    // A file that cannot be written is a failure, and an existing file is left alone.
    auto ok = image(1, 1, 8, 3);
    EXPECT_FALSE(ok->saveAsPSD(dir.filePath("no/such/folder/x.psd")));
    const QString existing = dir.filePath("keep.psd");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    // The image has to be rejected before the target is opened for writing, since opening would
    // truncate the file.
    EXPECT_FALSE(floats->saveAsPSD(existing));
    EXPECT_EQ(readAll(existing), QByteArray("precious"));
}

TEST(ColorImageOps, NeutralizeAndGamma) {
    auto img = image(2, 1, 8, 3);
    const unsigned char px[6] = {0, 64, 128, 200, 255, 17};
    std::copy(px, px + 6, static_cast<unsigned char*>(img->data(0)));
    // No factors, no curves, gamma 1 and gain 1 together are the identity, so each sample must
    // come back exactly.
    ASSERT_TRUE(img->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 1.0, 1.0));
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<unsigned char*>(img->data(0))[i], px[i]);
    }
    ASSERT_TRUE(img->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 2.2, 1.0));
    EXPECT_EQ(u8(*img, 0, 0, 2), 186); // round(255 x (128/255)^(1/2.2))
    // Black and full scale are fixed points of any gamma.
    EXPECT_EQ(u8(*img, 0, 0, 0), 0);
    EXPECT_EQ(u8(*img, 0, 1, 1), 255);

    auto f = image(1, 1, 8, 3);
    u8(*f, 0, 0, 0) = 200;
    u8(*f, 0, 0, 1) = 100;
    double factors[3] = {2.0, 0.5, 1.0};
    // A gamma of 0 applies no gamma: 100 x 0.5 stays exactly 50, and 200 x 2 = 400 clamps to 255.
    ASSERT_TRUE(f->applyNeutralizeAndGamma(factors, nullptr, nullptr, 0.0, 1.0));
    EXPECT_EQ(u8(*f, 0, 0, 0), 255);
    EXPECT_EQ(u8(*f, 0, 0, 1), 50);
    // gain 1.5 clamps at 1.
    ASSERT_TRUE(f->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 1.0, 1.5));
    // The image is changed in place, so the input is the 50 left by the previous call: 50 x 1.5 =
    // 75.
    EXPECT_EQ(u8(*f, 0, 0, 1), 75);

    // A curve takes precedence over the spline, the spline over gamma.
    QMap<double, double> half;
    // The curve's points are percentages, whereas the spline below takes values from 0 to 1.
    half.insert(0, 0);
    half.insert(100, 50);
    tCM_BezierLut curve(half);
    tCM_Spline1 spline;
    spline.addPoint(0, 0);
    spline.addPoint(1, 0.25);
    auto c = image(1, 1, 16, 1, CS::cs_GRAY);
    u16(*c, 0, 0, 0) = 65535;
    ASSERT_TRUE(c->applyNeutralizeAndGamma(nullptr, &curve, &spline, 2.2, 1.0));
    EXPECT_NEAR(u16(*c, 0, 0, 0), 32767, 2);
    ASSERT_TRUE(c->applyNeutralizeAndGamma(nullptr, nullptr, &spline, 2.2, 1.0));
    // The input is now the 32767 from the curve, about 0.5. The straight spline turns that into
    // 0.125, which is about 8191, or 32767 / 4. Gamma 2.2 would have brightened it instead.
    EXPECT_NEAR(u16(*c, 0, 0, 0), 32767 / 4, 2);

    // A curve that overshoots 1 saturates instead of wrapping into the low bits.
    QMap<double, double> over;
    over.insert(0, 0);
    over.insert(50, 100);
    over.insert(100, 100);
    tCM_BezierLut overshoot(over);
    auto o = image(1, 1, 8, 1, CS::cs_GRAY);
    // 150 is about 59 %, just past the point where the curve reaches 100 %. An overshoot to 1.05
    // would be 268, which wraps to 12 in a byte.
    u8(*o, 0, 0, 0) = 150;
    ASSERT_TRUE(o->applyNeutralizeAndGamma(nullptr, &overshoot, nullptr, 1.0, 1.0));
    EXPECT_GE(u8(*o, 0, 0, 0), 250);

    auto floats = image(1, 1, 32, 1, CS::cs_GRAY);
    EXPECT_FALSE(floats->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 2.2, 1.0));
    auto none = image(0, 0, 8, 3);
    // An image without pixels has nothing to change and counts as success.
    EXPECT_TRUE(none->applyNeutralizeAndGamma(nullptr, nullptr, nullptr, 2.2, 1.0));
}

TEST(ColorImageOps, ShadingCorrection) {
    auto img = image(2, 1, 8, 3);
    auto flat = image(2, 1, 8, 3);
    fill8(*flat, 255);
    u8(*img, 0, 0, 0) = 100;
    u8(*img, 0, 1, 0) = 200;
    ASSERT_TRUE(img->applyShadingCorrection(*flat, 1.0, 0));
    EXPECT_EQ(u8(*img, 0, 0, 0), 100);
    // The second argument scales the result: 100 becomes 200, and 200 would become 400, so it
    // clamps to 255.
    ASSERT_TRUE(img->applyShadingCorrection(*flat, 2.0, 0));
    EXPECT_EQ(u8(*img, 0, 0, 0), 200);
    EXPECT_EQ(u8(*img, 0, 1, 0), 255);
    // A dark corner (shading 128 of 255) is brightened by 255/128.
    u8(*flat, 0, 0, 1) = 128;
    u8(*img, 0, 0, 0) = 50;
    // The last argument picks the channel of the shading image. Its channel 1 corrects channel 0
    // of the picture here.
    ASSERT_TRUE(img->applyShadingCorrection(*flat, 1.0, 1));
    EXPECT_EQ(u8(*img, 0, 0, 0), static_cast<int>(std::round(50 / (128.0 / 255.0))));
    // A zero shading sample leaves the pixel as it is.
    u8(*flat, 0, 1, 2) = 0;
    u8(*img, 0, 1, 1) = 77;
    ASSERT_TRUE(img->applyShadingCorrection(*flat, 1.0, 2));
    EXPECT_EQ(u8(*img, 0, 1, 1), 77);

    EXPECT_FALSE(img->applyShadingCorrection(*flat, 0.0, 0));
    // With three channels the valid shading channels are 0 to 2.
    EXPECT_FALSE(img->applyShadingCorrection(*flat, 1.0, -1));
    EXPECT_FALSE(img->applyShadingCorrection(*flat, 1.0, 3));
    // The shading image must match the picture in size; 3 x 1 does not fit 2 x 1.
    auto other = image(3, 1, 8, 3);
    EXPECT_FALSE(img->applyShadingCorrection(*other, 1.0, 0));
}

TEST(ColorImageOps, AutoWhiteBalance) {
    auto grey = image(4, 4, 8, 3);
    fill8(*grey, 120);
    double f[3] = {0, 0, 0};
    ASSERT_TRUE(grey->autoWhiteBalance(f));
    EXPECT_DOUBLE_EQ(f[0], 1.0);
    EXPECT_DOUBLE_EQ(f[1], 1.0);
    EXPECT_DOUBLE_EQ(f[2], 1.0);

    auto warm = image(2, 1, 16, 3);
    u16(*warm, 0, 0, 0) = 40000;
    u16(*warm, 0, 0, 1) = 30000;
    u16(*warm, 0, 0, 2) = 20000;
    u16(*warm, 0, 1, 0) = 0;
    u16(*warm, 0, 1, 1) = 0;
    u16(*warm, 0, 1, 2) = 0;
    // The column range comes first, then the row range, with the end excluded: 1, 2, 0, 1 further
    // down is the second pixel.
    ASSERT_TRUE(warm->autoWhiteBalance(f, 0, 1, 0, 1)); // the first pixel only
    // Green is the reference, and each factor brings its channel to green's level: 30000 / 40000 =
    // 0.75 and 30000 / 20000 = 1.5.
    EXPECT_DOUBLE_EQ(f[0], 0.75);
    EXPECT_DOUBLE_EQ(f[1], 1.0);
    EXPECT_DOUBLE_EQ(f[2], 1.5);
    ASSERT_TRUE(warm->autoWhiteBalance(f, 0.0, 0.5, 0.0, 1.0));
    EXPECT_DOUBLE_EQ(f[2], 1.5);
    EXPECT_FALSE(warm->autoWhiteBalance(f, 1, 2, 0, 1)); // the black pixel: sums of 0
    EXPECT_FALSE(warm->autoWhiteBalance(f, 5, 9, 0, 1)); // empty region
    EXPECT_FALSE(warm->autoWhiteBalance(f, std::nan(""), 1.0, 0.0, 1.0));
    EXPECT_FALSE(warm->autoWhiteBalance(nullptr));

    auto noGreen = image(2, 2, 8, 3);
    fill8(*noGreen, 90);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            u8(*noGreen, r, c, 1) = 0;
    // Without green there is no level to match, even though red and blue have usable sums.
    EXPECT_FALSE(noGreen->autoWhiteBalance(f));
    auto lab = image(2, 2, 8, 3, CS::cs_Lab);
    fill8(*lab, 90);
    // The samples would give valid sums, so it is the Lab colour space that causes the refusal.
    EXPECT_FALSE(lab->autoWhiteBalance(f));
}

TEST(ColorImageOps, LabEncodings) {
    auto l16 = image(3, 1, 16, 3, CS::cs_Lab);
    // Three pixels of L, a, b. The a and b values include both ends of the signed range, 0x7fff
    // and 0x8000.
    const unsigned short values[9] = {0, 0x7fff, 0x8000, 32768, 1, 65535, 65535, 0x1234, 0xfedc};
    std::copy(values, values + 9, static_cast<unsigned short*>(l16->data(0)));
    ASSERT_TRUE(l16->convertLab_CIE2ICC());
    // L is rescaled by 65280 / 65535, so 32768 becomes 32640.
    EXPECT_EQ(u16(*l16, 0, 1, 0), static_cast<unsigned short>(std::round(32768 * 65280.0 / 65535.0)));
    // For a and b the conversion moves the signed range to an unsigned one by flipping the top
    // bit: 0x7fff becomes 0xffff and 0x8000 becomes 0.
    EXPECT_EQ(u16(*l16, 0, 0, 1), 0xffff);
    EXPECT_EQ(u16(*l16, 0, 0, 2), 0x0000);
    ASSERT_TRUE(l16->convertLab_ICC2CIE());
    for (int i = 0; i < 9; ++i) {
        const unsigned short v = static_cast<unsigned short*>(l16->data(0))[i];
        // L is rounded in both directions and may return one step off. Flipping a bit loses
        // nothing, so a and b must match exactly.
        if (i % 3 == 0) {
            EXPECT_NEAR(v, values[i], 1) << i;
        } else {
            EXPECT_EQ(v, values[i]) << i;
        }
    }
    auto l8 = image(2, 1, 8, 3, CS::cs_Lab);
    const unsigned char b[6] = {0, 0, 127, 255, 128, 200};
    std::copy(b, b + 6, static_cast<unsigned char*>(l8->data(0)));
    ASSERT_TRUE(l8->convertLab_CIE2ICC());
    EXPECT_EQ(u8(*l8, 0, 0, 1), 128);
    EXPECT_EQ(u8(*l8, 0, 0, 2), 255);
    // At 8 bits L is not rescaled, which is why the round trip below is exact for all six samples.
    EXPECT_EQ(u8(*l8, 0, 1, 0), 255);
    ASSERT_TRUE(l8->convertLab_ICC2CIE());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<unsigned char*>(l8->data(0))[i], b[i]) << i;
    }
    auto two = image(1, 1, 8, 2, CS::cs_None);
    EXPECT_FALSE(two->convertLab_CIE2ICC());
    auto floats = image(1, 1, 32, 3, CS::cs_Lab);
    EXPECT_FALSE(floats->convertLab_ICC2CIE());
    // Same depth as the image just refused, but with no pixels: emptiness is accepted before the
    // depth matters.
    auto empty = image(0, 1, 32, 3, CS::cs_Lab);
    EXPECT_TRUE(empty->convertLab_ICC2CIE());
}

TEST(ColorImageOps, Invert) {
    auto img = image(2, 1, 8, 3);
    fill8(*img, 0);
    // The arguments are the first and last channel, both included; -1 as the last means up to the
    // final channel.
    ASSERT_TRUE(img->invert(0, -1));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(u8(*img, 0, 1, k), 0xff);
    }
    // Refused ranges: first after last, last beyond channel 2, and a negative first. None of them
    // may alter the image, as the checks after the next call rely on 0xff.
    EXPECT_FALSE(img->invert(1, 0));
    EXPECT_FALSE(img->invert(0, 3));
    EXPECT_FALSE(img->invert(-1, 2));
    // Only channel 1 is inverted a second time, so it returns to 0 while its neighbour keeps 0xff.
    ASSERT_TRUE(img->invert(1, 1));
    EXPECT_EQ(u8(*img, 0, 0, 0), 0xff);
    EXPECT_EQ(u8(*img, 0, 0, 1), 0x00);

    auto w = image(1, 1, 16, 3);
    u16(*w, 0, 0, 2) = 1000;
    ASSERT_TRUE(w->invert(2, 2));
    EXPECT_EQ(u16(*w, 0, 0, 2), 64535);
    auto f = image(1, 1, 32, 1, CS::cs_GRAY);
    *static_cast<float*>(f->data(0)) = 0.25f;
    ASSERT_TRUE(f->invert(0, -1));
    // Float samples are inverted as 1 - v. Both 0.25 and 0.75 are exact in binary, so plain
    // equality works.
    EXPECT_EQ(*static_cast<float*>(f->data(0)), 0.75f);
    auto odd = image(1, 1, 24, 1, CS::cs_GRAY);
    EXPECT_FALSE(odd->invert(0, 0));
}
