#pragma once

#include <QImage>

#include <vector>

// The rows of a picture averaged into a smaller one as they are read, so that only the small one is held: each pixel
// of the result is the mean of the area of the picture it covers, a pixel cut by its edges counted by the part
// inside, as Qt's smooth scaling weighs it. Colours are weighted by their alpha when asked (samples that are not
// premultiplied), so that transparent pixels lend no colour. Rows come from the top, in the order they are stored,
// one at a time or a band at once; the result has that order too. A band is averaged on every core, the columns of
// the result shared out among them, each summing its own columns of every row of the band in the same order one
// thread would: the result is the same, to the bit, however the rows come.
class BoxAverage {
public:
    // `result`, allocated by the caller at the size it is to have, no larger than width x height either way, receives
    // the averages of rows of `width` pixels of `channels` samples of `bits` (8, or 16 in host byte order) each. Its
    // pixels are of the same depth and hold at least as many samples, those beyond the rows' own set to full scale
    // (an opaque alpha): 1 sample of 8 bits to Format_Grayscale8, 3 to Format_RGB888 or a 32-bit format, 4 to a
    // 32-bit format; 16 bits: 1 to Format_Grayscale16, 3 or 4 to a 64-bit format. With alphaWeighted, the fourth of
    // four samples is alpha and the colours are weighted by it.
    BoxAverage(int width, int height, QImage& result, int channels, int bits, bool alphaWeighted);

    // Row y of the picture, y from 0 to height - 1 in order; the result is whole once the last has been added.
    void add(int y, const uchar* row);
    // Rows first .. first + count - 1 at once, row first + i at rows + i * stride, following the rows added before.
    // Rows out of order or beyond the picture are left out.
    void addRows(int first, int count, const uchar* rows, qsizetype stride);

private:
    // What a band brings to one row of the result: rows y0 .. y1 of the band, and whether the row goes on from rows
    // of earlier bands (held in m_pending) and is whole with this band.
    struct RowPlan {
        int row;
        int y0, y1;
        bool continues;
        bool finishes;
        double weight; // of every row of the picture in it so far, this band's included
    };
    // Result columns ca .. cb - 1 of the rows the plan names, from the band's rows.
    // `line` and `sums` hold cb - ca + 1 columns.
    void addColumns(const std::vector<RowPlan>& plans, int first, const uchar* rows, qsizetype stride, int ca, int cb,
                    float* line, double* sums);
    // Row `target` of the result, columns ca .. cb - 1, from the sums of those columns (sums[0] is column ca's first).
    void finishRow(int target, int ca, int cb, const double* sums, double rowWeight);
    // The share of picture row y in result row r (the row it starts in, or the next).
    double rowShare(int y, int r) const;

    const int m_width;
    const int m_height;
    QImage& m_result;
    const int m_channels;
    const int m_resultChannels;
    const int m_bits;
    const bool m_alphaWeighted;
    // Column x of the picture lies in result column m_column[x] by the share m_share[x], in the next by the rest.
    std::vector<int> m_column;
    std::vector<float> m_share;
    // The first picture column not wholly in result column i.
    std::vector<int> m_fullEnd;
    // The rows of the result a picture row falls in are told the same way.
    std::vector<double> m_columnWeight;
    // The row of the result that rows added so far have begun and not finished (-1 for none), its sums by column and
    // channel and its weight; a band fills the next one beside it.
    int m_pendingRow = -1;
    double m_pendingWeight = 0;
    std::vector<double> m_pending;
    std::vector<double> m_nextPending;
    int m_next = 0;
    // The result's pixels, detached once for the threads that write its rows.
    uchar* m_pixels = nullptr;
    // What a band summed on the calling thread sums in.
    std::vector<float> m_line;
    std::vector<double> m_sums;
};
