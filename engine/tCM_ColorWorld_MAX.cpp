#include "tCM_ColorWorld_MAX.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ParallelRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <mutex>

namespace {

using rgbColor = tCM_ColorimetryIF::rgbColor;
using cmykColor = tCM_ColorimetryIF::cmykColor;
using XYZColor = tCM_ColorimetryIF::XYZColor;
using LabColor = tCM_ColorimetryIF::LabColor;

// lcms2's normalised XYZ: 1.0 stands for X, Y or Z = 1 + 32767/32768 (the 16-bit 1.15 encoding
// divided by 65535), so that float and integer transforms agree.
constexpr double cMaxEncodableXYZ = 1.0 + 32767.0 / 32768.0;

constexpr cmsUInt32Number floatFormat(int channels) {
    return FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(4);
}

inline double clamp01(double v) {
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// Encoders to and decoders from the normalised floats of the transform. Device outputs are
// clamped: an out-of-gamut colour lands on 0 or full scale.
struct RgbTraits {
    static constexpr int channels = 3;
    static void encode(const rgbColor& c, float* v) {
        v[0] = float(c.r);
        v[1] = float(c.g);
        v[2] = float(c.b);
    }
    static void decode(const float* v, rgbColor& c) {
        c.r = clamp01(v[0]);
        c.g = clamp01(v[1]);
        c.b = clamp01(v[2]);
    }
};
struct CmykTraits {
    static constexpr int channels = 4;
    static void encode(const cmykColor& c, float* v) {
        v[0] = float(c.c);
        v[1] = float(c.m);
        v[2] = float(c.y);
        v[3] = float(c.k);
    }
    static void decode(const float* v, cmykColor& c) {
        c.c = clamp01(v[0]);
        c.m = clamp01(v[1]);
        c.y = clamp01(v[2]);
        c.k = clamp01(v[3]);
    }
};
struct XyzTraits {
    static constexpr int channels = 3;
    static void encode(const XYZColor& c, float* v) {
        v[0] = float(c.X / (100.0 * cMaxEncodableXYZ));
        v[1] = float(c.Y / (100.0 * cMaxEncodableXYZ));
        v[2] = float(c.Z / (100.0 * cMaxEncodableXYZ));
    }
    static void decode(const float* v, XYZColor& c) {
        c.X = double(v[0]) * 100.0 * cMaxEncodableXYZ;
        c.Y = double(v[1]) * 100.0 * cMaxEncodableXYZ;
        c.Z = double(v[2]) * 100.0 * cMaxEncodableXYZ;
    }
};
struct LabTraits {
    static constexpr int channels = 3;
    static void encode(const LabColor& c, float* v) {
        v[0] = float(c.L * 0.01);
        v[1] = float((c.a + 128.0) / 255.0);
        v[2] = float((c.b + 128.0) / 255.0);
    }
    static void decode(const float* v, LabColor& c) {
        c.L = double(v[0]) * 100.0;
        c.a = double(v[1]) * 255.0 - 128.0;
        c.b = double(v[2]) * 255.0 - 128.0;
    }
};

template <typename T>
struct Traits;
template <>
struct Traits<rgbColor> : RgbTraits {};
template <>
struct Traits<cmykColor> : CmykTraits {};
template <>
struct Traits<XYZColor> : XyzTraits {};
template <>
struct Traits<LabColor> : LabTraits {};

template <typename T>
constexpr bool isXYZ = std::is_same_v<T, XYZColor>;
template <typename T>
constexpr bool isLab = std::is_same_v<T, LabColor>;

QByteArray serialise(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.truncate(qsizetype(size));
    return bytes;
}

inline unsigned fullScale(int bits) {
    return bits >= 1 && bits <= 16 ? (1u << bits) - 1u : 0u;
}

// Stores u (normalised) into an integer sample: nearest integer, halves away from zero, limited
// to the sample's range so that an out-of-range value can never wrap.
inline void storeSample(unsigned char* p, double u, double full, bool byte) {
    double v = u * full;
    v = v > 0.0 ? std::floor(v + 0.5) : 0.0;
    if (!(v < full))
        v = full;
    if (byte) {
        *p = static_cast<unsigned char>(v);
    } else {
        const std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(p, &w, sizeof w);
    }
}

void zeroSample(unsigned char* p, bool byte) {
    if (byte)
        *p = 0;
    else
        std::memset(p, 0, 2);
}

// Channels of an image that a conversion addresses: at most the colorants of its colour space,
// all of them for an image without a colour space.
int usedChannels(const tCM_ColorImageIF& image) {
    const int channels = image.channels();
    if (image.colorSpace() == tCM_ColorProfileIF::cs_None)
        return channels;
    const int colorants = tCM_ColorProfileIF::colorChannelsFromSpace(image.colorSpace());
    return colorants < channels ? colorants : channels;
}

// The lcms2 format of an 8- or 16-bit chunky image addressed with `used` channels, and the
// address of the pixel's lowest channel byte; false when lcms2 cannot describe the layout.
bool integerLayout(const tCM_ColorImageIF& image, int used, cmsUInt32Number space, cmsUInt32Number& format,
                   long long& lowest) {
    const int bits = image.bitsPerChannel();
    if (bits != 8 && bits != 16)
        return false;
    const long long b = bits / 8;
    const long long column = image.columnOffset();
    const long long channel = image.channelOffset();
    if (used < 1 || used > 15 || column <= 0 || column % b != 0)
        return false;
    const bool reversed = used > 1 && channel == -b;
    if (used > 1 && !reversed && channel != b)
        return false;
    const long long extra = column / b - used;
    if (extra < 0 || extra > 7)
        return false;
    format = COLORSPACE_SH(space) | CHANNELS_SH(cmsUInt32Number(used)) | BYTES_SH(cmsUInt32Number(b)) |
             EXTRA_SH(cmsUInt32Number(extra));
    if (reversed) {
        // Reversed channels, extra bytes (never read or written) after them.
        format |= DOSWAP_SH(1);
        if (extra > 0)
            format |= SWAPFIRST_SH(1);
    }
    lowest = reversed ? -(used - 1) * b : 0;
    return true;
}

// Destination channels beyond the colorants of its colour space receive 0.
void zeroSurplusChannels(tCM_ColorImageIF& dst, int from) {
    const int channels = dst.channels();
    if (from >= channels)
        return;
    const bool byte = dst.isByteEntry();
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x)
            for (int c = from; c < channels; ++c)
                zeroSample(static_cast<unsigned char*>(dst.data(y, x, c)), byte);
}

// LittleCMS's float transforms kept for the next world of the same profiles and intent. A proof's chain needs two
// or three, the original half one, the gamut warning's conversions one or two more: a few settings' worth.
constexpr std::size_t cKeptTransforms = 12;
// Their keys hold the profiles' bytes (a printer profile is a few hundred kilobytes), counted whole in each key
// though keys of the same profile share them (heldOnce).
constexpr std::size_t cKeptTransformKeyBytes = 24u << 20;

tCM_ColorWorldCache<void>& keptTransforms() {
    static tCM_ColorWorldCache<void> cache(cKeptTransforms, cKeptTransformKeyBytes);
    return cache;
}

// Serialised profiles held once: the worlds of the same profile, and the keys that name them in the caches, share
// one copy of its bytes instead of one each. The most recently made few are held here.
constexpr std::size_t cHeldProfiles = 16;
constexpr std::size_t cHeldProfileBytes = 8u << 20;

QByteArray heldOnce(const QByteArray& bytes) {
    static std::mutex mutex;
    // Most recently used first, with each one's hash.
    static std::list<std::pair<std::size_t, QByteArray>> held;
    static std::size_t total = 0;
    if (bytes.isEmpty())
        return bytes;
    const std::size_t hash = qHash(bytes);
    std::list<std::pair<std::size_t, QByteArray>> dropped;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = held.begin(); it != held.end(); ++it)
        if (it->first == hash && it->second == bytes) {
            held.splice(held.begin(), held, it);
            return held.front().second;
        }
    if (std::size_t(bytes.size()) > cHeldProfileBytes)
        return bytes;
    while (!held.empty() && (held.size() >= cHeldProfiles || total + std::size_t(bytes.size()) > cHeldProfileBytes)) {
        total -= std::size_t(held.back().second.size());
        dropped.splice(dropped.begin(), held, std::prev(held.end()));
    }
    held.emplace_front(hash, bytes);
    total += std::size_t(bytes.size());
    return bytes;
}

} // namespace

