#pragma once

#include <QSize>

#include <algorithm>

namespace ImageFit {

// The box the catalogue fits every thumbnail into.
inline constexpr int thumbnailWidth = 320;
inline constexpr int thumbnailHeight = 240;

// The size that fits the box keeping the aspect ratio, never less than a pixel a side: a long thin picture keeps a
// line of pixels rather than vanish.
inline QSize within(const QSize& size, const QSize& box) {
    const QSize fit = size.scaled(box, Qt::KeepAspectRatio);
    return QSize(std::max(1, fit.width()), std::max(1, fit.height()));
}

// The fit into the box of a picture stored at `stored` and shown turned a quarter when `quarterTurn`, given in the
// stored picture's orientation, for a reader that averages the stored rows into it; invalid when the picture is no
// larger than that fit either way, and is then read whole and scaled.
inline QSize storedFit(const QSize& stored, bool quarterTurn, const QSize& box) {
    const QSize shown = quarterTurn ? stored.transposed() : stored;
    const QSize fit = within(shown, box);
    if (fit.width() > shown.width() || fit.height() > shown.height() || fit == shown)
        return {};
    return quarterTurn ? fit.transposed() : fit;
}

// The size of a picture shown at a share of its size (the preview resolution): each side times the factor in single
// precision, truncated, but at least one pixel, so that a tiny image still loads as an image.
inline QSize byFactor(const QSize& size, double factor) {
    const int width = std::max(1, int(float(size.width()) * float(factor)));
    const int height = std::max(1, int(float(size.height()) * float(factor)));
    return QSize(width, height);
}

} // namespace ImageFit
