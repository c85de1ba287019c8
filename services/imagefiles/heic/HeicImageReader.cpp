#include "HeicImageReader.h"

#include "HeifBoxes.h"
#include "HeifHandles.h"
#include "IccFile.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QColorSpace>
#include <QFile>

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

using namespace HeifHandles;

// The square of this side is ImageLimits::maxPixels.
constexpr int kMaxHeifSide = 1 << 14;

// The colour profile a HEIC file carries: its ICC profile, or the standard space its nclx colour
// description names. Invalid when the file carries none (or one Qt cannot hold).
QColorSpace heifColorSpace(const heif_image_handle* handle) {
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > size_t(IccFile::kMaxSize)) {
            return {};
        }
        QByteArray icc(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok ||
            !IccFile::describesRgb(icc)) {
            return {};
        }
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* nclx = nullptr;
        // libheif hands the record over also when it reports values it does not know: it is always ours to free.
        const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
        if (!nclx) {
            return {};
        }
        const auto primaries = nclx->color_primaries;
        const auto transfer = nclx->transfer_characteristics;
        heif_nclx_color_profile_free(nclx);
        if (error.code != heif_error_Ok) {
            return {};
        }
        if (transfer != heif_transfer_characteristic_IEC_61966_2_1) {
            return {};
        }
        if (primaries == heif_color_primaries_ITU_R_BT_709_5) {
            return QColorSpace(QColorSpace::SRgb);
        }
        if (primaries == heif_color_primaries_SMPTE_EG_432_1) {
            return QColorSpace(QColorSpace::DisplayP3);
        }
        return {};
    }
    default:
        return {};
    }
}

// The file as libheif reads it. libheif's own file reader asks the stream where it stands before each byte of a box
// it reads, a system call each time: a box of a few megabytes (an ICC profile, say) took seconds. This one knows where
// it stands and reads through QFile's buffer.
struct HeifFileReader {
    QFile file;
    qint64 size = 0;

    static HeifFileReader& of(void* userdata) { return *static_cast<HeifFileReader*>(userdata); }
    static int64_t position(void* userdata) { return of(userdata).file.pos(); }
    static int read(void* data, size_t size, void* userdata) {
        return of(userdata).file.read(static_cast<char*>(data), qint64(size)) == qint64(size) ? 0 : 1;
    }
    static int seek(int64_t position, void* userdata) { return of(userdata).file.seek(position) ? 0 : 1; }
    static heif_reader_grow_status waitForFileSize(int64_t target, void* userdata) {
        return target <= of(userdata).size ? heif_reader_grow_status_size_reached
                                           : heif_reader_grow_status_size_beyond_eof;
    }
    static const heif_reader callbacks;
};
const heif_reader HeifFileReader::callbacks = {1, &HeifFileReader::position, &HeifFileReader::read,
                                               &HeifFileReader::seek, &HeifFileReader::waitForFileSize};

// The file's context and its primary image, null when libheif cannot open either (the reason is then noted). libheif
// reads the file through the reader for as long as the context lives.
struct HeifPrimary {
    std::unique_ptr<HeifFileReader> reader;
    ContextPtr context;
    HandlePtr handle;
};

QString heifMessage(const heif_error& error) {
    return QString::fromUtf8(error.message ? error.message : "");
}

HeifPrimary openHeifPrimary(const QString& path) {
    // Made first, gone last: the context reads through it until it is freed.
    auto reader = std::make_unique<HeifFileReader>();
    reader->file.setFileName(path);
    if (!reader->file.open(QIODevice::ReadOnly)) {
        ImageReadFailure::refuse(path, QStringLiteral("the file cannot be opened"));
        return {};
    }
    reader->size = reader->file.size();
    ContextPtr context(heif_context_alloc());
    if (!context) {
        return {};
    }
    // Every item, also each tile of a grid, is refused beyond kMaxHeifSide on either side: libheif
    // allocates the size an item declares, and a grid's tiles are not visible to us before decoding.
    heif_context_set_maximum_image_size_limit(context.get(), kMaxHeifSide);
    if (const heif_error error =
            heif_context_read_from_reader(context.get(), &HeifFileReader::callbacks, reader.get(), nullptr);
        error.code != heif_error_Ok) {
        ImageReadFailure::refuse(path, QStringLiteral("libheif cannot read it (%1)").arg(heifMessage(error)));
        return {};
    }
    heif_image_handle* rawHandle = nullptr;
    if (const heif_error error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
        error.code != heif_error_Ok || !rawHandle) {
        ImageReadFailure::refuse(
            path, QStringLiteral("it has no primary image libheif can read (%1)").arg(heifMessage(error)));
        return {};
    }
    return {std::move(reader), std::move(context), HandlePtr(rawHandle)};
}

} // namespace

