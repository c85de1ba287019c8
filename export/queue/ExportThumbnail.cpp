/*
 * Turns rows fed from top to bottom into a thumbnail by one of two roads, chosen in the
 * constructor and checked again by addRows. Small images are copied row by row and scaled in
 * take(). For larger ones the constructor works out column weights once, and addRows hands each
 * band to the strips. There reduceStrip has reduceRow shrink a row sideways, adds it into one or
 * two running sums, and has finishRow write each thumbnail row as it completes. All strips read
 * m_rowsAdded to know which source rows they hold, so it changes only between bands.
 */
#include "ExportThumbnail.h"

#include "ParallelBands.h"

#include <algorithm>
#include <cmath>

ExportThumbnail::ExportThumbnail(int width, int height)
    : m_width(std::max(0, width))
    , m_height(std::max(0, height))
    , m_size(fittedSize(width, height)) {
    if (m_size.isEmpty())
        return;
    if (m_width <= kBox && m_height <= kBox) {
        m_whole = QImage(m_width, m_height, QImage::Format_RGB32);
        return;
    }
    // Source column x covers [x * tw, (x + 1) * tw) and thumbnail column i covers [i * W, (i + 1) * W), in units that
    // make both whole numbers: the overlaps are exact, and each column's weights add up to one.
    const qint64 tw = m_size.width();
    // For 3000 x 2000 the thumbnail is 1024 x 682. Column 0 covers [0, 3000) and takes source
    // columns 0, 1 and 2 with weights 1024/3000, 1024/3000 and 952/3000. Column 1 starts with the
    // remaining 72/3000 of source column 2.
    const qint64 w = m_width;
    m_firstColumn.resize(size_t(tw));
    m_columnCount.resize(size_t(tw));
    m_firstWeight.resize(size_t(tw));
    // Neighbouring thumbnail columns share at most one source column, so m_width + tw is enough
    // room for all weights.
    m_weights.reserve(size_t(m_width + tw));
    for (qint64 i = 0; i < tw; ++i) {
        const qint64 begin = i * w;
        const qint64 end = begin + w;
        const qint64 first = begin / tw;
        // The end is exclusive. Without the - 1 the last thumbnail column would name source column
        // w, one past the end of the row.
        const qint64 last = (end - 1) / tw;
        m_firstColumn[size_t(i)] = int(first);
        m_columnCount[size_t(i)] = int(last - first + 1);
        m_firstWeight[size_t(i)] = int(m_weights.size());
        for (qint64 x = first; x <= last; ++x) {
            const qint64 overlap = std::min((x + 1) * tw, end) - std::max(x * tw, begin);
            m_weights.push_back(float(double(overlap) / double(w)));
        }
    }
    // Three floats a column, in the order red, green, blue; the two sum rows have the same layout
    // and must start at zero.
    m_reduced.assign(size_t(tw) * 3, 0.0f);
    m_sums[0].assign(size_t(tw) * 3, 0.0f);
    m_sums[1].assign(size_t(tw) * 3, 0.0f);
    // Rounded up, so a last strip may be narrower: 682 columns make 6 strips, the last one 42
    // columns wide.
    m_strips.resize(size_t((tw + kStripColumns - 1) / kStripColumns));
    m_thumbnail = QImage(m_size, QImage::Format_RGB32);
    // Taken here, once: the strips write their columns through it from several threads.
    m_thumbnailBits = m_thumbnail.bits();
    m_thumbnailStride = m_thumbnail.bytesPerLine();
}

QSize ExportThumbnail::fittedSize(int width, int height) {
    if (width < 1 || height < 1)
        return QSize();
    // QImage::scaled fits its image this way, keeping at least a pixel a side.
    const QSize fitted = QSize(width, height).scaled(QSize(kBox, kBox), Qt::KeepAspectRatio);
    return QSize(std::max(1, fitted.width()), std::max(1, fitted.height()));
}

