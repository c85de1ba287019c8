#pragma once

#include <QtGlobal>

// The sizes every reader holds an image file from outside to: no side beyond what any camera or scanner makes,
// and no raster beyond 2^28 pixels, computed in 64 bits. A header is held to them before anything of the size it
// declares is allocated or decoded.
struct ImageLimits {
    static constexpr quint64 maxSide = 1u << 20;
    static constexpr quint64 maxPixels = quint64(1) << 28;

    // What a decoder may take for one file beyond the image it makes: the coefficients of a progressive JPEG, held
    // whole while its scans are read, hold a 4:4:4 image of 89 megapixels and a 4:2:0 one of 178 megapixels.
    static constexpr qint64 maxDecoderMemory = qint64(512) << 20;

    // What the catalogue's thumbnail decodes running at once may hold between them; one that needs more runs alone.
    static constexpr qint64 thumbnailPoolMemory = qint64(512) << 20;

    static constexpr bool acceptable(quint64 width, quint64 height) {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};