tCM_ColorWorld_MAX::tCM_ColorWorld_MAX(const tCM_ColorProfile_MAX* src, const tCM_ColorProfile_MAX* dst,
                                       eRenderingIntent intent, bool deferFloatTransform)
    : m_intent(convertRenderingIntent(intent)) {
    if (!src || !dst)
        return;
    cmsHPROFILE hIn = src->iccProfile();
    cmsHPROFILE hOut = dst->iccProfile();
    if (!hIn || !hOut)
        return;
    const cmsColorSpaceSignature inSpace = cmsGetColorSpace(hIn);
    const cmsColorSpaceSignature outSpace = cmsGetColorSpace(hOut);
    m_inChannels = int(cmsChannelsOf(inSpace));
    m_outChannels = int(cmsChannelsOf(outSpace));
    if (m_inChannels < 1 || m_inChannels > 15 || m_outChannels < 1 || m_outChannels > 15)
        return;
    // lcms2 optimises integer transforms (resampling into a grid) only when their formats name
    // a colour space; the float transform keeps its formats space-neutral (0..1 for every space).
    m_inFormatSpace = T_COLORSPACE(cmsFormatterForColorspaceOfProfile(hIn, 2, FALSE));
    m_outFormatSpace = T_COLORSPACE(cmsFormatterForColorspaceOfProfile(hOut, 2, FALSE));
    m_inKind = kindOf(inSpace);
    m_outKind = kindOf(outSpace);
    // Private copies for every transform (they carry in-memory tag changes). Taken before any transform is built:
    // lcms2 writes a tag it has read in its own encoding (a printer's 8-bit tables as 16-bit ones, for one), which
    // changes what a precalculated transform makes of them; a tag not yet read is copied as the file holds it.
    m_srcBytes = heldOnce(serialise(hIn));
    m_dstBytes = heldOnce(serialise(hOut));
    m_identity.add(m_srcBytes);
    m_identity.add(m_dstBytes);
    m_identity.add(std::uint32_t(m_intent));
    if (!isPrepared() || deferFloatTransform)
        return;
    if (!floatTransform()) {
        m_srcBytes.clear();
        m_dstBytes.clear();
    }
}

