#include "tCM_ColorImage.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfileIF.h"

#include <QImage>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;

const unsigned char* bufferStart(const tCM_ColorImageIF& image) {
    return static_cast<const tCM_ColorImage&>(image).ownedBuffer();
}

long long bufferSize(const tCM_ColorImageIF& image) {
    return static_cast<const tCM_ColorImage&>(image).ownedBytes();
}

std::uint16_t word(const tCM_ColorImageIF& image, int row, int column, int channel) {
    std::uint16_t v;
    std::memcpy(&v, image.data(row, column, channel), 2);
    return v;
}

void setWord(tCM_ColorImageIF& image, int row, int column, int channel, std::uint16_t v) {
    std::memcpy(image.data(row, column, channel), &v, 2);
}

unsigned byte(const tCM_ColorImageIF& image, int row, int column, int channel) {
    return *static_cast<const unsigned char*>(image.data(row, column, channel));
}

struct InterleavedCase {
    int width, height, bits, channels, extra;
    bool reversed;
    long long column, row, channel, bytes;
    long long originFromStart;
};

class InterleavedLayout : public ::testing::TestWithParam<InterleavedCase> {};

TEST_P(InterleavedLayout, OffsetsAndBufferCoverEveryAddressableSample) {
    const InterleavedCase& c = GetParam();
    Image image(
        tCM_ColorImageIF::createColorImage(c.width, c.height, CS::cs_RGB, c.bits, c.channels, c.extra, c.reversed));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->columnOffset(), c.column);
    EXPECT_EQ(image->rowOffset(), c.row);
    EXPECT_EQ(image->channelOffset(), c.channel);
    EXPECT_EQ(bufferSize(*image), c.bytes);
    EXPECT_EQ(static_cast<const unsigned char*>(image->data(0)) - bufferStart(*image), c.originFromStart);
}

INSTANTIATE_TEST_SUITE_P(ColorImage, InterleavedLayout,
                         ::testing::Values(
                             // 4 x 3, 16-bit RGB: 6 bytes a pixel, 24 a row, 72 in all.
                             InterleavedCase{4, 3, 16, 3, 0, false, 6, 24, 2, 72, 0},
                             // Reversed: the origin (channel 0) lies 4 bytes in, channel 2 of pixel 0 at the start.
                             InterleavedCase{4, 3, 16, 3, 0, true, 6, 24, -2, 72, 4},
                             // One extra byte a pixel: the last pixel's extra byte is not allocated.
                             InterleavedCase{4, 3, 8, 3, 1, false, 4, 16, 1, 47, 0},
                             // Empty images still get one sample's bytes.
                             InterleavedCase{0, 3, 16, 3, 0, false, 6, 0, 2, 2, 0},
                             InterleavedCase{5, 0, 8, 4, 0, false, 4, 20, 1, 1, 0},
                             InterleavedCase{2, 2, 32, 1, 0, false, 4, 8, 4, 16, 0}));

TEST(ColorImage, ReversedImageAddressesChannelTwoAtBufferStart) {
    Image image(tCM_ColorImageIF::createColorImage(4, 3, CS::cs_RGB, 16, 3, 0, true));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data(0, 0, 2), static_cast<const void*>(bufferStart(*image)));
    EXPECT_EQ(image->bytesPerPixel(), 6);
    EXPECT_EQ(image->bitsPerPixel(), 48);
}

TEST(ColorImage, ExplicitNegativeOffsetsKeepEverySampleInside) {
    // Bottom-up rows, right-to-left columns.
    Image image(tCM_ColorImageIF::createColorImage(3, 2, CS::cs_RGB, 8, 3, -9, -3, 1));
    ASSERT_TRUE(image);
    const unsigned char* start = bufferStart(*image);
    const long long size = bufferSize(*image);
    EXPECT_EQ(size, 9 + 6 + 2 + 1);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) {
                const auto* p = static_cast<const unsigned char*>(image->data(r, x, c));
                EXPECT_GE(p, start);
                EXPECT_LT(p, start + size);
            }
}

