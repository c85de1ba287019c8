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
// thumbnail rows its current source rows fall into. The reduction runs on the band threads, a strip of thumbnail
// columns each: a strip's pixels are summed in the same order whatever thread takes it, so the thumbnail is the same
// on any number of cores. Used by one thread at a time.
class ExportThumbnail {
public:
    static constexpr int kBox = 1024;

    // For an image of width x height 32-bit pixels (0xffRRGGBB).
    ExportThumbnail(int width, int height);
    // The strips write into the thumbnail's own pixels, which a copy would share.
    ExportThumbnail(const ExportThumbnail&) = delete;
    ExportThumbnail& operator=(const ExportThumbnail&) = delete;

    // The size of the thumbnail of such an image: fitted into the box, up or down (empty for an empty image).
    static QSize fittedSize(int width, int height);
    // The thumbnail of an image held whole: Qt's smooth scaling into the box.
    static QImage ofWhole(const QImage& image);

    // The next `count` rows, `stride` bytes apart. Rows past the image's last are ignored.
    void addRows(const uchar* rows, qsizetype stride, int count);

    // The thumbnail (32-bit RGB) once every row was added; null before, or when the fitted size is empty.
    QImage take();

private:
    // Thumbnail columns a strip of the reduction holds.
    static constexpr int kStripColumns = 128;

    // Where a strip stands: the thumbnail row its sums are for, and which of the two sum rows holds that row.
    struct Strip {
        int sumRow = 0;
        int current = 0;
    };

    void reduceStrip(int strip, const uchar* rows, qsizetype stride, int count);
    void reduceRow(const QRgb* row, int firstColumn, int lastColumn);
    void finishRow(int row, const float* sums, int firstColumn, int lastColumn);

    int m_width = 0;
    int m_height = 0;
    QSize m_size;
    int m_rowsAdded = 0;
    // An image that fits: its rows, scaled once whole.
    QImage m_whole;
    // A larger image: each thumbnail column's first source column, how many there are, where their weights start.
    std::vector<int> m_firstColumn;
    std::vector<int> m_columnCount;
    std::vector<int> m_firstWeight;
    std::vector<float> m_weights;
    // The current source row reduced to the thumbnail's width, and the two thumbnail rows being summed; each strip
    // touches only its own columns of them.
    std::vector<float> m_reduced;
    std::vector<float> m_sums[2];
    std::vector<Strip> m_strips;
    QImage m_thumbnail;
    uchar* m_thumbnailBits = nullptr;
    qsizetype m_thumbnailStride = 0;
};
