#pragma once

#include "ProfileData.h"

#include <QImage>

// A CMYK photograph as the services carry it from its file to the colour road: its inks, 8 bits each, cyan,
// magenta, yellow and black in that order in the memory of every pixel (0 no ink), in a 32-bit QImage, under its
// own CMYK profile. The colour road reads such an image through that profile (ColorRoad::sourceImage), so that each
// road converts the file's own values with the intent of its own steps.
//
// Qt 6.4 has no CMYK format: the inks ride in RGBA8888_Premultiplied, whose four bytes Qt keeps in memory order on
// every host, and whose smooth scaling averages the four channels alike, each on its own, where any other 32-bit
// layout would premultiply or drop the fourth (black). Nothing may convert such an image to another format or show
// it: it is not RGB.
class CmykInks {
public:
    CmykInks() = delete;

    static constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;

    // An image of that size for inks, its pixels not yet set; null when it cannot be made.
    static QImage create(int width, int height) { return QImage(width, height, format); }
    // The loaded pixels under this profile are inks: a CMYK profile.
    static bool carriedBy(const ProfileData& profile) { return profile.colorSpace == ProfileColorSpace::Cmyk; }
};
