#include "CmykGamutTable.h"

#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_GamutCheckIF.h"

#include <algorithm>
#include <array>

namespace {

using Colorimetry = tCM_ColorimetryIF;

constexpr int cPoints = CmykGamutTable::cPoints;
constexpr std::size_t cPerSlice = std::size_t(cPoints) * cPoints * cPoints;
constexpr std::size_t cAll = cPerSlice * cPoints;
// A row: the points of one cyan and one magenta value.
constexpr int cRows = cPoints * cPoints;
constexpr std::size_t cPerRow = std::size_t(cPoints) * cPoints;
// Beyond the limits by this much all points are alike, as in the check's own table.
constexpr double cFar = 20.0;

// Where an 8-bit value lies among the points: the lower one and the way towards the next.
struct Position {
    int index;
    float fraction;
};
const std::array<Position, 256>& positions() {
    static const std::array<Position, 256> table = [] {
        std::array<Position, 256> p{};
        for (int v = 0; v < 256; ++v) {
            const float at = float(v) * float(cPoints - 1) / 255.0f;
            const int i = std::min(int(at), cPoints - 2);
            p[std::size_t(v)] = {i, at - float(i)};
        }
        return p;
    }();
    return table;
}

} // namespace

CmykGamutTable::CmykGamutTable(const tCM_GamutCheckIF& check, const tCM_ColorMatchIF& sourceToLab)
    : m_check(check)
    , m_sourceToLab(sourceToLab)
    , m_lab(cAll * 3, 0.0)
    , m_first(cAll, 0.0)
    , m_table(cAll, 0.0f)
    , m_rowOnce(new std::once_flag[cRows])
    , m_rowMade(new std::atomic<bool>[cRows])
    , m_filled(new std::atomic<bool>[cRows]) {
    for (int i = 0; i < cRows; ++i) {
        m_rowMade[std::size_t(i)].store(false, std::memory_order_relaxed);
        m_filled[std::size_t(i)].store(false, std::memory_order_relaxed);
    }
    // The conversion makes its engine world when first asked, which is for one thread only: here, before the
    // parts are handed out.
    const Colorimetry::cmykColor paper{0.0, 0.0, 0.0, 0.0};
    Colorimetry::LabColor lab{};
    m_sourceToLab.matchColors(&paper, &lab, 1);
}

CmykGamutTable::~CmykGamutTable() = default;

std::size_t CmykGamutTable::index(int c, int m, int y, int k) {
    return ((std::size_t(c) * cPoints + std::size_t(m)) * cPoints + std::size_t(y)) * cPoints + std::size_t(k);
}

bool CmykGamutTable::roundTrips(int row) {
    std::call_once(m_rowOnce[std::size_t(row)], [this, row] {
        const int c = row / cPoints, m = row % cPoints;
        std::vector<Colorimetry::cmykColor> inks;
        inks.reserve(cPerRow);
        const double step = 1.0 / double(cPoints - 1);
        for (int y = 0; y < cPoints; ++y)
            for (int k = 0; k < cPoints; ++k)
                inks.push_back({c * step, m * step, y * step, k * step});
        std::vector<Colorimetry::LabColor> lab(cPerRow);
        if (!m_sourceToLab.matchColors(inks.data(), lab.data(), int(cPerRow)))
            return;
        const std::size_t first = index(c, m, 0, 0);
        for (std::size_t i = 0; i < cPerRow; ++i) {
            const double moved = m_check.renderingError(lab[i]);
            if (moved < 0.0)
                return;
            m_first[first + i] = moved;
            m_lab[(first + i) * 3] = lab[i].L;
            m_lab[(first + i) * 3 + 1] = lab[i].a;
            m_lab[(first + i) * 3 + 2] = lab[i].b;
        }
        m_rowMade[std::size_t(row)].store(true, std::memory_order_release);
    });
    return m_rowMade[std::size_t(row)].load(std::memory_order_acquire);
}

// Outside (1) when the round trip alone puts the point beyond the rendering tolerance or too far for the search
// to matter, inside (-1) when it moves the point no further than the tolerance (its distance is no larger), else
// undecided (0).
int CmykGamutTable::side(std::size_t at) const {
    const double first = m_first[at];
    if (first > m_check.renderingTolerance() || first >= m_check.tolerance() + cFar)
        return 1;
    return first <= m_check.tolerance() ? -1 : 0;
}

