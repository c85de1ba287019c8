#include "BoxAverage.h"

#include "ParallelBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where picture pixel i of `from` falls among the `to` pixels of the result: the result pixel it starts in, and the
// share of it that lies there (the rest lies in the next). Counted in whole numbers: pixel i spans [i * to, (i + 1) *
// to) in units of 1 / from of a result pixel.
struct Place {
    int index;
    float share;
};

Place placeOf(qint64 i, qint64 from, qint64 to) {
    const qint64 start = i * to;
    const qint64 index = start / from;
    const qint64 boundary = (index + 1) * from;
    if ((i + 1) * to <= boundary)
        return {int(index), 1.0f};
    return {int(index), float(double(boundary - start) / double(to))};
}

// Result columns ca .. cb - 1 of one row: the row's samples summed into them, each weighted by the share of it in its
// column, into `line` (column ca first, and one column more that takes what the last pixel leaves for the next). The
// pixels that lie wholly in one column, all but at most one of each, are summed as whole numbers; `fullEnd[i]` is the
// first pixel not wholly in column i, and the pixel there, when it starts in column i, lies partly in the next. The
// pixel that begins in column ca - 1 and ends in ca lends ca its part first, as it does when the row is summed whole:
// every column's sum is the one the whole row gives.
template <typename Sample, int Channels>
void accumulate(const uchar* bytes, int width, int ca, int cb, const std::vector<int>& fullEnd,
                const std::vector<int>& column, const std::vector<float>& share, float* line) {
    const auto* p = reinterpret_cast<const Sample*>(bytes);
    int x = 0;
    if (ca > 0) {
        x = fullEnd[size_t(ca - 1)];
        if (x < width && column[size_t(x)] == ca - 1) {
            const float s = share[size_t(x)];
            for (int c = 0; c < Channels; ++c)
                line[c] += (1.0f - s) * float(p[qsizetype(x) * Channels + c]);
            ++x;
        }
    }
    for (int i = ca; i < cb; ++i) {
        quint32 whole[Channels] = {};
        const int end = fullEnd[size_t(i)];
        for (; x < end; ++x)
            for (int c = 0; c < Channels; ++c)
                whole[c] += p[qsizetype(x) * Channels + c];
        float* into = line + qsizetype(i - ca) * Channels;
        for (int c = 0; c < Channels; ++c)
            into[c] += float(whole[c]);
        if (x < width && column[size_t(x)] == i) {
            const float s = share[size_t(x)];
            for (int c = 0; c < Channels; ++c) {
                const float v = float(p[qsizetype(x) * Channels + c]);
                into[c] += s * v;
                into[Channels + c] += (1.0f - s) * v;
            }
            ++x;
        }
    }
}

// The same with the colours weighted by their alpha, the fourth sample, pixel by pixel.
template <typename Sample>
void accumulateWeighted(const uchar* bytes, int width, int ca, int cb, const std::vector<int>& fullEnd,
                        const std::vector<int>& column, const std::vector<float>& share, float* line) {
    const auto* p = reinterpret_cast<const Sample*>(bytes);
    // From the pixel that ends in column ca, to the one that ends in column cb - 1 or beyond.
    const int start = ca > 0 ? fullEnd[size_t(ca - 1)] : 0;
    int end = fullEnd[size_t(cb - 1)];
    if (end < width && column[size_t(end)] == cb - 1)
        ++end;
    for (int x = start; x < end; ++x) {
        const Sample* pixel = p + qsizetype(x) * 4;
        const float alpha = float(pixel[3]);
        const float v[4] = {float(pixel[0]) * alpha, float(pixel[1]) * alpha, float(pixel[2]) * alpha, alpha};
        const int at = column[size_t(x)];
        const float s = share[size_t(x)];
        if (at < ca) {
            // Only its part in column ca.
            if (s < 1.0f)
                for (int c = 0; c < 4; ++c)
                    line[c] += (1.0f - s) * v[c];
            continue;
        }
        float* into = line + qsizetype(at - ca) * 4;
        for (int c = 0; c < 4; ++c) {
            into[c] += s * v[c];
            if (s < 1.0f)
                into[4 + c] += (1.0f - s) * v[c];
        }
    }
}

