/*
 * Lays out image samples in memory by three signed byte offsets (row, column, channel), and copies
 * rows between images of different layouts, depths and channel counts. An owning image first works
 * out the lowest and highest sample offsets, allocates that span and places its origin inside it;
 * a borrowing image takes the origin as given. The copy methods all end in copyRowFrom, which
 * checks one row, then reads, rescales and writes it sample by sample. Sizes are computed in 128
 * bits and narrowed only once their range has been dealt with.
 */
#include "tCM_ColorImage.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

using Wide = __int128;

// The seven corner sums of the addressable box (P, Q, R and their combinations), in 128 bits so
// that hostile sizes and offsets cannot overflow.
void cornerRange(int width, int height, int channels, long long rowOffset, long long columnOffset,
                 long long channelOffset, Wide& lo, Wide& hi) {
    // The eighth corner is sample 0, 0, 0 itself, at offset 0. Starting both ends there keeps lo
    // <= 0 <= hi, and an empty width or height leaves both at 0.
    lo = 0;
    hi = 0;
    if (width < 1 || height < 1)
        return;
    const Wide p = Wide(channels - 1) * channelOffset;
    const Wide q = Wide(width - 1) * columnOffset;
    const Wide r = Wide(height - 1) * rowOffset;
    const Wide sums[7] = {p, q, r, p + q, p + r, q + r, p + q + r};
    for (const Wide s : sums) {
        if (s > hi)
            hi = s;
        if (s < lo)
            lo = s;
    }
}

// Saturates instead of casting directly, since a plain cast would keep only the low 64 bits and
// could turn a huge size into a small or negative one.
long long clampToLongLong(Wide v) {
    if (v > Wide(std::numeric_limits<long long>::max()))
        return std::numeric_limits<long long>::max();
    if (v < Wide(std::numeric_limits<long long>::min()))
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

// Reads one integer sample; false for a depth that is neither byte nor word.
inline bool readSample(const tCM_ColorImageIF& img, const unsigned char* p, unsigned& value) {
    if (img.isByteEntry()) {
        value = *p;
        return true;
    }
    if (img.isWordEntry()) {
        std::uint16_t w;
        // Copied bytewise because the offsets may put a word sample at an odd address; the value
        // is taken in the machine's own byte order.
        std::memcpy(&w, p, sizeof w);
        value = w;
        return true;
    }
    return false;
}

} // namespace

tCM_ColorImage::tCM_ColorImage(int width, int height, eColorSpace space, int bitsPerChannel, int channels,
                               long long rowOffset, long long columnOffset, long long channelOffset)
    : m_width(width)
    , m_height(height)
    , m_colorSpace(space)
    , m_bitsPerChannel(bitsPerChannel)
    , m_channels(channels)
    , m_rowOffset(rowOffset)
    , m_columnOffset(columnOffset)
    , m_channelOffset(channelOffset) {
    Wide lo = 0;
    Wide hi = 0;
    cornerRange(width, height, channels, rowOffset, columnOffset, channelOffset, lo, hi);
    // The corners give the first byte of the outermost samples, so one sample's bytes are added.
    // For 4 x 2 pixels of three 8-bit channels with offsets row -12, column 3, channel 1, lo is
    // -12 and hi is 11, so size is 24. The origin then lies 12 bytes into the buffer, and row 1
    // starts at the buffer's first byte.
    const Wide size = hi - lo + bytesForBits(bitsPerChannel);
    if (size <= 0)
        return;
    // Set before the allocation is tried: a nonzero size beside a null origin is how hasStorage()
    // recognises a failure.
    m_ownedBytes = clampToLongLong(size);
    // An unrepresentable size leaves the image without storage, like a failed allocation.
    if (size > Wide(std::numeric_limits<std::ptrdiff_t>::max()))
        return;
    m_buffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)];
    if (m_buffer)
        m_origin = m_buffer - static_cast<std::ptrdiff_t>(lo);
}

tCM_ColorImage::tCM_ColorImage(void* origin, int width, int height, eColorSpace space, int bitsPerChannel, int channels,
                               long long rowOffset, long long columnOffset, long long channelOffset)
    : m_origin(static_cast<unsigned char*>(origin))
    , m_width(width)
    , m_height(height)
    , m_colorSpace(space)
    , m_bitsPerChannel(bitsPerChannel)
    , m_channels(channels)
    , m_rowOffset(rowOffset)
    , m_columnOffset(columnOffset)
    , m_channelOffset(channelOffset) {}

tCM_ColorImage::~tCM_ColorImage() {
    // Frees m_buffer and not m_origin, which may point into the middle of the block. For borrowed
    // memory m_buffer is null and the delete does nothing.
    delete[] m_buffer;
    delete m_profile;
}

const void* tCM_ColorImage::data(int row) const {
    return m_origin + row * m_rowOffset;
}

void* tCM_ColorImage::data(int row) {
    return m_origin + row * m_rowOffset;
}

const void* tCM_ColorImage::data(int row, int column, int channel) const {
    return m_origin + offset(row, column, channel, m_rowOffset, m_columnOffset, m_channelOffset);
}

void* tCM_ColorImage::data(int row, int column, int channel) {
    return m_origin + offset(row, column, channel, m_rowOffset, m_columnOffset, m_channelOffset);
}

