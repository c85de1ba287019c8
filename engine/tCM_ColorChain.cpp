#include "tCM_ColorChainIF.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatch.h"
#include "tCM_ColorWorldCache.h"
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
// Grid points per input channel of a four-channel (CMYK) chain: lcms2's own choice for 8-bit CMYK tables. Between
// them the first three channels are interpolated tetrahedrally and black linearly, as lcms2 interpolates its
// four-channel tables (it takes the first channel linearly): on printer-to-display chains that keeps the table
// within the chain where lcms2's own 8-bit transform is (a mean of 0.14 to 0.25 of a level against its 0.32 to
// 0.39), and 21 points a channel would cost twice the nodes for a tenth of a level less.
constexpr int cInkPoints = 17;

// Chain tables kept for the next conversion of the same steps: a second click on a photograph, or a setting
// changed back, converts through the table already filled. A four-channel table is half a megabyte, a
// three-channel one a fifth of it; the keys hold the steps' profile bytes (counted whole in each key, though they
// share them with the worlds and with each other).
constexpr std::size_t cKeptTables = 16;
constexpr std::size_t cKeptTableBytes = 32u << 20;

using Table = std::vector<std::uint16_t>;

tCM_ColorWorldCache<Table>& tableCache() {
    static tCM_ColorWorldCache<Table> cache(cKeptTables, cKeptTableBytes);
    return cache;
}

