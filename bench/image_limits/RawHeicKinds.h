#pragma once

#include "ImageKinds.h"

// The camera RAW and HEIC kinds: the crafted DNGs and HEIC files the image limits are about, a file LibRaw knows by
// its size alone, and a valid photograph of each format.
namespace ImageKinds {

const QList<Kind>& rawAndHeicKinds();

} // namespace ImageKinds