void tCM_ColorImage::setColorProfile(const tCM_ColorProfileIF* profile) {
    // The copy is made before the old profile is deleted, so passing the image's own current
    // profile works. Null removes the profile.
    tCM_ColorProfileIF* copy = profile ? tCM_ColorProfileIF::createProfile(*profile) : nullptr;
    delete m_profile;
    m_profile = copy;
}

long long tCM_ColorImage::maxOffset(int width, int height, int channels, long long rowOffset, long long columnOffset,
                                    long long channelOffset) {
    Wide lo = 0;
    Wide hi = 0;
    cornerRange(width, height, channels, rowOffset, columnOffset, channelOffset, lo, hi);
    return clampToLongLong(hi);
}

long long tCM_ColorImage::minOffset(int width, int height, int channels, long long rowOffset, long long columnOffset,
                                    long long channelOffset) {
    Wide lo = 0;
    Wide hi = 0;
    cornerRange(width, height, channels, rowOffset, columnOffset, channelOffset, lo, hi);
    return clampToLongLong(lo);
}

bool tCM_ColorImage::copyFrom(const tCM_ColorImageIF& src) {
    // Only the heights are compared here; copyRowFrom checks the widths on each row.
    if (src.height() != m_height)
        return false;
    return copyFrom(src, m_height, 0, 0);
}

bool tCM_ColorImage::copyFrom(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow) {
    return copyRows(src, rows, srcRow, dstRow, false);
}

bool tCM_ColorImage::copyFrom_fillChannels(const tCM_ColorImageIF& src) {
    if (src.height() != m_height)
        return false;
    return copyFrom_fillChannels(src, m_height, 0, 0);
}

bool tCM_ColorImage::copyFrom_fillChannels(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow) {
    return copyRows(src, rows, srcRow, dstRow, true);
}

bool tCM_ColorImage::copyRows(const tCM_ColorImageIF& src, int rows, int srcRow, int dstRow, bool fill) {
    // Stops at the first row that fails, leaving the rows before it already written. A count of
    // zero or less copies nothing and returns true.
    bool ok = true;
    for (int i = 0; i < rows && ok; ++i)
        ok = copyRowFrom(src, srcRow + i, dstRow + i, fill);
    return ok;
}

bool tCM_ColorImage::copyRowFrom(const tCM_ColorImageIF& src, int srcRow, int dstRow, bool fill) {
    if (srcRow < 0 || dstRow < 0 || srcRow >= src.height() || dstRow >= m_height || src.width() != m_width)
        return false;
    const int srcBits = src.bitsPerChannel();
    const int dstBits = m_bitsPerChannel;
    const bool srcInteger = src.isByteEntry() || src.isWordEntry();
    const bool dstByte = isByteEntry();
    const bool dstWord = isWordEntry();
    // Depths outside 1 to 16 bits are refused only when there are samples to convert; a row
    // without any succeeds.
    if (m_width > 0 && m_channels > 0 && (!srcInteger || (!dstByte && !dstWord)))
        return false;

    // Maps full scale to full scale: 8 to 16 bits gives 65535 / 255 = 257, so 255 becomes 65535.
    // From 12 to 8 bits the factor is 255 / 4095, and 2048 gives 127.53, which rounds to 128.
    double factor = 1.0;
    if (srcBits != 0 && dstBits != 0 && srcBits != dstBits && srcBits <= 16 && dstBits <= 16)
        factor = double((1u << dstBits) - 1) / double((1u << srcBits) - 1);
    const bool scale = factor != 1.0;
    // Going from 16 to 8 bits looks the value up in a table, which takes precedence over the
    // factor below.
    const unsigned char* eightBits = srcBits == 16 && dstBits == 8 ? eightBitSamples().data() : nullptr;
    const int n = src.channels() < m_channels ? src.channels() : m_channels;

    const unsigned char* srcPixel = static_cast<const unsigned char*>(src.data(srcRow));
    // Each side steps by its own offsets, so a planar source can be copied into an interleaved
    // destination, or the reverse.
    unsigned char* dstPixel = m_origin + dstRow * m_rowOffset;
    const long long srcColumn = src.columnOffset();
    const long long srcChannel = src.channelOffset();
    for (int x = 0; x < m_width; ++x, srcPixel += srcColumn, dstPixel += m_columnOffset) {
        // Holds the last source sample before scaling, so a filled channel goes through the same
        // conversion as a copied one. With fill, a one-channel source value of 90 at equal depths
        // becomes 90, 90, 90 in three channels; without it, 90, 0, 0.
        unsigned last = 0;
        unsigned char* dst = dstPixel;
        for (int j = 0; j < m_channels; ++j, dst += m_channelOffset) {
            unsigned value = 0;
            if (j < n) {
                readSample(src, srcPixel + j * srcChannel, value);
                last = value;
            } else if (fill && n > 0) {
                value = last;
            }
            if (eightBits)
                value = eightBits[value & 0xFFFFu];
            else if (scale)
                value = static_cast<unsigned>(std::floor(value * factor + 0.5));
            if (dstByte)
                *dst = static_cast<unsigned char>(value & 0xFFu);
            else {
                const std::uint16_t w = static_cast<std::uint16_t>(value & 0xFFFFu);
                std::memcpy(dst, &w, sizeof w);
            }
        }
    }
    return true;
}