template <typename Sample>
void accumulateAny(const uchar* bytes, int width, int ca, int cb, int channels, bool weighted,
                   const std::vector<int>& fullEnd, const std::vector<int>& column, const std::vector<float>& share,
                   float* line) {
    if (weighted)
        return accumulateWeighted<Sample>(bytes, width, ca, cb, fullEnd, column, share, line);
    switch (channels) {
    case 1:
        return accumulate<Sample, 1>(bytes, width, ca, cb, fullEnd, column, share, line);
    case 3:
        return accumulate<Sample, 3>(bytes, width, ca, cb, fullEnd, column, share, line);
    default:
        return accumulate<Sample, 4>(bytes, width, ca, cb, fullEnd, column, share, line);
    }
}

// Below this many picture pixels a band is averaged on the calling thread: a row at a time, handing out its columns
// would cost more than summing them.
constexpr qint64 kSerialPixels = 64 * 1024;

template <typename Sample>
void store(uchar* bytes, int index, double value) {
    constexpr double top = double(Sample(~Sample(0)));
    reinterpret_cast<Sample*>(bytes)[index] = Sample(std::clamp(std::floor(value + 0.5), 0.0, top));
}

} // namespace

BoxAverage::BoxAverage(int width, int height, QImage& result, int channels, int bits, bool alphaWeighted)
    : m_width(width)
    , m_height(height)
    , m_result(result)
    , m_channels(channels)
    , m_resultChannels(result.depth() / bits)
    , m_bits(bits)
    , m_alphaWeighted(alphaWeighted && channels == 4)
    , m_column(size_t(std::max(0, width)))
    , m_share(size_t(std::max(0, width)))
    , m_columnWeight(size_t(result.width()) + 1, 0.0)
    , m_pending((size_t(result.width()) + 1) * size_t(channels), 0.0)
    , m_nextPending(m_pending.size(), 0.0) {
    for (int x = 0; x < width; ++x) {
        const Place place = placeOf(x, width, result.width());
        m_column[size_t(x)] = place.index;
        m_share[size_t(x)] = place.share;
        m_columnWeight[size_t(place.index)] += place.share;
        m_columnWeight[size_t(place.index) + 1] += 1.0 - double(place.share);
    }
    // Walked as accumulate() walks the row: the pixels wholly in a column, then the one that starts in it and ends
    // in the next.
    m_fullEnd.assign(size_t(result.width()), 0);
    for (int i = 0, x = 0; i < result.width(); ++i) {
        while (x < width && m_column[size_t(x)] == i && m_share[size_t(x)] == 1.0f)
            ++x;
        m_fullEnd[size_t(i)] = x;
        if (x < width && m_column[size_t(x)] == i)
            ++x;
    }
}

double BoxAverage::rowShare(int y, int r) const {
    const Place place = placeOf(y, m_height, m_result.height());
    const double share = place.share;
    return place.index == r ? share : 1.0 - share;
}

void BoxAverage::add(int y, const uchar* row) {
    addRows(y, 1, row, 0);
}

