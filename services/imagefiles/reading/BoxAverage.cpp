#include "BoxAverage.h"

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

// The row's samples summed into the result's columns, each weighted by the share of it in the column. The pixels that
// lie wholly in one column, all but at most one of each, are summed as whole numbers; `fullEnd[i]` is the first pixel
// not wholly in column i, and the pixel there, when it starts in column i, lies partly in the next.
template <typename Sample, int Channels>
void accumulate(const uchar* bytes, int width, int columns, const std::vector<int>& fullEnd,
                const std::vector<int>& column, const std::vector<float>& share, std::vector<float>& line) {
    const auto* p = reinterpret_cast<const Sample*>(bytes);
    float* sums = line.data();
    int x = 0;
    for (int i = 0; i < columns; ++i) {
        quint32 whole[Channels] = {};
        const int end = fullEnd[size_t(i)];
        for (; x < end; ++x)
            for (int c = 0; c < Channels; ++c)
                whole[c] += p[qsizetype(x) * Channels + c];
        float* into = sums + qsizetype(i) * Channels;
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
void accumulateWeighted(const uchar* bytes, int width, const std::vector<int>& column, const std::vector<float>& share,
                        std::vector<float>& line) {
    const auto* p = reinterpret_cast<const Sample*>(bytes);
    float* sums = line.data();
    for (int x = 0; x < width; ++x, p += 4) {
        const float alpha = float(p[3]);
        const float v[4] = {float(p[0]) * alpha, float(p[1]) * alpha, float(p[2]) * alpha, alpha};
        float* into = sums + qsizetype(column[size_t(x)]) * 4;
        const float s = share[size_t(x)];
        for (int c = 0; c < 4; ++c) {
            into[c] += s * v[c];
            if (s < 1.0f)
                into[4 + c] += (1.0f - s) * v[c];
        }
    }
}

template <typename Sample>
void accumulateAny(const uchar* bytes, int width, int columns, int channels, bool weighted,
                   const std::vector<int>& fullEnd, const std::vector<int>& column, const std::vector<float>& share,
                   std::vector<float>& line) {
    if (weighted)
        return accumulateWeighted<Sample>(bytes, width, column, share, line);
    switch (channels) {
    case 1:
        return accumulate<Sample, 1>(bytes, width, columns, fullEnd, column, share, line);
    case 3:
        return accumulate<Sample, 3>(bytes, width, columns, fullEnd, column, share, line);
    default:
        return accumulate<Sample, 4>(bytes, width, columns, fullEnd, column, share, line);
    }
}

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
    , m_line((size_t(result.width()) + 1) * size_t(channels), 0.0f) {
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
    for (std::vector<double>& sums : m_sums)
        sums.assign(m_line.size(), 0.0);
}

void BoxAverage::add(int y, const uchar* row) {
    if (y < 0 || y >= m_height || m_result.isNull())
        return;
    std::fill(m_line.begin(), m_line.end(), 0.0f);
    const int columns = m_result.width();
    if (m_bits == 16)
        accumulateAny<quint16>(row, m_width, columns, m_channels, m_alphaWeighted, m_fullEnd, m_column, m_share,
                               m_line);
    else
        accumulateAny<uchar>(row, m_width, columns, m_channels, m_alphaWeighted, m_fullEnd, m_column, m_share, m_line);
    const Place place = placeOf(y, m_height, m_result.height());
    // Rows come in order, and a picture row reaches at most one result row further than the one before it.
    while (m_band < place.index) {
        finishRow(m_band);
        m_sums[0].swap(m_sums[1]);
        std::fill(m_sums[1].begin(), m_sums[1].end(), 0.0);
        m_rowWeight[0] = m_rowWeight[1];
        m_rowWeight[1] = 0;
        ++m_band;
    }
    const double share = place.share;
    for (size_t i = 0; i < m_line.size(); ++i)
        m_sums[0][i] += share * double(m_line[i]);
    m_rowWeight[0] += share;
    if (share < 1.0) {
        for (size_t i = 0; i < m_line.size(); ++i)
            m_sums[1][i] += (1.0 - share) * double(m_line[i]);
        m_rowWeight[1] += 1.0 - share;
    }
    if (y == m_height - 1)
        finishRow(m_band);
}

void BoxAverage::finishRow(int target) {
    if (target < 0 || target >= m_result.height())
        return;
    uchar* line = m_result.scanLine(target);
    const double* sums = m_sums[0].data();
    const bool deep = m_bits == 16;
    for (int x = 0; x < m_result.width(); ++x) {
        const double* s = sums + qsizetype(x) * m_channels;
        const double area = m_columnWeight[size_t(x)] * m_rowWeight[0];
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