TEST(ColorImage, DepthQueries) {
    struct Case {
        int bits, bytes;
        bool byteEntry, wordEntry;
    } cases[] = {{1, 1, true, false},  {8, 1, true, false},  {9, 2, false, true},
                 {12, 2, false, true}, {16, 2, false, true}, {32, 4, false, false}};
    for (const Case& c : cases) {
        Image image(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_GRAY, c.bits, 1, 0, false));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->bytesPerChannel(), c.bytes) << c.bits;
        EXPECT_EQ(image->isByteEntry(), c.byteEntry) << c.bits;
        EXPECT_EQ(image->isWordEntry(), c.wordEntry) << c.bits;
    }
}

TEST(ColorImage, HugeOrUnrepresentableImagesGiveNull) {
    // 2^31-1 x 2^31-1 RGBA 16-bit: no allocation can hold it, and the size must not overflow.
    const int big = std::numeric_limits<int>::max();
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(big, big, CS::cs_RGB, 16, 3, 1, false), nullptr);
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(big, big, CS::cs_RGB, 8, 3, std::numeric_limits<long long>::max(),
                                                 std::numeric_limits<long long>::max(), 1),
              nullptr);
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(4, 4, CS::cs_RGB, 8, -1, 0, false), nullptr);
}

TEST(ColorImage, WrapsArgb32PixelsAsRedGreenBlue) {
    QImage q(2, 1, QImage::Format_RGB32);
    q.fill(0xFF102030u);
    Image image(tCM_ColorImageIF::createColorImage(std::as_const(q), CS::cs_RGB));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->channels(), 3);
    EXPECT_EQ(image->bitsPerChannel(), 8);
    EXPECT_EQ(image->columnOffset(), 4);
    EXPECT_EQ(image->channelOffset(), -1);
    EXPECT_EQ(image->rowOffset(), 8);
    EXPECT_EQ(byte(*image, 0, 0, 0), 0x10u);
    EXPECT_EQ(byte(*image, 0, 0, 1), 0x20u);
    EXPECT_EQ(byte(*image, 0, 0, 2), 0x30u);
    EXPECT_EQ(byte(*image, 0, 1, 0), 0x10u);
    // Read in place, no copy.
    EXPECT_EQ(image->data(0, 0, 2), static_cast<const void*>(q.constBits()));
}

TEST(ColorImage, WrapperRefusesNullAndNon32BitImages) {
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(QImage(), CS::cs_RGB), nullptr);
    QImage rgb888(4, 4, QImage::Format_RGB888);
    rgb888.fill(Qt::red);
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(rgb888, CS::cs_RGB), nullptr);
    QImage gray(4, 4, QImage::Format_Grayscale8);
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(std::as_const(gray), CS::cs_RGB), nullptr);
    QImage rgba(4, 4, QImage::Format_RGBA8888);
    EXPECT_EQ(tCM_ColorImageIF::createColorImage(rgba, CS::cs_RGB), nullptr);
}

TEST(ColorImage, WritableWrapperDetachesSharedPixels) {
    QImage original(2, 1, QImage::Format_RGB32);
    original.fill(0xFF000000u);
    QImage destination = original; // shares the pixels
    Image image(tCM_ColorImageIF::createColorImage(destination, CS::cs_RGB));
    ASSERT_TRUE(image);
    *static_cast<unsigned char*>(image->data(0, 0, 0)) = 0xAB;
    EXPECT_EQ(qRed(destination.pixel(0, 0)), 0xAB);
    EXPECT_EQ(qRed(original.pixel(0, 0)), 0);
}

TEST(ColorImage, FillChannelsFromSixteenBitGrayIntoWrappedImage) {
    Image gray(tCM_ColorImageIF::createColorImage(2, 1, CS::cs_GRAY, 16, 1, 0, false));
    ASSERT_TRUE(gray);
    setWord(*gray, 0, 0, 0, 65535);
    setWord(*gray, 0, 1, 0, 0);
    QImage q(2, 1, QImage::Format_ARGB32);
    q.fill(0x7F123456u);
    Image rgb(tCM_ColorImageIF::createColorImage(q, CS::cs_RGB));
    ASSERT_TRUE(rgb->copyFrom_fillChannels(*gray));
    EXPECT_EQ(q.pixel(0, 0), 0x7FFFFFFFu); // alpha byte kept
    EXPECT_EQ(q.pixel(1, 0), 0x7F000000u);
}

