#include "tCM_ColorChainIF.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatch.h"
#include "tCM_ColorWorld_MAX.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;

// Grid points per input channel of a three-channel chain: lcms2's own choice for 8-bit RGB tables, within a
// tenth of a level of the chain on matrix profiles and within the tables' own error on printer profiles.
constexpr int cGridPoints = 33;
// Every 8-bit value of a one-channel input is a point of its table.
constexpr int cGrayPoints = 256;

inline float clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

inline std::uint16_t toWord(float v) {
    return static_cast<std::uint16_t>(std::lround(double(clamp01(v)) * 65535.0));
}

// Channels of an image that a conversion addresses: at most the colorants of its colour space.
int usedChannels(const tCM_ColorImageIF& image) {
    const int colorants = CS::colorChannelsFromSpace(image.colorSpace());
    return std::min(colorants, image.channels());
}

// The table position of every 8-bit input value: the lower grid point and the fraction towards the next one
// (16 fractional bits; 65536 at the top, where the lower point is the last but one).
struct Position {
    int index;
    std::int32_t fraction;
};

class tCM_ColorChain : public tCM_ColorChainIF {
public:
    tCM_ColorChain(std::vector<const tCM_ColorWorld_MAX*> worlds, int inChannels, int outChannels,
                   CS::eColorSpace inSpace, CS::eColorSpace outSpace)
        : m_worlds(std::move(worlds))
        , m_in(inChannels)
        , m_out(outChannels)
        , m_inSpace(inSpace)
        , m_outSpace(outSpace)
        , m_points(inChannels == 1 ? cGrayPoints : cGridPoints) {
        const std::size_t nodes = inChannels == 1 ? std::size_t(m_points) : std::size_t(m_points) * m_points * m_points;
        m_table.assign(nodes * std::size_t(m_out), 0);
        m_filled.reset(new std::atomic<bool>[std::size_t(tableParts())]);
        for (int i = 0; i < tableParts(); ++i)
            m_filled[std::size_t(i)].store(false, std::memory_order_relaxed);
        for (int v = 0; v < 256; ++v) {
            const long long scaled = (long long)v * (m_points - 1) * 65536 / 255;
            int index = int(scaled >> 16);
            std::int32_t fraction = std::int32_t(scaled & 0xffff);
            if (index >= m_points - 1) {
                index = m_points - 2;
                fraction = 65536;
            }
            m_position[v] = {index, fraction};
        }
    }

    int inputChannels() const override { return m_in; }
    int outputChannels() const override { return m_out; }

    bool matchNormalized(const float* in, float* out, int n) const override {
        if (!in || !out || n < 0)
            return false;
        std::vector<float> a(in, in + std::size_t(n) * m_in), b;
        for (const tCM_ColorWorld_MAX* world : m_worlds) {
            b.resize(std::size_t(n) * std::size_t(world->outputChannels()));
            if (!world->matchNormalized(a.data(), b.data(), n))
                return false;
            for (float& v : b)
                v = clamp01(v);
            a.swap(b);
        }
        std::copy(a.begin(), a.end(), out);
        return true;
    }

    int tableParts() const override { return m_in == 1 ? 1 : m_points; }

    bool fillTable(int firstPart, int parts) override {
        if (firstPart < 0 || parts < 0 || firstPart + parts > tableParts())
            return false;
        const int perPart = m_in == 1 ? m_points : m_points * m_points;
        std::vector<float> in(std::size_t(perPart) * m_in), out(std::size_t(perPart) * m_out);
        const float step = 1.0f / float(m_points - 1);
        for (int part = firstPart; part < firstPart + parts; ++part) {
            float* p = in.data();
            if (m_in == 1) {
                for (int i = 0; i < m_points; ++i)
                    *p++ = float(i) / 255.0f;
            } else {
                for (int j = 0; j < m_points; ++j)
                    for (int k = 0; k < m_points; ++k) {
                        *p++ = float(part) * step;
                        *p++ = float(j) * step;
                        *p++ = float(k) * step;
                    }
            }
            if (!matchNormalized(in.data(), out.data(), perPart))
                return false;
            std::uint16_t* node = m_table.data() + std::size_t(part) * perPart * m_out;
            for (std::size_t i = 0; i < out.size(); ++i)
                node[i] = toWord(out[i]);
            m_filled[std::size_t(part)].store(true, std::memory_order_release);
        }
        return true;
    }

    bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const override {
        if (src.width() != dst.width() || src.height() != dst.height() || src.colorSpace() != m_inSpace ||
            dst.colorSpace() != m_outSpace || !src.isByteEntry() || src.bitsPerChannel() != 8 ||
            usedChannels(src) != m_in || usedChannels(dst) != m_out || !(dst.isByteEntry() || dst.isWordEntry()) ||
            (dst.isByteEntry() && dst.bitsPerChannel() != 8) || (dst.isWordEntry() && dst.bitsPerChannel() != 16))
            return false;
        for (int i = 0; i < tableParts(); ++i)
            if (!m_filled[std::size_t(i)].load(std::memory_order_acquire))
                return false;
        if (m_in == 1)
            return dst.isByteEntry() ? convert<1, true>(src, dst) : convert<1, false>(src, dst);
        return dst.isByteEntry() ? convert<3, true>(src, dst) : convert<3, false>(src, dst);
    }

private:
    // One output sample from a 16-bit table value.
    template <bool Byte>
    static void store(unsigned char* p, std::int32_t word) {
        if constexpr (Byte) {
            *p = static_cast<unsigned char>((word * 255 + 32767) / 65535);
        } else {
            const std::uint16_t w = static_cast<std::uint16_t>(word);
            std::memcpy(p, &w, sizeof w);
        }
    }

