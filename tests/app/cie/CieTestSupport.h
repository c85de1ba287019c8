#pragma once

#include "svgwidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointF>
#include <QString>

#include <cmath>

namespace CieTestSupport {

// The chromaticities of the spectrum in the CIE 1931 2° observer's published table of spectral chromaticity
// coordinates (CIE 015), an oracle independent of the colour-matching table the artwork is drawn from.
struct SpectralPoint {
    int nanometres;
    double x;
    double y;
};
inline constexpr SpectralPoint k450nm{450, 0.15664, 0.01771};
inline constexpr SpectralPoint k520nm{520, 0.07430, 0.83380};
inline constexpr SpectralPoint k600nm{600, 0.62704, 0.37249};

inline const QString artworkPath = QStringLiteral(":/Images/CIE Expanded Artboard.png");

// Sizes a diagram and shows it, so that its resize (which resets zoom and pan) has arrived before a test sets a zoom:
// a widget that was never shown gets a fresh resize event with every grab.
inline void sizeDiagram(svgwidget& diagram, int width, int height) {
    diagram.resize(width, height);
    diagram.show();
    QCoreApplication::processEvents();
}

inline QImage render(svgwidget& diagram) {
    return diagram.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool isDark(QRgb pixel) {
    return qAlpha(pixel) > 200 && qGray(pixel) < 90;
}

// The darkest of the four pixels that touch the corner point p: a 2-pixel line through p covers one of them.
inline int darkestAround(const QImage& image, QPoint p) {
    int darkest = 255;
    for (int dy = -1; dy <= 0; ++dy)
        for (int dx = -1; dx <= 0; ++dx)
            if (image.valid(p.x() + dx, p.y() + dy))
                darkest = std::min(darkest, qGray(image.pixel(p.x() + dx, p.y() + dy)));
    return darkest;
}

// Dark pixels whose centres lie between two distances of the point p (a pixel corner).
inline int darkPixelsInRing(const QImage& image, QPoint p, double inner, double outer) {
    int count = 0;
    for (int y = p.y() - int(outer) - 1; y <= p.y() + int(outer) + 1; ++y)
        for (int x = p.x() - int(outer) - 1; x <= p.x() + int(outer) + 1; ++x) {
            const double d = std::hypot(x + 0.5 - p.x(), y + 0.5 - p.y());
            if (d >= inner && d <= outer && image.valid(x, y) && isDark(image.pixel(x, y)))
                ++count;
        }
    return count;
}

inline int darkPixelsIn(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && isDark(image.pixel(x, y)))
                ++count;
    return count;
}

} // namespace CieTestSupport
