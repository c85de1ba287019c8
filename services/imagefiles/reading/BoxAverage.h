#pragma once

#include <QImage>

#include <vector>

// The rows of a picture averaged into a smaller one as they are read, so that only the small one is held: each pixel
// of the result is the mean of the area of the picture it covers, a pixel cut by its edges counted by the part
// inside, as Qt's smooth scaling weighs it. Colours are weighted by their alpha when asked (samples that are not
// premultiplied), so that transparent pixels lend no colour. Rows come from the top, one at a time, in the order
// they are stored; the result has that order too.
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

private:
    template <typename Sample>
    void addRow(const uchar* row);
    void finishRow(int target);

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
    std::vector<float> m_line;
    // The two result rows that rows being added fall in: m_band and the one after it.
    std::vector<double> m_sums[2];
    double m_rowWeight[2] = {};
    int m_band = 0;
};