tCM_ColorWorld_MAX::~tCM_ColorWorld_MAX() {
    for (const IntegerTransform& t : m_integer)
        cmsDeleteTransform(t.transform);
}

cmsHTRANSFORM tCM_ColorWorld_MAX::floatTransform() const {
    std::call_once(m_cmmOnce, [this] {
        if (!isPrepared())
            return;
        // The float formats follow from the channel counts, which follow from the profiles: the identity is the key.
        m_cmm = keptTransforms().find(m_identity);
        if (m_cmm)
            return;
        cmsHTRANSFORM built = createTransform(floatFormat(m_inChannels), floatFormat(m_outChannels), cmsFLAGS_NOCACHE);
        if (!built)
            return;
        std::shared_ptr<const void> made(built, [](const void* t) { cmsDeleteTransform(const_cast<void*>(t)); });
        m_cmm = keptTransforms().insert(m_identity, std::move(made), 0);
    });
    return const_cast<cmsHTRANSFORM>(m_cmm.get());
}

void tCM_ColorWorld_MAX::forgetKeptTransforms() {
    keptTransforms().clear();
}

bool tCM_ColorWorld_MAX::buildFloatTransforms(const std::vector<const tCM_ColorWorld_MAX*>& worlds) {
    // Through the pool the bands use: on the threads that are idle, the calling one included.
    tCM_ParallelRun::Phase builds;
    builds.pieces = int(worlds.size());
    builds.work = [&worlds](int i) {
        if (worlds[std::size_t(i)])
            worlds[std::size_t(i)]->floatTransform();
        return true;
    };
    tCM_ParallelRun::run({std::move(builds)});
    for (const tCM_ColorWorld_MAX* world : worlds)
        if (!world || !world->floatTransform())
            return false;
    return true;
}

