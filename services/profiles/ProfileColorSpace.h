#pragma once

#include <QtGlobal>

// The colour space of a profile's data side.
enum class ProfileColorSpace : qint32 {
    Other = 0, // Lab, XYZ, multi-channel and the rest
    Rgb = 1,   // 'RGB ' or 'sRGB'; every built-in colour space
    Cmyk = 2,
    Gray = 3,
};