bool CmykGamutTable::nearTheLimit(int c, int m, int y, int k) const {
    const auto range = [](int v) { return std::pair<int, int>(std::max(0, v - 1), std::min(cPoints - 2, v)); };
    const auto [c0, c1] = range(c);
    const auto [m0, m1] = range(m);
    const auto [y0, y1] = range(y);
    const auto [k0, k1] = range(k);
    for (int a = c0; a <= c1; ++a)
        for (int b = m0; b <= m1; ++b)
            for (int d = y0; d <= y1; ++d)
                for (int e = k0; e <= k1; ++e) {
                    const int first = side(index(a, b, d, e));
                    if (first == 0)
                        return true;
                    for (int corner = 1; corner < 16; ++corner)
                        if (side(index(a + (corner >> 3), b + ((corner >> 2) & 1), d + ((corner >> 1) & 1),
                                       e + (corner & 1))) != first)
                            return true;
                }
    return false;
}

bool CmykGamutTable::fill(int part) {
    if (part < 0 || part >= parts())
        return false;
    const int c = part / cPoints, m = part % cPoints;
    // The part's points are corners of cells shared with the neighbouring rows, whose round trips decide which of
    // its points need the search.
    for (int a = std::max(0, c - 1); a <= std::min(cPoints - 1, c + 1); ++a)
        for (int b = std::max(0, m - 1); b <= std::min(cPoints - 1, m + 1); ++b)
            if (!roundTrips(a * cPoints + b))
                return false;
    const double tolerance = m_check.tolerance(), rendering = m_check.renderingTolerance();
    for (int y = 0; y < cPoints; ++y)
        for (int k = 0; k < cPoints; ++k) {
            const std::size_t at = index(c, m, y, k);
            const double first = m_first[at];
            double beyond;
            if (nearTheLimit(c, m, y, k)) {
                const Colorimetry::LabColor lab{m_lab[at * 3], m_lab[at * 3 + 1], m_lab[at * 3 + 2]};
                const double d = m_check.distance(lab);
                if (d < 0.0)
                    return false;
                beyond = std::max(d - tolerance, first - rendering);
            } else {
                beyond = side(at) > 0 ? first - std::min(tolerance, rendering) : first - tolerance;
            }
            m_table[at] = float(std::clamp(beyond, -tolerance, cFar));
        }
    m_filled[std::size_t(part)].store(true, std::memory_order_release);
    return true;
}

bool CmykGamutTable::isFilled() const {
    for (int i = 0; i < cRows; ++i)
        if (!m_filled[std::size_t(i)].load(std::memory_order_acquire))
            return false;
    return true;
}

bool CmykGamutTable::check(const tCM_ColorImageIF& cmyk, tCM_ColorImageIF& outside) const {
    if (!cmyk.isByteEntry() || cmyk.bitsPerChannel() != 8 || cmyk.channels() < 4 || !outside.isByteEntry() ||
        outside.channels() < 1 || cmyk.width() != outside.width() || cmyk.height() != outside.height() || !isFilled())
        return false;
    const std::array<Position, 256>& at = positions();
    const long long column = cmyk.columnOffset(), channel = cmyk.channelOffset(), outColumn = outside.columnOffset();
    constexpr std::size_t stride[4] = {cPerSlice, std::size_t(cPoints) * cPoints, std::size_t(cPoints), 1};
    for (int row = 0; row < cmyk.height(); ++row) {
        const auto* s = static_cast<const unsigned char*>(cmyk.data(row));
        auto* o = static_cast<unsigned char*>(outside.data(row));
        for (int x = 0; x < cmyk.width(); ++x, s += column, o += outColumn) {
            std::size_t base = 0;
            float f[4];
            for (int c = 0; c < 4; ++c) {
                const Position& p = at[s[c * channel]];
                base += std::size_t(p.index) * stride[c];
                f[c] = p.fraction;
            }
            // Between the 16 points of the cell, one channel at a time.
            float v[16];
            for (int corner = 0; corner < 16; ++corner) {
                std::size_t offset = base;
                for (int c = 0; c < 4; ++c)
                    if (corner & (8 >> c))
                        offset += stride[c];
                v[corner] = m_table[offset];
            }
            for (int c = 3, n = 16; c >= 0; --c, n /= 2)
                for (int i = 0; i < n / 2; ++i)
                    v[i] = v[2 * i] + (v[2 * i + 1] - v[2 * i]) * f[c];
            *o = v[0] > 0.0f ? 255 : 0;
        }
    }
    return true;
}
