#pragma once

#include "LimitSeeds.h"

// The crafted camera RAW and HEIC files of the image limits, small enough for a harness to work on, for the RAW and
// HEIC harnesses: DNGs of tiles that share their data, lie past the end, are cut or broken or 0 pixels wide, a file
// LibRaw knows by its size, valid DNGs; HEIC grids naming one tile many times, of tiles over one picture's data, with
// a canvas their tiles do not make, files of many items, files that libheif reads otherwise than a reader picking
// other boxes, and valid files.
namespace RawHeicSeeds {

QList<LimitSeeds::Seed> make();

} // namespace RawHeicSeeds
