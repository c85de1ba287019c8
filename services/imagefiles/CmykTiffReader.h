#pragma once

#include "CmykSamples.h"

#include <QString>

// The CMYK samples of a separated TIFF (ink set CMYK, four colour samples, any extra ones left out), 8 or 16 bits,
// in strips or tiles, chunky or planar, with any compression libtiff reads. Invalid samples on any failure, never
// samples that were not read.
class CmykTiffReader {
public:
    CmykTiffReader() = delete;
    static CmykSamples read(const QString& path);
};
