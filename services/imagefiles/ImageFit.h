#pragma once

#include <QSize>

#include <algorithm>

namespace ImageFit {

// The size that fits the box keeping the aspect ratio, never less than a pixel a side: a long thin picture keeps a
// line of pixels rather than vanish.
inline QSize within(const QSize& size, const QSize& box) {
    const QSize fit = size.scaled(box, Qt::KeepAspectRatio);
    return QSize(std::max(1, fit.width()), std::max(1, fit.height()));
}

// The size of a picture shown at a share of its size (the preview resolution): each side times the factor in single
// precision, truncated, but at least one pixel, so that a tiny image still loads as an image.
inline QSize byFactor(const QSize& size, double factor) {
    const int width = std::max(1, int(float(size.width()) * float(factor)));
    const int height = std::max(1, int(float(size.height()) * float(factor)));
    return QSize(width, height);
}

} // namespace ImageFit