// Weights lie one column after another in m_weights, so a single pointer set at the strip's first
// column runs through them all without being looked up again.
void ExportThumbnail::reduceRow(const QRgb* row, int firstColumn, int lastColumn) {
    const float* weight = m_weights.data() + m_firstWeight[size_t(firstColumn)];
    float* out = m_reduced.data() + size_t(firstColumn) * 3;
    for (int i = firstColumn; i < lastColumn; ++i, out += 3) {
        const QRgb* p = row + m_firstColumn[size_t(i)];
        float r = 0, g = 0, b = 0;
        for (int k = 0; k < m_columnCount[size_t(i)]; ++k, ++weight) {
            r += *weight * float(qRed(p[k]));
            g += *weight * float(qGreen(p[k]));
            b += *weight * float(qBlue(p[k]));
        }
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
}

void ExportThumbnail::finishRow(int row, const float* sums, int firstColumn, int lastColumn) {
    if (row < 0 || row >= m_size.height() || !m_thumbnailBits)
        return;
    auto* line = reinterpret_cast<QRgb*>(m_thumbnailBits + qsizetype(row) * m_thumbnailStride);
    const float* sum = sums + size_t(firstColumn) * 3;
    // Truncated, as Qt's fixed-point reduction truncates its sums.
    const auto level = [](float v) { return std::clamp(int(v + 1e-3f), 0, 255); };
    for (int i = firstColumn; i < lastColumn; ++i, sum += 3)
        line[i] = qRgb(level(sum[0]), level(sum[1]), level(sum[2]));
}

void ExportThumbnail::reduceStrip(int strip, const uchar* rows, qsizetype stride, int count) {
    Strip& state = m_strips[size_t(strip)];
    const int firstColumn = strip * kStripColumns;
    const int lastColumn = std::min(m_size.width(), firstColumn + kStripColumns);
    const size_t from = size_t(firstColumn) * 3;
    const size_t to = size_t(lastColumn) * 3;
    // Source row y covers [y * th, (y + 1) * th) and thumbnail row j covers [j * H, (j + 1) * H): a source row falls
    // into at most two thumbnail rows, the one being summed and the next.
    const qint64 th = m_size.height();
    const qint64 h = m_height;
    // With 2000 rows reduced to 682, source row 2 covers [1364, 2046). It gives 636/2000 of itself
    // to thumbnail row 0 and 46/2000 to row 1, and as 2046 reaches 2000, row 0 is then finished.
    for (int r = 0; r < count; ++r) {
        const qint64 y = m_rowsAdded + r;
        reduceRow(reinterpret_cast<const QRgb*>(rows + qsizetype(r) * stride), firstColumn, lastColumn);
        const qint64 begin = y * th;
        const qint64 end = begin + th;
        for (int k = 0; k < 2; ++k) {
            const qint64 j = state.sumRow + k;
            const qint64 overlap = std::min(end, (j + 1) * h) - std::max(begin, j * h);
            // Nothing to add when the source row ends before the next thumbnail row begins, which
            // includes the row after the thumbnail's last.
            if (overlap <= 0)
                continue;
            const float weight = float(double(overlap) / double(h));
            float* sum = m_sums[(state.current + k) % 2].data();
            const float* reduced = m_reduced.data();
            for (size_t i = from; i < to; ++i)
                sum[i] += weight * reduced[i];
        }
        if (end >= (qint64(state.sumRow) + 1) * h) {
            std::vector<float>& done = m_sums[state.current];
            finishRow(state.sumRow, done.data(), firstColumn, lastColumn);
            // Only this strip's columns are cleared, as other strips may still be summing in the
            // same buffer. It must be zero because it next serves the row after the one now
            // becoming current.
            std::fill(done.begin() + qsizetype(from), done.begin() + qsizetype(to), 0.0f);
            state.current = 1 - state.current;
            ++state.sumRow;
        }
    }
}

void ExportThumbnail::addRows(const uchar* rows, qsizetype stride, int count) {
    if (m_size.isEmpty() || !rows)
        return;
    count = std::min(count, m_height - m_rowsAdded);
    if (count <= 0)
        return;
    if (m_width <= kBox && m_height <= kBox) {
        if (m_whole.isNull())
            return;
        for (int y = 0; y < count; ++y)
            std::copy_n(rows + qsizetype(y) * stride, m_width * 4, m_whole.scanLine(m_rowsAdded + y));
        m_rowsAdded += count;
        return;
    }
    if (m_thumbnail.isNull())
        return;
    ParallelBands::run(int(m_strips.size()), 1, [&](int strip, int) {
        reduceStrip(strip, rows, stride, count);
        return true;
    });
    // Advanced after the strips have run, since each of them derives its source row numbers from
    // the old value.
    m_rowsAdded += count;
}

QImage ExportThumbnail::take() {
    if (m_size.isEmpty() || m_rowsAdded < m_height)
        return QImage();
    if (!m_whole.isNull()) {
        // Moved out, so the kept rows are released after scaling and a second call returns a null
        // image.
        const QImage whole = std::move(m_whole);
        return ofWhole(whole);
    }
    return std::move(m_thumbnail);
}

QImage ExportThumbnail::ofWhole(const QImage& image) {
    return image.scaled(QSize(kBox, kBox), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
