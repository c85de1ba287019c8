// TIFF photographs through the readers of their colours: photometric, ink set, depth and the ICC profile of the
// directory, separated samples in strips or tiles, chunky or planar, 8 or 16 bits, the profile's fit, gray
// conversion through a gray profile, and the loader and thumbnail source around them.
#include "FuzzSupport.h"
#include "PhotoReading.h"

// Results land here so the calls are not optimised away.
qsizetype gSink = 0;

VD_FUZZ_PREPARE(FuzzSupport::App::Gui)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The readers tell TIFF by its signature (classic or BigTIFF, either byte order); anything else in a .tif file
    // is Qt's to probe, which fuzz_tiff_image covers.
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    const QByteArray head = bytes.left(4);
    if (head != QByteArray("II*\0", 4) && head != QByteArray("MM\0*", 4) && head != QByteArray("II+\0", 4) &&
        head != QByteArray("MM\0+", 4))
        return 0;
    const QString path = FuzzSupport::writeFile(QStringLiteral("input.tif"), bytes);
    if (!path.isEmpty())
        gSink += PhotoReading::readEveryWay(path);
    return 0;
}
