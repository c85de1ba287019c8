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

} // namespace ImageFit
