// Camera RAW bytes through our LibRaw road: the share the catalogue reads for its budget, the half-size thumbnail and
// the full development into memory, each under the rules RawDeveloper holds files to.
#include "FuzzSupport.h"
#include "raw/RawDeveloper.h"

#include <QImage>

// Results land here so the calls are not optimised away.
qsizetype gSink = 0;

VD_FUZZ_PREPARE(FuzzSupport::App::Gui)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // LibRaw tells the kind of file by what it holds, not by its name.
    const QString path = FuzzSupport::writeFile(QStringLiteral("input.dng"), FuzzSupport::bytes(data, size));
    if (path.isEmpty())
        return 0;
    gSink += qsizetype(RawDeveloper::thumbnailMemory(path) & 0xFF);
    const QImage thumbnail = RawDeveloper::thumbnail(path);
    if (thumbnail.isNull())
        return 0;
    gSink += thumbnail.width();
    const QImage developed = RawDeveloper::developToImage(path, false, QStringLiteral("sRGB"));
    gSink += developed.height();
    return 0;
}
