#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <vector>

// The thumbnail the content credentials carry of an image that passes a band of rows at a time, from the top: the
// image fitted into 1024 x 1024 with its aspect ratio kept, made as the bands go by, so that the whole image is never
// needed. An image that fits the box already is small: its rows are kept and scaled by Qt's smooth transformation at
// the end, as a whole image would be. A larger one is reduced on the way, each thumbnail pixel the mean of the source
// area it covers (the box filter Qt's smooth reduction approximates in fixed point), holding only the one or two
// thumbnail rows its current source rows fall into. Used by one thread at a time.
class ExportThumbnail {
public:
    static constexpr int kBox = 1024;

    // For an image of width x height 32-bit pixels (0xffRRGGBB).
    ExportThumbnail(int width, int height);

    // The size of the thumbnail of such an image: fitted into the box, up or down (empty for an empty image).
    static QSize fittedSize(int width, int height);
    // The thumbnail of an image held whole: Qt's smooth scaling into the box.
    static QImage ofWhole(const QImage& image);

    // The next `count` rows, `stride` bytes apart. Rows past the image's last are ignored.
    void addRows(const uchar* rows, qsizetype stride, int count);

    // The thumbnail (32-bit RGB) once every row was added; null before, or when the fitted size is empty.
    QImage take();

private:
    void reduceRow(const QRgb* row);
    void finishRow(int row);

    int m_width = 0;
    int m_height = 0;
    QSize m_size;
    int m_rowsAdded = 0;
    // An image that fits: its rows, scaled once whole.
    QImage m_whole;
    // A larger image: each thumbnail column's first source column and the source columns' weights in it.
    std::vector<int> m_firstColumn;
    std::vector<int> m_columnCount;
    std::vector<float> m_weights;
    // The current source row reduced to the thumbnail's width, and the two thumbnail rows being summed.
    std::vector<float> m_reduced;
    std::vector<float> m_sums[2];
    int m_sumRow = 0;
    QImage m_thumbnail;
};