QSize HeicImageReader::size(const QString& path) {
    const HeifBoxes::Primary primary = HeifBoxes::read(path);
    return primary.refusal.isEmpty() ? primary.size : QSize();
}

QImage HeicImageReader::read(const QString& path) {
    // What the boxes say refuses the file before libheif parses its items or decodes a grid.
    HeifBoxes::Primary boxes = HeifBoxes::read(path);
    if (!boxes.refusal.isEmpty()) {
        ImageReadFailure::refuse(path, boxes.refusal);
        return {};
    }
    const HeifPrimary primary = openHeifPrimary(path);
    if (!primary.handle) {
        return {};
    }
    const HandlePtr& handle = primary.handle;
    if (heif_image_handle_get_luma_bits_per_pixel(handle.get()) < 0) {
        ImageReadFailure::refuse(path, QStringLiteral("libheif cannot tell the depth of its samples"));
        return {};
    }
    // A picture with transparency keeps it, for the loader to lay over white as it does every other format's.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    // What libheif decodes into beside the image it gives, at the larger of the sizes it and the boxes tell.
    const QSize told(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    boxes.size = boxes.size.isValid() ? boxes.size.expandedTo(told) : told;
    boxes.bitDepth = std::max(boxes.bitDepth, heif_image_handle_get_luma_bits_per_pixel(handle.get()));
    const quint64 width = quint64(std::max(boxes.size.width(), 0));
    const quint64 height = quint64(std::max(boxes.size.height(), 0));
    if (!ImageLimits::acceptable(width, height)) {
        ImageReadFailure::refuse(path, ImageReadFailure::tooLarge(width, height));
        return {};
    }
    if (boxes.decodingBytes(alpha) > ImageLimits::maxDecoderMemory) {
        ImageReadFailure::refuse(path, ImageReadFailure::needsTooMuchMemory());
        return {};
    }
    heif_image* rawImage = nullptr;
    const heif_error error =
        heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    ImagePtr decoded(rawImage);
    if (error.code != heif_error_Ok || !decoded) {
        qWarning("HEIF decode failed: %s", error.message ? error.message : "");
        ImageReadFailure::note(
            ImageReadFailure::sentence(QStringLiteral("libheif could not decode it (%1)").arg(heifMessage(error))));
        return {};
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(decoded.get(), heif_channel_interleaved, &stride);
    const int decodedWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 || stride < decodedWidth * channels) {
        ImageReadFailure::refuse(path, QStringLiteral("libheif gave no picture"));
        return {};
    }
    const QImage::Format format = !alpha ? QImage::Format_RGB888
                                  : heif_image_handle_is_premultiplied_alpha(handle.get())
                                      ? QImage::Format_RGBA8888_Premultiplied
                                      : QImage::Format_RGBA8888;
    // The decoded plane becomes the image's own pixels, released with the image's last copy: a large picture is not
    // held twice.
    heif_image* pixels = decoded.release();
    QImage image(
        plane, decodedWidth, decodedHeight, stride, format,
        [](void* owner) { heif_image_release(static_cast<heif_image*>(owner)); }, pixels);
    if (image.isNull()) {
        heif_image_release(pixels);
        return {};
    }
    const QColorSpace colorSpace = heifColorSpace(handle.get());
    if (colorSpace.isValid()) {
        image.setColorSpace(colorSpace);
    }
    return image;
}
