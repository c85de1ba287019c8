// What every reader of an image file holds to: limits, failure reasons, orientation, resolution, fitting.
#pragma once

#include <QtGlobal>

// The sizes every reader holds an image file from outside to: no side beyond what any camera or scanner makes,
// and no raster beyond 2^28 pixels, computed in 64 bits. A header is held to them before anything of the size it
// declares is allocated or decoded.
struct ImageLimits {
    static constexpr quint64 maxSide = 1u << 20;
    static constexpr quint64 maxPixels = quint64(1) << 28;

    // What a decoder may take for one file beyond the image it makes, so that no file costs more than 512 MB beyond
    // its pixels: the coefficients of a progressive JPEG, held whole while its scans are read, hold a 4:4:4 image of
    // 78 megapixels and a 4:2:0 one of 156 megapixels.
    static constexpr qint64 maxDecoderMemory = qint64(448) << 20;

    // What the catalogue's thumbnail decodes running at once may hold between them, as much as one decoder may; one
    // that needs more runs alone.
    static constexpr qint64 thumbnailPoolMemory = maxDecoderMemory;

    static constexpr bool acceptable(quint64 width, quint64 height) {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
    }
};
