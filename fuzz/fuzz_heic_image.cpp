// HEIC bytes through our libheif reader, the size the export asks for and the share the catalogue takes for its
// budget, the embedded profile and the thumbnail's fitting read; then the same bytes through libheif directly, past
// the box check, so that the decoders' own hold on each decode meets what the box check would have refused.
#include "FuzzSupport.h"
#include "ImageLoading.h"
#include "ImageServices.h"
#include "heic/Av1Decoder.h"
#include "heic/HeicImageReader.h"
#include "heic/HeifBoxes.h"
#include "heic/HeifFileReader.h"
#include "heic/ThreadedHevcDecoder.h"

#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <libheif/heif.h>

// Results land here so the calls are not optimised away.
qsizetype gSink = 0;

VD_FUZZ_PREPARE(FuzzSupport::App::Gui)

namespace {

// Past the box check: libheif's own limit keeps a grid's canvas small, and every decode is admitted at a small picture,
// which the decoder holds it to. libheif's parse of an item list takes time and memory in proportion to its square
// (the box check stands before it on every road): only inputs of a few hundred items go past it.
constexpr int kDirectSide = 1024;
constexpr std::size_t kDirectBytes = 32 * 1024;
const QSize kDirectPicture(256, 256);
constexpr int kDirectPictures = 16;

// Past the box check goes what it refuses for the sizes and counts the decoders hold, not an item graph libheif 1.15
// cannot walk: it stops the whole program on a derived image made of an item the file does not hold or of one that is
// no image to it, which the box check refuses on every road, as it refuses a file whose boxes it cannot read as
// libheif reads them.
bool libheifCanWalk(const QString& path) {
    const HeifBoxes::Primary primary = HeifBoxes::read(path);
    if (primary.refusal.isEmpty())
        return primary.size.isValid();
    return !primary.refusal.contains(QLatin1String("none of its items")) &&
           !primary.refusal.contains(QLatin1String("libheif does not decode")) &&
           !primary.refusal.contains(QLatin1String("references"));
}

void decodeDirectly(const QString& path) {
    if (!libheifCanWalk(path))
        return;
    ThreadedHevcDecoder::install();
    Av1Decoder::install();
    HeifFileReader reader(path);
    heif_context* context = heif_context_alloc();
    if (!context || !reader.open()) {
        heif_context_free(context);
        return;
    }
    heif_context_set_maximum_image_size_limit(context, kDirectSide);
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_reader(context, &HeifFileReader::callbacks, &reader, nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        const HeifFileReader::Decode decode(reader, kDirectPicture, kDirectPictures);
        heif_image* image = nullptr;
        if (heif_decode_image(handle, &image, heif_colorspace_undefined, heif_chroma_undefined, nullptr).code ==
                heif_error_Ok &&
            image) {
            gSink += heif_image_get_width(image, heif_channel_Y) + heif_image_get_width(image, heif_channel_R);
        }
        heif_image_release(image);
    }
    heif_image_handle_release(handle);
    heif_context_free(context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = FuzzSupport::writeFile(QStringLiteral("input.heic"), FuzzSupport::bytes(data, size));
    if (path.isEmpty())
        return 0;
    const QSize declared = ImageServices::heicImageSize(path);
    gSink += declared.width() ^ declared.height();
    gSink += qsizetype(ImageLoading::thumbnailMemory(path) & 0xFFFF);
    const QImage image = ImageServices::loadHEICImage(path);
    if (!image.isNull())
        gSink += image.sizeInBytes() + image.colorSpace().iccProfile().size();
    const QImage fitted = HeicImageReader::readFitting(path, QSize(320, 240));
    if (!fitted.isNull())
        gSink += fitted.sizeInBytes();
    if (size <= kDirectBytes)
        decodeDirectly(path);
    return 0;
}
