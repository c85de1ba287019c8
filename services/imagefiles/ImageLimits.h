#pragma once

#include <QtGlobal>

// The sizes every reader holds an image file from outside to: no side beyond what any camera or scanner makes,
// and no raster beyond 2^28 pixels, computed in 64 bits.
struct ImageLimits {
    static constexpr quint64 maxSide = 1u << 20;
    static constexpr quint64 maxPixels = quint64(1) << 28;

    static constexpr bool acceptable(quint64 width, quint64 height) {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};