cmsHTRANSFORM tCM_ColorWorld_MAX::createTransform(cmsUInt32Number inFormat, cmsUInt32Number outFormat,
                                                  cmsUInt32Number flags) const {
    if (!isPrepared())
        return nullptr;
    cmsHPROFILE hIn = cmsOpenProfileFromMemTHR(m_context, m_srcBytes.constData(), cmsUInt32Number(m_srcBytes.size()));
    cmsHPROFILE hOut = cmsOpenProfileFromMemTHR(m_context, m_dstBytes.constData(), cmsUInt32Number(m_dstBytes.size()));
    cmsHTRANSFORM transform = nullptr;
    if (hIn && hOut)
        transform = cmsCreateTransformTHR(m_context, hIn, inFormat, hOut, outFormat, m_intent, flags);
    if (hIn)
        cmsCloseProfile(hIn);
    if (hOut)
        cmsCloseProfile(hOut);
    return transform;
}

cmsUInt32Number tCM_ColorWorld_MAX::convertRenderingIntent(eRenderingIntent intent) {
    switch (intent) {
    case ri_RelativeColorimetric:
        return INTENT_RELATIVE_COLORIMETRIC;
    case ri_Saturation:
        return INTENT_SATURATION;
    case ri_AbsoluteColorimetric:
        return INTENT_ABSOLUTE_COLORIMETRIC;
    default:
        return INTENT_PERCEPTUAL;
    }
}

tCM_ColorWorld_MAX::Kind tCM_ColorWorld_MAX::kindOf(cmsColorSpaceSignature space) {
    if (space == cmsSigLabData)
        return Kind::Lab;
    if (space == cmsSigXYZData)
        return Kind::XYZ;
    return Kind::Device;
}

template <typename In, typename Out>
bool tCM_ColorWorld_MAX::convertValues(const In* in, Out* out, int n) const {
    using TI = Traits<In>;
    using TO = Traits<Out>;
    if (!in || !out || n < 1)
        return false;
    // The value type must be the encoding of the transform's space, with as many channels.
    const Kind inKind = isXYZ<In> ? Kind::XYZ : isLab<In> ? Kind::Lab : Kind::Device;
    const Kind outKind = isXYZ<Out> ? Kind::XYZ : isLab<Out> ? Kind::Lab : Kind::Device;
    if (inKind != m_inKind || outKind != m_outKind || TI::channels != m_inChannels || TO::channels != m_outChannels)
        return false;
    cmsHTRANSFORM cmm = floatTransform();
    if (!cmm)
        return false;
    std::unique_ptr<float[]> src(new (std::nothrow) float[std::size_t(n) * TI::channels]);
    std::unique_ptr<float[]> dst(new (std::nothrow) float[std::size_t(n) * TO::channels]);
    if (!src || !dst)
        return false;
    for (int i = 0; i < n; ++i)
        TI::encode(in[i], src.get() + std::size_t(i) * TI::channels);
    cmsDoTransform(cmm, src.get(), dst.get(), cmsUInt32Number(n));
    for (int i = 0; i < n; ++i)
        TO::decode(dst.get() + std::size_t(i) * TO::channels, out[i]);
    return true;
}

bool tCM_ColorWorld_MAX::matchColors(rgbColor* values, int n) const {
    return convertValues(values, values, n);
}
bool tCM_ColorWorld_MAX::matchColors(const rgbColor* in, rgbColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const rgbColor* in, XYZColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const cmykColor* in, XYZColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const XYZColor* in, rgbColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const XYZColor* in, cmykColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const rgbColor* in, LabColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const cmykColor* in, LabColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const LabColor* in, rgbColor* out, int n) const {
    return convertValues(in, out, n);
}
bool tCM_ColorWorld_MAX::matchColors(const LabColor* in, cmykColor* out, int n) const {
    return convertValues(in, out, n);
}

bool tCM_ColorWorld_MAX::checkImages(const tCM_ColorImageIF& src, const tCM_ColorImageIF& dst) const {
    if (!isPrepared() || src.width() != dst.width() || src.height() != dst.height())
        return false;
    // Refuse what would read or write beyond the images' channels.
    if (usedChannels(src) != m_inChannels || usedChannels(dst) != m_outChannels)
        return false;
    const int srcBits = src.bitsPerChannel();
    if (!(src.isByteEntry() || src.isWordEntry() || srcBits == 32))
        return false;
    // Only integer destinations are written.
    return dst.isByteEntry() || dst.isWordEntry();
}

