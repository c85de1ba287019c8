// HEIC bytes through our libheif reader, the size the catalogue reads for its budget, and the embedded profile.
#include "FuzzSupport.h"
#include "ImageServices.h"

#include <QColorSpace>
#include <QImage>
#include <QSize>

// Results land here so the calls are not optimised away.
qsizetype gSink = 0;

VD_FUZZ_PREPARE(FuzzSupport::App::Gui)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = FuzzSupport::writeFile(QStringLiteral("input.heic"), FuzzSupport::bytes(data, size));
    if (path.isEmpty())
        return 0;
    const QSize declared = ImageServices::heicImageSize(path);
    gSink += declared.width() ^ declared.height();
    const QImage image = ImageServices::loadHEICImage(path);
    if (!image.isNull())
        gSink += image.sizeInBytes() + image.colorSpace().iccProfile().size();
    return 0;
}
