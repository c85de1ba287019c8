#pragma once

#include "tCM_ColorProfileIF.h"

#include <QList>

class tCM_ColorImageIF;
class tCM_ColorProfileDCP;

// A DNG camera profile behind the profile interface: camera RGB (0..1) to XYZ (white Y = 1) through
// matrices interpolated for a colour temperature, a tone curve and hue/saturation maps.
class tCM_ColorProfileDCPIF : public tCM_ColorProfileIF {
public:
    using rgbColor = tCM_ColorimetryIF::rgbColor;

    ~tCM_ColorProfileDCPIF() override = default;

    virtual bool matchColors(const rgbColor* src, xyzColor* dst, int count, const double* cameraNeutral) const = 0;
    // Camera RGB (8 or 16 bits) into a 16-bit XYZ image with 1.0 coded as 32768.
    virtual bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst, const double* cameraNeutral) const = 0;
    virtual bool setHueSatMap1(const QList<int>& dims, const QList<float>& values) = 0;
    virtual bool setHueSatMap2(const QList<int>& dims, const QList<float>& values) = 0;
    virtual bool setHueSatMaps(const QList<int>& dims, const QList<float>& values1, const QList<float>& values2) = 0;
    // Rebuilds the profile bytes from the record.
    virtual bool updateBuffer() = 0;
    virtual void swap(tCM_ColorProfileDCP& other) = 0;
};