bool tCM_ColorWorld_MAX::matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const {
    if (!checkImages(src, dst))
        return false;
    if ((long long)src.width() * src.height() >= cIntegerPathMinPixels && matchImageInteger(src, dst))
        return true;
    return matchImageFloat(src, dst);
}

cmsHTRANSFORM tCM_ColorWorld_MAX::createIntegerTransform(cmsUInt32Number inFormat, cmsUInt32Number outFormat) const {
    // With 16-bit samples lcms2's resampling grid is the larger error: its finer grid halves the distance from the
    // float reference for at most a few tens of milliseconds more per world. 8-bit conversions keep the default grid,
    // whose error stays below what 8 bits show on matrix profiles and whose smaller table is faster per pixel.
    const bool sixteenBit = T_BYTES(inFormat) == 2 || T_BYTES(outFormat) == 2;
    return createTransform(inFormat, outFormat, cmsFLAGS_NOCACHE | (sixteenBit ? cmsFLAGS_HIGHRESPRECALC : 0));
}

cmsHTRANSFORM tCM_ColorWorld_MAX::integerTransform(cmsUInt32Number inFormat, cmsUInt32Number outFormat) const {
    for (const IntegerTransform& t : m_integer)
        if (t.inFormat == inFormat && t.outFormat == outFormat)
            return t.transform;
    cmsHTRANSFORM transform = createIntegerTransform(inFormat, outFormat);
    if (!transform)
        return nullptr;
    // A handful of layouts at most are ever used with one world.
    constexpr std::size_t cKeep = 4;
    if (m_integer.size() >= cKeep) {
        cmsDeleteTransform(m_integer.front().transform);
        m_integer.erase(m_integer.begin());
    }
    m_integer.push_back({inFormat, outFormat, transform});
    return transform;
}

bool tCM_ColorWorld_MAX::matchNormalized(const float* in, float* out, int n) const {
    cmsHTRANSFORM cmm = in && out && n >= 0 ? floatTransform() : nullptr;
    if (!cmm)
        return false;
    if (n > 0)
        cmsDoTransform(cmm, in, out, cmsUInt32Number(n));
    return true;
}

bool tCM_ColorWorld_MAX::integerFormats(const tCM_ColorImageIF& src, const tCM_ColorImageIF& dst,
                                        cmsUInt32Number& inFormat, cmsUInt32Number& outFormat) const {
    long long inLowest = 0, outLowest = 0;
    return checkImages(src, dst) && integerLayout(src, m_inChannels, m_inFormatSpace, inFormat, inLowest) &&
           integerLayout(dst, m_outChannels, m_outFormatSpace, outFormat, outLowest);
}