void BoxAverage::addRows(int first, int count, const uchar* rows, qsizetype stride) {
    const int h = m_result.height();
    const int w = m_result.width();
    if (m_result.isNull() || w <= 0 || count <= 0 || first != m_next || count > m_height - first)
        return;
    // Detached here, once: the threads then write their own columns of its rows.
    m_pixels = m_result.bits();
    if (!m_pixels)
        return;
    const int last = first + count - 1;
    m_next = last + 1;
    // The rows of the result the band reaches, each with the rows of the picture it spans (lo .. hi): every row of
    // the picture lies in the row it starts in and, when it crosses its lower edge, in the next.
    const Place lastPlace = placeOf(last, m_height, h);
    const int rA = placeOf(first, m_height, h).index;
    const int rB = std::min(h - 1, lastPlace.index + (lastPlace.share < 1.0f ? 1 : 0));
    std::vector<RowPlan> plans;
    plans.reserve(size_t(rB - rA + 1));
    for (int r = rA; r <= rB; ++r) {
        const int lo = int(qint64(r) * m_height / h);
        const int hi = int((qint64(r + 1) * m_height + h - 1) / h) - 1;
        RowPlan plan{r, std::max(lo, first), std::min(hi, last), lo < first && r == m_pendingRow, hi <= last, 0.0};
        double weight = plan.continues ? m_pendingWeight : 0.0;
        for (int y = plan.y0; y <= plan.y1; ++y)
            weight += rowShare(y, r);
        plan.weight = weight;
        plans.push_back(plan);
    }
    if (qint64(count) * m_width < kSerialPixels) {
        m_line.resize(m_pending.size());
        m_sums.resize(m_pending.size());
        addColumns(plans, first, rows, stride, 0, w, m_line.data(), m_sums.data());
    } else {
        // Pieces of columns, a few for each core, so that a core another program keeps busy takes fewer.
        const int pieces = std::min(w, 4 * ParallelBands::maxThreads());
        ParallelBands::run(w, (w + pieces - 1) / pieces, [&](int ca, int n) {
            std::vector<float> line(size_t(n + 1) * size_t(m_channels));
            std::vector<double> sums(line.size());
            addColumns(plans, first, rows, stride, ca, ca + n, line.data(), sums.data());
            return true;
        });
    }
    m_pendingRow = -1;
    for (const RowPlan& plan : plans) {
        if (!plan.finishes) {
            m_pendingRow = plan.row;
            m_pendingWeight = plan.weight;
            m_pending.swap(m_nextPending);
        }
    }
}

void BoxAverage::addColumns(const std::vector<RowPlan>& plans, int first, const uchar* rows, qsizetype stride, int ca,
                            int cb, float* line, double* sums) {
    const int n = cb - ca;
    const size_t span = size_t(n + 1) * size_t(m_channels);
    const size_t own = size_t(n) * size_t(m_channels);
    const size_t from = size_t(ca) * size_t(m_channels);
    int lineOf = -1;
    for (const RowPlan& plan : plans) {
        // The columns' sums so far: those of earlier bands for a row that goes on, else none.
        std::fill_n(sums, span, 0.0);
        if (plan.continues)
            std::copy_n(m_pending.begin() + qsizetype(from), own, sums);
        for (int y = plan.y0; y <= plan.y1; ++y) {
            // A picture row that lies in two rows of the result is summed once.
            if (y != lineOf) {
                std::fill_n(line, span, 0.0f);
                const uchar* row = rows + qsizetype(y - first) * stride;
                if (m_bits == 16)
                    accumulateAny<quint16>(row, m_width, ca, cb, m_channels, m_alphaWeighted, m_fullEnd, m_column,
                                           m_share, line);
                else
                    accumulateAny<uchar>(row, m_width, ca, cb, m_channels, m_alphaWeighted, m_fullEnd, m_column,
                                         m_share, line);
                lineOf = y;
            }
            const double share = rowShare(y, plan.row);
            for (size_t i = 0; i < span; ++i)
                sums[i] += share * double(line[i]);
        }
        if (plan.finishes)
            finishRow(plan.row, ca, cb, sums, plan.weight);
        else
            std::copy_n(sums, own, m_nextPending.begin() + qsizetype(from));
    }
}

void BoxAverage::finishRow(int target, int ca, int cb, const double* sums, double rowWeight) {
    if (target < 0 || target >= m_result.height())
        return;
    uchar* line = m_pixels + qsizetype(target) * m_result.bytesPerLine();
    const bool deep = m_bits == 16;
    for (int x = ca; x < cb; ++x) {
        const double* s = sums + qsizetype(x - ca) * m_channels;
        const double area = m_columnWeight[size_t(x)] * rowWeight;
        const int first = x * m_resultChannels;
        for (int c = 0; c < m_resultChannels; ++c) {
            // Samples the rows do not have are an opaque alpha.
            double value = deep ? 65535.0 : 255.0;
            if (c < m_channels) {
                // Weighted colours are divided by the alpha they were weighted with; a transparent area has none.
                const double weight = m_alphaWeighted && c < 3 ? s[3] : area;
                value = weight > 0 ? s[c] / weight : 0.0;
            }
            if (deep)
                store<quint16>(line, first + c, value);
            else
                store<uchar>(line, first + c, value);
        }
    }
}