int pointsFor(int inChannels) {
    return inChannels == 1 ? cGrayPoints : inChannels == 3 ? cGridPoints : cInkPoints;
}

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
    // A chain whose table is to be filled (kept is null), or one converting through a table already filled by an
    // earlier chain of the same steps.
    tCM_ColorChain(std::vector<const tCM_ColorWorld_MAX*> worlds, int inChannels, int outChannels,
                   CS::eColorSpace inSpace, CS::eColorSpace outSpace, tCM_ColorWorldCacheKey key,
                   std::shared_ptr<const Table> kept)
        : m_worlds(std::move(worlds))
        , m_in(inChannels)
        , m_out(outChannels)
        , m_inSpace(inSpace)
        , m_outSpace(outSpace)
        , m_points(pointsFor(inChannels))
        , m_key(std::move(key)) {
        std::size_t nodes = 1;
        for (int c = 0; c < m_in; ++c)
            nodes *= std::size_t(m_points);
        m_filled.reset(new std::atomic<int>[std::size_t(tableParts())]);
        const int state = kept ? cFilled : cEmpty;
        for (int i = 0; i < tableParts(); ++i)
            m_filled[std::size_t(i)].store(state, std::memory_order_relaxed);
        m_partsLeft.store(kept ? 0 : tableParts(), std::memory_order_relaxed);
        if (kept) {
            m_nodes = kept->data();
            m_kept = std::move(kept);
        } else {
            m_table = std::make_shared<Table>(nodes * std::size_t(m_out), 0);
            m_nodes = m_table->data();
        }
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

    // One part a value of the slowest channel (of the two slowest for four channels, so that a table of 17^4
    // points comes in enough parts to keep every core busy).
    int tableParts() const override { return m_in == 1 ? 1 : m_in == 3 ? m_points : m_points * m_points; }
    bool isFilled() const override { return m_partsLeft.load(std::memory_order_acquire) == 0; }

    bool fillTable(int firstPart, int parts) override {
        if (firstPart < 0 || parts < 0 || firstPart + parts > tableParts())
            return false;
        const int perPart = m_in == 1 ? m_points : m_points * m_points;
        std::vector<float> in(std::size_t(perPart) * m_in), out(std::size_t(perPart) * m_out);
        const float step = 1.0f / float(m_points - 1);
        for (int part = firstPart; part < firstPart + parts; ++part) {
            // A part filled already, or being filled by another thread, is that thread's.
            int empty = cEmpty;
            if (!m_filled[std::size_t(part)].compare_exchange_strong(empty, cFilling, std::memory_order_acq_rel))
                continue;
            float* p = in.data();
            if (m_in == 1) {
                for (int i = 0; i < m_points; ++i)
                    *p++ = float(i) / 255.0f;
            } else if (m_in == 3) {
                for (int j = 0; j < m_points; ++j)
                    for (int k = 0; k < m_points; ++k) {
                        *p++ = float(part) * step;
                        *p++ = float(j) * step;
                        *p++ = float(k) * step;
                    }
            } else {
                // Black is the slowest channel of the table, then cyan, magenta and yellow.
                const float black = float(part / m_points) * step;
                const float first = float(part % m_points) * step;
                for (int j = 0; j < m_points; ++j)
                    for (int k = 0; k < m_points; ++k) {
                        *p++ = first;
                        *p++ = float(j) * step;
                        *p++ = float(k) * step;
                        *p++ = black;
                    }
            }
            if (!matchNormalized(in.data(), out.data(), perPart)) {
                m_filled[std::size_t(part)].store(cEmpty, std::memory_order_release);
                return false;
            }
            std::uint16_t* node = m_table->data() + std::size_t(part) * perPart * m_out;
            for (std::size_t i = 0; i < out.size(); ++i)
                node[i] = toWord(out[i]);
            m_filled[std::size_t(part)].store(cFilled, std::memory_order_release);
            // The last part filled makes the table one for the next chain of the same steps: nothing writes it
            // any more.
            if (m_partsLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
                tableCache().insert(m_key, m_table, m_table->size() * sizeof(std::uint16_t));
        }
        return true;
    }

    bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const override {
        if (src.width() != dst.width() || src.height() != dst.height() || src.colorSpace() != m_inSpace ||
            dst.colorSpace() != m_outSpace || !src.isByteEntry() || src.bitsPerChannel() != 8 ||
            usedChannels(src) != m_in || usedChannels(dst) != m_out || !(dst.isByteEntry() || dst.isWordEntry()) ||
            (dst.isByteEntry() && dst.bitsPerChannel() != 8) || (dst.isWordEntry() && dst.bitsPerChannel() != 16))
            return false;
        if (!isFilled())
            return false;
        if (m_in == 1)
            return dst.isByteEntry() ? convert<1, true>(src, dst) : convert<1, false>(src, dst);
        if (m_in == 3)
            return dst.isByteEntry() ? convert<3, true>(src, dst) : convert<3, false>(src, dst);
        return dst.isByteEntry() ? convert<4, true>(src, dst) : convert<4, false>(src, dst);
    }

private:
    enum { cEmpty, cFilling, cFilled };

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

    // The output samples of one pixel, sample(c) for channel c (three unrolled, the usual display).
    template <bool Byte, typename Sample>
    static void storePixel(unsigned char* d, long long channelStep, int out, const Sample& sample) {
        if (out == 3) {
            store<Byte>(d, sample(0));
            store<Byte>(d + channelStep, sample(1));
            store<Byte>(d + 2 * channelStep, sample(2));
        } else {
            for (int c = 0; c < out; ++c)
                store<Byte>(d + c * channelStep, sample(c));
        }
    }

    // The corners of the tetrahedron a point of fractions (rx, ry, rz) lies in, from the cell's first corner to
    // the far one along the axes in the order of the fractions, as lcms2 interpolates; the weights of the four
    // corners sum to 65536.
    struct Tetrahedron {
        std::ptrdiff_t first, second, far;
        std::int64_t k0, k1, k2, k3;
    };
    static Tetrahedron tetrahedron(std::int64_t rx, std::int64_t ry, std::int64_t rz, std::ptrdiff_t strideX,
                                   std::ptrdiff_t strideY, std::ptrdiff_t strideZ) {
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
        return {first, second, strideX + strideY + strideZ, 65536 - w1, w1 - w2, w2 - w3, w3};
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
        const std::uint16_t* table = m_nodes;
        // Strides of the grid's channels, the last one fastest: (x, y, z) for three channels, (black, x, y, z)
        // for four, x, y and z being the first three channels.
        const std::ptrdiff_t strideZ = out;
        const std::ptrdiff_t strideY = std::ptrdiff_t(m_points) * out;
        const std::ptrdiff_t strideX = std::ptrdiff_t(m_points) * strideY;
        const std::ptrdiff_t strideK = std::ptrdiff_t(m_points) * strideX;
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
                    const Tetrahedron t = tetrahedron(px.fraction, py.fraction, pz.fraction, strideX, strideY, strideZ);
                    const std::uint16_t* n0 =
                        table + px.index * strideX + py.index * strideY + std::ptrdiff_t(pz.index) * strideZ;
                    // The tetrahedron in one slice of the grid, for channel c.
                    const auto inSlice = [&t](const std::uint16_t* n, int c) {
                        return t.k0 * n[c] + t.k1 * n[c + t.first] + t.k2 * n[c + t.second] + t.k3 * n[c + t.far];
                    };
                    if constexpr (In == 4) {
                        // The tetrahedron in the two slices of black around the pixel's, then between them; a
                        // black on a slice (none at all, as in a photograph's light and middle tones, or full)
                        // needs that slice alone, to the same value.
                        const Position& pk = m_position[s[3 * srcChannel]];
                        n0 += pk.index * strideK;
                        const std::int64_t rk = pk.fraction;
                        if (rk == 0 || rk == 65536) {
                            const std::uint16_t* n = rk == 0 ? n0 : n0 + strideK;
                            storePixel<Byte>(d, dstChannel, out,
                                             [&](int c) { return std::int32_t((inSlice(n, c) + 32768) >> 16); });
                        } else {
                            storePixel<Byte>(d, dstChannel, out, [&](int c) {
                                const std::int64_t low = inSlice(n0, c), high = inSlice(n0 + strideK, c);
                                return std::int32_t((low * (65536 - rk) + high * rk + (std::int64_t(1) << 31)) >> 32);
                            });
                        }
                    } else {
                        storePixel<Byte>(d, dstChannel, out,
                                         [&](int c) { return std::int32_t((inSlice(n0, c) + 32768) >> 16); });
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
    const tCM_ColorWorldCacheKey m_key;
    Position m_position[256];
    // The table this chain fills, or the one an earlier chain of the same steps filled; m_nodes is either's.
    std::shared_ptr<Table> m_table;
    std::shared_ptr<const Table> m_kept;
    const std::uint16_t* m_nodes = nullptr;
    std::unique_ptr<std::atomic<int>[]> m_filled;
    std::atomic<int> m_partsLeft{0};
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
        if (!world || !world->isPrepared() || (i > 0 && world->inputChannels() != worlds.back()->outputChannels()))
            return nullptr;
        worlds.push_back(world);
    }
    const int in = worlds.front()->inputChannels();
    const int out = worlds.back()->outputChannels();
    if ((in != 1 && in != 3 && in != 4) || CS::colorChannelsFromSpace(inSpace) != in || out < 1)
        return nullptr;
    // The steps are what their worlds convert with: their profiles' bytes and intents.
    tCM_ColorWorldCacheKey key;
    key.add(std::uint32_t(in));
    key.add(std::uint32_t(out));
    key.add(std::uint32_t(pointsFor(in)));
    for (const tCM_ColorWorld_MAX* world : worlds)
        key.add(world->identity());
    std::shared_ptr<const Table> kept = tableCache().find(key);
    // Otherwise their transforms are built here, all at once: filling the table later only reads the worlds.
    if (!kept && !tCM_ColorWorld_MAX::buildFloatTransforms(worlds))
        return nullptr;
    return new (std::nothrow)
        tCM_ColorChain(std::move(worlds), in, out, inSpace, outSpace, std::move(key), std::move(kept));
}

void tCM_ColorChainIF::forgetKeptTables() {
    tableCache().clear();
}

std::size_t tCM_ColorChainIF::keptTableCount(std::size_t* bytes) {
    if (bytes)
        *bytes = tableCache().bytes();
    return tableCache().entries();
}