bool tCM_ColorWorld_MAX::matchImageInteger(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const {
    cmsUInt32Number inFormat = 0, outFormat = 0;
    if (!integerFormats(src, dst, inFormat, outFormat))
        return false;
    if (src.width() < 1 || src.height() < 1)
        return true;
    cmsHTRANSFORM transform = integerTransform(inFormat, outFormat);
    return transform && matchImageInteger(src, dst, transform);
}

bool tCM_ColorWorld_MAX::matchImageInteger(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst,
                                           cmsHTRANSFORM transform) const {
    if (!transform || !checkImages(src, dst))
        return false;
    cmsUInt32Number inFormat = 0, outFormat = 0;
    long long inLowest = 0, outLowest = 0;
    if (!integerLayout(src, m_inChannels, m_inFormatSpace, inFormat, inLowest) ||
        !integerLayout(dst, m_outChannels, m_outFormatSpace, outFormat, outLowest))
        return false;
    const int width = src.width();
    const int height = src.height();
    if (width < 1 || height < 1)
        return true;
    const long long srcRow = src.rowOffset();
    const long long dstRow = dst.rowOffset();
    const auto* in = static_cast<const unsigned char*>(src.data(0)) + inLowest;
    auto* out = static_cast<unsigned char*>(dst.data(0)) + outLowest;
    constexpr long long cMaxStride = std::numeric_limits<cmsUInt32Number>::max();
    if (srcRow >= 0 && srcRow <= cMaxStride && dstRow >= 0 && dstRow <= cMaxStride) {
        cmsDoTransformLineStride(transform, in, out, cmsUInt32Number(width), cmsUInt32Number(height),
                                 cmsUInt32Number(srcRow), cmsUInt32Number(dstRow), 0, 0);
    } else {
        // Bottom-up or huge strides: lcms2's strides are unsigned 32-bit, so go row by row.
        for (int y = 0; y < height; ++y)
            cmsDoTransformLineStride(transform, in + y * srcRow, out + y * dstRow, cmsUInt32Number(width), 1, 0, 0, 0,
                                     0);
    }
    zeroSurplusChannels(dst, m_outChannels);
    return true;
}

bool tCM_ColorWorld_MAX::matchImageFloat(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const {
    if (!checkImages(src, dst))
        return false;
    const int width = src.width();
    const int height = src.height();
    if (width < 1 || height < 1)
        return true;
    cmsHTRANSFORM cmm = floatTransform();
    if (!cmm)
        return false;
    const int d = m_inChannels;
    const int f = m_outChannels;
    std::unique_ptr<float[]> inRow(new (std::nothrow) float[std::size_t(width) * d]);
    std::unique_ptr<float[]> outRow(new (std::nothrow) float[std::size_t(width) * f]);
    if (!inRow || !outRow)
        return false;

    const bool isFloat = src.bitsPerChannel() == 32;
    const long long srcColumn = src.columnOffset();
    const long long srcChannel = src.channelOffset();
    // Float sources brighter than 1 are log-encoded against their largest sample.
    double k = 0.0;
    if (isFloat) {
        float largest = 0.0f;
        for (int y = 0; y < height; ++y) {
            const auto* p = static_cast<const unsigned char*>(src.data(y));
            for (int x = 0; x < width; ++x, p += srcColumn)
                for (int c = 0; c < d; ++c) {
                    float v;
                    std::memcpy(&v, p + c * srcChannel, sizeof v);
                    if (v > largest)
                        largest = v;
                }
        }
        if (largest > 1.0f)
            k = 1.0 / double(std::log(largest));
    }
    // Integer samples are scaled by their own full scale (2^bits - 1).
    const double inScale = isFloat ? 1.0 : 1.0 / double(fullScale(src.bitsPerChannel()));
    const bool srcByte = src.isByteEntry();
    const double outFull = double(fullScale(dst.bitsPerChannel()));
    const bool dstByte = dst.isByteEntry();
    const long long dstColumn = dst.columnOffset();
    const long long dstChannel = dst.channelOffset();
    const int dstChannels = dst.channels();

    for (int y = 0; y < height; ++y) {
        const auto* p = static_cast<const unsigned char*>(src.data(y));
        float* v = inRow.get();
        for (int x = 0; x < width; ++x, p += srcColumn) {
            for (int c = 0; c < d; ++c, ++v) {
                const unsigned char* s = p + c * srcChannel;
                if (isFloat) {
                    float sample;
                    std::memcpy(&sample, s, sizeof sample);
                    if (k != 0.0) {
                        if (sample > 1.0f)
                            sample = float((std::log(std::max(sample, 0.00001f)) + 0.08333333333333333) * k);
                        else
                            sample = float(0.08333333333333333 *
                                           std::pow(double(sample > 0.0f ? sample : 0.0f), 0.4166666666666667));
                    }
                    *v = sample;
                } else if (srcByte) {
                    *v = float(*s * inScale);
                } else {
                    std::uint16_t w;
                    std::memcpy(&w, s, sizeof w);
                    *v = float(w * inScale);
                }
            }
        }
        cmsDoTransform(cmm, inRow.get(), outRow.get(), cmsUInt32Number(width));
        auto* q = static_cast<unsigned char*>(dst.data(y));
        const float* u = outRow.get();
        for (int x = 0; x < width; ++x, q += dstColumn) {
            for (int c = 0; c < dstChannels; ++c) {
                unsigned char* t = q + c * dstChannel;
                if (c < f)
                    storeSample(t, double(*u++), outFull, dstByte);
                else
                    zeroSample(t, dstByte);
            }
        }
    }
    return true;
}
