// JPEG and PNG photographs through the readers of their colours: the header's colour model, depth and ICC profile
// (the APP2 pieces, the iCCP chunk inflated), CMYK and YCCK samples read whole and at a reduced size, the profile's
// fit, gray conversion through a gray profile, and the loader and thumbnail source around them.
#include "FuzzSupport.h"
#include "PhotoReading.h"

// Results land here so the calls are not optimised away.
qsizetype gSink = 0;

VD_FUZZ_PREPARE(FuzzSupport::App::Gui)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers tell the format by its signature; the suffix only picks Qt's reader for the rest.
    return PhotoReading::readEveryWay(data, size, {{"\x89PNG", "png"}, {"\xFF\xD8", "jpg"}}, gSink);
}