    template <int In, bool Byte>
    bool convert(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const {
        const int width = src.width();
        const int height = src.height();
        const long long srcColumn = src.columnOffset();
        const long long srcChannel = src.channelOffset();
        const long long dstColumn = dst.columnOffset();
        const long long dstChannel = dst.channelOffset();
        const int out = m_out;
        const int surplus = dst.channels() - out;
        const std::uint16_t* table = m_table.data();
        const std::ptrdiff_t strideX = std::ptrdiff_t(m_points) * m_points * out;
        const std::ptrdiff_t strideY = std::ptrdiff_t(m_points) * out;
        const std::ptrdiff_t strideZ = out;
        for (int y = 0; y < height; ++y) {
            const auto* s = static_cast<const unsigned char*>(src.data(y));
            auto* d = static_cast<unsigned char*>(dst.data(y));
            for (int x = 0; x < width; ++x, s += srcColumn, d += dstColumn) {
                if constexpr (In == 1) {
                    const std::uint16_t* node = table + std::ptrdiff_t(*s) * out;
                    for (int c = 0; c < out; ++c)
                        store<Byte>(d + c * dstChannel, node[c]);
                } else {
                    const Position& px = m_position[s[0]];
                    const Position& py = m_position[s[srcChannel]];
                    const Position& pz = m_position[s[2 * srcChannel]];
                    const std::int64_t rx = px.fraction, ry = py.fraction, rz = pz.fraction;
                    const std::uint16_t* n0 =
                        table + px.index * strideX + py.index * strideY + std::ptrdiff_t(pz.index) * strideZ;
                    // The corners of the tetrahedron the point lies in, walked from n0 to the far corner along
                    // the axes in the order of the fractions, as lcms2 interpolates.
                    std::ptrdiff_t first, second;
                    std::int64_t w1, w2, w3;
                    if (rx >= ry) {
                        if (ry >= rz) {
                            first = strideX, second = strideX + strideY, w1 = rx, w2 = ry, w3 = rz;
                        } else if (rz >= rx) {
                            first = strideZ, second = strideX + strideZ, w1 = rz, w2 = rx, w3 = ry;
                        } else {
                            first = strideX, second = strideX + strideZ, w1 = rx, w2 = rz, w3 = ry;
                        }
                    } else {
                        if (rx >= rz) {
                            first = strideY, second = strideX + strideY, w1 = ry, w2 = rx, w3 = rz;
                        } else if (ry >= rz) {
                            first = strideY, second = strideY + strideZ, w1 = ry, w2 = rz, w3 = rx;
                        } else {
                            first = strideZ, second = strideY + strideZ, w1 = rz, w2 = ry, w3 = rx;
                        }
                    }
                    const std::uint16_t* n1 = n0 + first;
                    const std::uint16_t* n2 = n0 + second;
                    const std::uint16_t* n3 = n0 + strideX + strideY + strideZ;
                    // Weights of the four corners: their sum is 65536.
                    const std::int64_t k0 = 65536 - w1, k1 = w1 - w2, k2 = w2 - w3, k3 = w3;
                    const auto sample = [&](int c) {
                        return std::int32_t((k0 * n0[c] + k1 * n1[c] + k2 * n2[c] + k3 * n3[c] + 32768) >> 16);
                    };
                    if (out == 3) {
                        store<Byte>(d, sample(0));
                        store<Byte>(d + dstChannel, sample(1));
                        store<Byte>(d + 2 * dstChannel, sample(2));
                    } else {
                        for (int c = 0; c < out; ++c)
                            store<Byte>(d + c * dstChannel, sample(c));
                    }
                }
                for (int c = 0; c < surplus; ++c) {
                    unsigned char* p = d + (out + c) * dstChannel;
                    if constexpr (Byte)
                        *p = 0;
                    else
                        std::memset(p, 0, 2);
                }
            }
        }
        return true;
    }

    const std::vector<const tCM_ColorWorld_MAX*> m_worlds;
    const int m_in;
    const int m_out;
    const CS::eColorSpace m_inSpace;
    const CS::eColorSpace m_outSpace;
    const int m_points;
    Position m_position[256];
    std::vector<std::uint16_t> m_table;
    std::unique_ptr<std::atomic<bool>[]> m_filled;
};

} // namespace

tCM_ColorChainIF* tCM_ColorChainIF::createColorChain(const tCM_ColorMatchIF* const* matches, int count) {
    if (!matches || count < 1)
        return nullptr;
    std::vector<const tCM_ColorWorld_MAX*> worlds;
    CS::eColorSpace inSpace = CS::cs_None, outSpace = CS::cs_None;
    for (int i = 0; i < count; ++i) {
        const auto* match = dynamic_cast<const tCM_ColorMatch*>(matches[i]);
        if (!match || !match->inputProfile() || !match->outputProfile())
            return nullptr;
        const CS::eColorSpace from = match->inputProfile()->dataColorSpace();
        if (i == 0)
            inSpace = from;
        else if (from != outSpace)
            return nullptr;
        outSpace = match->outputProfile()->dataColorSpace();
        const auto* world = dynamic_cast<const tCM_ColorWorld_MAX*>(match->directWorld());
        if (!world || (i > 0 && world->inputChannels() != worlds.back()->outputChannels()))
            return nullptr;
        worlds.push_back(world);
    }
    // Their transforms are built here, all at once: filling the table later only reads the worlds.
    if (!tCM_ColorWorld_MAX::buildFloatTransforms(worlds))
        return nullptr;
    const int in = worlds.front()->inputChannels();
    const int out = worlds.back()->outputChannels();
    if ((in != 1 && in != 3) || CS::colorChannelsFromSpace(inSpace) != in || out < 1)
        return nullptr;
    return new (std::nothrow) tCM_ColorChain(std::move(worlds), in, out, inSpace, outSpace);
}
