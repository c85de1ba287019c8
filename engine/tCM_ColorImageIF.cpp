#include "tCM_ColorImageIF.h"

#include "tCM_ColorImage.h"
#include "tCM_ColorMatchIF.h"

#include <QImage>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <memory>

namespace {

bool isArgb32(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

// A pixel value 0xAARRGGBB: red is byte 2 and blue byte 0 on a little-endian host, red byte 1 and
// blue byte 3 on a big-endian one.
tCM_ColorImageIF* wrapArgb32(const uchar* first, const QImage& image, tCM_ColorImageIF::eColorSpace space) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const long long redByte = 2;
    const long long channelStep = -1;
#else
    const long long redByte = 1;
    const long long channelStep = 1;
#endif
    return new tCM_ColorImage(const_cast<uchar*>(first) + redByte, image.width(), image.height(), space, 8, 3,
                              image.bytesPerLine(), 4, channelStep);
}

// Interleaved offsets for `channels` colour channels plus `extra` unaddressed ones; false when the
// layout cannot be represented.
bool interleaved(int width, int bitsPerChannel, int channels, int extraChannels, bool reversed, long long& row,
                 long long& column, long long& channel) {
    if (bitsPerChannel < 0 || channels < 0 || extraChannels < 0)
        return false;
    const __int128 b = tCM_ColorImage::bytesForBits(bitsPerChannel);
    const __int128 col = b * (__int128(channels) + extraChannels);
    const __int128 r = col * (width > 0 ? width : 0);
    if (r > std::numeric_limits<long long>::max())
        return false;
    column = static_cast<long long>(col);
    row = static_cast<long long>(r);
    channel = static_cast<long long>(reversed ? -b : b);
    return true;
}

tCM_ColorImageIF* owned(tCM_ColorImage* image) {
    if (image && !image->hasStorage()) {
        delete image;
        return nullptr;
    }
    return image;
}

} // namespace

const std::array<unsigned char, 65536>& tCM_ColorImageIF::eightBitSamples() {
    static const std::array<unsigned char, 65536> table = [] {
        std::array<unsigned char, 65536> t{};
        const double factor = double((1u << 8) - 1) / double((1u << 16) - 1);
        for (unsigned v = 0; v < 65536; ++v)
            t[v] = static_cast<unsigned char>(unsigned(std::floor(v * factor + 0.5)) & 0xFFu);
        return t;
    }();
    return table;
}

tCM_ColorImageIF* tCM_ColorImageIF::createColorImage(int width, int height, eColorSpace space, int bitsPerChannel,
                                                     int channels, int extraChannels, bool reversedChannels) {
    long long row = 0, column = 0, channel = 0;
    if (!interleaved(width, bitsPerChannel, channels, extraChannels, reversedChannels, row, column, channel))
        return nullptr;
    return createColorImage(width, height, space, bitsPerChannel, channels, row, column, channel);
}

tCM_ColorImageIF* tCM_ColorImageIF::createColorImage(const QImage& image, eColorSpace space) {
    if (image.isNull() || !isArgb32(image))
        return nullptr;
    return wrapArgb32(image.constBits(), image, space);
}

tCM_ColorImageIF* tCM_ColorImageIF::createColorImage(QImage& image, eColorSpace space) {
    if (image.isNull() || !isArgb32(image))
        return nullptr;
    uchar* pixels = image.bits(); // detaches shared pixels before anyone writes into them
    if (!pixels)
        return nullptr;
    return wrapArgb32(pixels, image, space);
}

tCM_ColorImageIF* tCM_ColorImageIF::createColorImage(void* origin, int width, int height, eColorSpace space,
                                                     int bitsPerChannel, int channels, int extraChannels,
                                                     bool reversedChannels) {
    long long row = 0, column = 0, channel = 0;
    if (!interleaved(width, bitsPerChannel, channels, extraChannels, reversedChannels, row, column, channel))
        return nullptr;
    return new tCM_ColorImage(origin, width, height, space, bitsPerChannel, channels, row, column, channel);
}

tCM_ColorImageIF* tCM_ColorImageIF::createColorImage(int width, int height, eColorSpace space, int bitsPerChannel,
                                                     int channels, long long rowOffset, long long columnOffset,
                                                     long long channelOffset) {
    if (bitsPerChannel < 0 || channels < 0)
        return nullptr;
    return owned(new (std::nothrow) tCM_ColorImage(width, height, space, bitsPerChannel, channels, rowOffset,
                                                   columnOffset, channelOffset));
}

tCM_ColorImageIF* tCM_ColorImageIF::createColorImage(void* origin, int width, int height, eColorSpace space,
                                                     int bitsPerChannel, int channels, long long rowOffset,
                                                     long long columnOffset, long long channelOffset) {
    return new tCM_ColorImage(origin, width, height, space, bitsPerChannel, channels, rowOffset, columnOffset,
                              channelOffset);
}

tCM_ColorImageIF* tCM_ColorImageIF::createMatched(const tCM_ColorProfileIF& target,
                                                  tCM_ColorWorldIF::eRenderingIntent intent,
                                                  tCM_ColorimetryIF::xyzColor* white) const {
    const tCM_ColorProfileIF* own = colorProfile();
    if (!own)
        return nullptr;
    std::unique_ptr<tCM_ColorMatchIF> match(tCM_ColorMatchIF::createColorMatch(
        *own, target, intent, tCM_ColorMatchIF::c_blackPointComp_auto, tCM_ColorMatchIF::c_blackPointComp_auto));
    if (white)
        match->setOutputXYZTag(tCM_ColorProfileIF::tag_wtpt, *white);
    const eColorSpace space = target.dataColorSpace();
    int bits = tCM_ColorProfileIF::isMultiChannelSpace(space) ? 8 : bitsPerChannel();
    // The match writes integer samples only: a float image becomes a 16-bit one.
    if (bits > 16)
        bits = 16;
    std::unique_ptr<tCM_ColorImageIF> image(
        createColorImage(width(), height(), space, bits, tCM_ColorProfileIF::colorChannelsFromSpace(space), 0, false));
    if (!image || !match->matchImage(*this, *image, nullptr))
        return nullptr;
    image->setColorProfile(&target);
    return image.release();
}
