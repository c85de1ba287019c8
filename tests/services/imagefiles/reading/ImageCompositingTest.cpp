// Transparency laid over white in every form a reader may hand it over: straight or premultiplied alpha, 8 and 16 bits
// a channel in either byte order, half and single floats, a palette. The values are ImageMagick's for
// `-background white -alpha remove` of the same pixels.
#include "reading/ImageCompositing.h"
#include "ImageFixtures.h"

#include <QColorSpace>

#include <gtest/gtest.h>

namespace {

// Hidden (200, 40, 40) at alpha 0, the same at alpha 128, and an opaque blue: over white (255, 255, 255),
// (227, 147, 147) and the blue itself.
const QRgb kPixels[3] = {0x00C82828, 0x80C82828, 0xFF2878C8};
const QRgb kOverWhite[3] = {qRgb(255, 255, 255), qRgb(227, 147, 147), qRgb(40, 120, 200)};

// The three pixels in the format: converted from straight 8-bit alpha, or as a palette of them.
QImage strip(QImage::Format format) {
    QImage image(3, 1, format == QImage::Format_Indexed8 ? format : QImage::Format_ARGB32);
    if (format == QImage::Format_Indexed8)
        image.setColorTable({kPixels[0], kPixels[1], kPixels[2]});
    for (int x = 0; x < 3; ++x)
        format == QImage::Format_Indexed8 ? image.setPixel(x, 0, uint(x)) : image.setPixel(x, 0, kPixels[x]);
    image.setColorSpace(QColorSpace::AdobeRgb);
    return image.convertToFormat(format);
}

TEST(ImageCompositing, EveryFormWithAlphaComesOutOpaqueOverWhite) {
    const struct {
        QImage::Format format;
        QImage::Format opaque;
    } cases[] = {
        {QImage::Format_ARGB32, QImage::Format_RGB32},
        {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32},
        {QImage::Format_RGBA8888, QImage::Format_RGBX8888},
        {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBX8888},
        {QImage::Format_RGBA64, QImage::Format_RGBX64},
        {QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBX64},
        {QImage::Format_RGBA16FPx4, QImage::Format_RGBX64},
        {QImage::Format_RGBA32FPx4_Premultiplied, QImage::Format_RGBX64},
        {QImage::Format_Indexed8, QImage::Format_Indexed8},
    };
    for (const auto& c : cases) {
        QImage image = strip(c.format);
        ASSERT_TRUE(image.hasAlphaChannel()) << c.format;
        ImageCompositing::overWhite(image);
        EXPECT_EQ(image.format(), c.opaque) << c.format;
        EXPECT_FALSE(image.hasAlphaChannel()) << c.format;
        EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::AdobeRgb)) << "the pixels stay in their space";
        for (int x = 0; x < 3; ++x)
            EXPECT_LE(ImageFixtures::channelDistance(image.pixel(x, 0), kOverWhite[x]), 1)
                << c.format << ", pixel " << x << ": " << std::hex << image.pixel(x, 0);
    }
}

TEST(ImageCompositing, AnOpaqueImageIsLeftAsItIsWithoutACopy) {
    const QImage photo = ImageFixtures::photo(16, 8);
    QImage image = photo;
    ImageCompositing::overWhite(image);
    EXPECT_EQ(image.constBits(), photo.constBits());
    QImage none;
    ImageCompositing::overWhite(none);
    EXPECT_TRUE(none.isNull());
}

} // namespace
