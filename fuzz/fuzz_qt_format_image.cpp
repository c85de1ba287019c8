// BMP and GIF bytes, the formats only Qt's readers take, through the loader and the thumbnail source: the size their
// headers declare is held to the image limits before Qt decodes them, and an uncompressed BMP must hold its rows.
#include "FuzzSupport.h"
#include "PhotoReading.h"

// Results land here so the calls are not optimised away.
qsizetype gSink = 0;

VD_FUZZ_PREPARE(FuzzSupport::App::Gui)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return PhotoReading::readEveryWay(data, size, {{"BM", "bmp"}, {"GIF8", "gif"}}, gSink);
}