TEST(ColorImage, CopyRowChannelRules) {
    Image three(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_RGB, 8, 3, 0, false));
    Image one(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_GRAY, 8, 1, 0, false));
    for (int c = 0; c < 3; ++c)
        *static_cast<unsigned char*>(three->data(0, 0, c)) = static_cast<unsigned char>(10 * (c + 1));
    ASSERT_TRUE(one->copyRowFrom(*three, 0, 0, false));
    EXPECT_EQ(byte(*one, 0, 0, 0), 10u);

    *static_cast<unsigned char*>(one->data(0, 0, 0)) = 77;
    ASSERT_TRUE(three->copyRowFrom(*one, 0, 0, false));
    EXPECT_EQ(byte(*three, 0, 0, 0), 77u);
    EXPECT_EQ(byte(*three, 0, 0, 1), 0u);
    EXPECT_EQ(byte(*three, 0, 0, 2), 0u);
    ASSERT_TRUE(three->copyRowFrom(*one, 0, 0, true));
    EXPECT_EQ(byte(*three, 0, 0, 2), 77u);

    EXPECT_FALSE(three->copyRowFrom(*one, 1, 0, false));
    EXPECT_FALSE(three->copyRowFrom(*one, 0, -1, false));
}

TEST(ColorImage, CopyRescalesBetweenDepths) {
    struct Case {
        int srcBits, dstBits;
        unsigned in, out;
    } cases[] = {
        {8, 16, 255, 65535}, {8, 16, 1, 257},    {16, 8, 65535, 255},   {16, 8, 32896, 128},
        {16, 8, 128, 0},     {12, 8, 4095, 255}, {12, 16, 2048, 32776}, {8, 8, 200, 200},
    };
    for (const Case& c : cases) {
        Image src(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_GRAY, c.srcBits, 1, 0, false));
        Image dst(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_GRAY, c.dstBits, 1, 0, false));
        if (src->isByteEntry())
            *static_cast<unsigned char*>(src->data(0, 0, 0)) = static_cast<unsigned char>(c.in);
        else
            setWord(*src, 0, 0, 0, static_cast<std::uint16_t>(c.in));
        ASSERT_TRUE(dst->copyFrom(*src));
        const unsigned out = dst->isByteEntry() ? byte(*dst, 0, 0, 0) : word(*dst, 0, 0, 0);
        EXPECT_EQ(out, c.out) << c.srcBits << " -> " << c.dstBits << " of " << c.in;
    }
}

TEST(ColorImage, CopyRefusesMismatchedSizesAndFloatSamples) {
    Image a(tCM_ColorImageIF::createColorImage(2, 2, CS::cs_RGB, 8, 3, 0, false));
    Image taller(tCM_ColorImageIF::createColorImage(2, 3, CS::cs_RGB, 8, 3, 0, false));
    Image wider(tCM_ColorImageIF::createColorImage(3, 2, CS::cs_RGB, 8, 3, 0, false));
    Image floats(tCM_ColorImageIF::createColorImage(2, 2, CS::cs_RGB, 32, 3, 0, false));
    std::memset(a->data(0), 0x11, 12);
    std::memset(taller->data(0), 0x22, 18);
    EXPECT_FALSE(a->copyFrom(*taller));
    EXPECT_EQ(byte(*a, 0, 0, 0), 0x11u); // nothing written
    EXPECT_FALSE(a->copyFrom(*wider));
    EXPECT_FALSE(a->copyFrom(*floats));
    EXPECT_FALSE(floats->copyFrom(*a));
    EXPECT_TRUE(a->copyFrom(*a, 0, 0, 0));
}

TEST(ColorImage, AttachedProfileIsAPrivateCopy) {
    std::unique_ptr<CS> srgb(CS::createSRGBProfile());
    std::unique_ptr<CS> adobe(CS::createAdobeRGBProfile());
    ASSERT_TRUE(srgb && adobe);
    Image image(tCM_ColorImageIF::createColorImage(1, 1, CS::cs_RGB, 8, 3, 0, false));
    EXPECT_EQ(image->colorProfile(), nullptr);
    image->setColorProfile(srgb.get());
    ASSERT_NE(image->colorProfile(), nullptr);
    EXPECT_NE(image->colorProfile(), srgb.get());
    image->setColorProfile(adobe.get());
    EXPECT_EQ(image->colorProfile()->description(), adobe->description());
    image->setColorProfile(nullptr);
    EXPECT_EQ(image->colorProfile(), nullptr);
}

} // namespace
