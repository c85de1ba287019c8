#include "ThreadedHevcDecoder.h"

#include "DecoderAdmission.h"
#include "HeifBoxes.h"
#include "reading/ImageLimits.h"

#include <QByteArray>
#include <QSize>

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Above libheif's own plugins (100): libheif takes the decoder of the highest priority.
constexpr int kPriority = 120;
// libde265 runs at most this many workers a decoder.
constexpr int kMaxWorkers = 32;
// Pictures smaller than this are decoded on the calling thread: a grid's tiles (512 x 512 in phones' files) are
// decoded side by side by libheif already, and workers of their own would only be started and stopped for each.
constexpr qint64 kPixelsForWorkers = qint64(1) << 21;
// The bytes of a sequence parameter set read for its picture size, which comes within its first hundred or so.
constexpr int kParameterSetBytes = 256;

thread_local const ThreadedHevcDecoder::Admission* tAdmission = nullptr;

struct Decoder {
    de265_decoder_context* context = nullptr;
    bool strict = false;
    // The largest picture the pushed parameter sets code.
    qint64 pixels = 0;
    // The largest picture this decode may code, from the admission in force when its data were pushed; invalid
    // without one.
    QSize admitted;
};

heif_error success() {
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error pluginError(heif_suberror_code code, const char* message) {
    return {heif_error_Decoder_plugin_error, code, message};
}

const char* pluginName() {
    return "libde265 HEVC decoder, a worker thread a core";
}

void initPlugin() {
    de265_init();
}

void deinitPlugin() {
    de265_free();
}

int supports(heif_compression_format format) {
    return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error newDecoder(void** decoder) {
    auto* d = new Decoder;
    d->context = de265_new_decoder();
    if (!d->context) {
        delete d;
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "libde265 made no decoder"};
    }
    *decoder = d;
    return success();
}

void freeDecoder(void* decoder) {
    auto* d = static_cast<Decoder*>(decoder);
    de265_free_decoder(d->context);
    delete d;
}

void setStrict(void* decoder, int strict) {
    static_cast<Decoder*>(decoder)->strict = strict != 0;
}

// The item's data as libheif hands it over: NAL units, each behind its length in four bytes.
heif_error pushData(void* decoder, const void* data, size_t size) {
    auto* d = static_cast<Decoder*>(decoder);
    if (const ThreadedHevcDecoder::Admission* admission = ThreadedHevcDecoder::Admission::current()) {
        d->admitted = admission->largest();
        // libheif makes a decoder for each picture it decodes, and pushes its data once.
        if (!admission->admitsAnother())
            return DecoderAdmission::beyondCount(admission->count());
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return pluginError(heif_suberror_End_of_data, "A NAL unit's length is cut short");
        const uint32_t length = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                                (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        at += 4;
        if (length > size - at)
            return pluginError(heif_suberror_End_of_data, "A NAL unit runs past the item's data");
        if (length > uint32_t(std::numeric_limits<int>::max()))
            return pluginError(heif_suberror_Unspecified, "A NAL unit is too large");
        // Only a sequence parameter set tells a size; its first bytes are read where they stand. libde265 allocates
        // its pictures at that size once a slice comes: a set that codes more than the decode may give is refused
        // before libde265 sees it.
        const QByteArray head = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes + at),
                                                        qsizetype(std::min<uint32_t>(length, kParameterSetBytes)));
        if (HeifBoxes::isParameterSet(head)) {
            const QSize coded = HeifBoxes::codedSize(head);
            if (!coded.isValid())
                return pluginError(heif_suberror_Unspecified, "A sequence parameter set cannot be read");
            if (!DecoderAdmission::admissible(d->admitted, coded))
                return DecoderAdmission::tooLarge(d->admitted, "A sequence parameter set codes a picture", coded);
            d->pixels = std::max(d->pixels, qint64(coded.width()) * coded.height());
        }
        if (de265_push_NAL(d->context, bytes + at, int(length), 0, nullptr) != DE265_OK)
            return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "libde265 took no NAL unit"};
        at += length;
    }
    return success();
}

// libde265's picture copied into a heif_image of its own, its planes at their depth, with the colour description the
// stream's video usability information gives (which libheif replaces by the file's own, when the file has one).
heif_error toHeifImage(const Decoder& decoder, const de265_image* picture, heif_image** out) {
    // What no parameter set told is not copied either.
    const QSize size(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0));
    if (!DecoderAdmission::admissible(decoder.admitted, size))
        return DecoderAdmission::tooLarge(decoder.admitted, "libde265 decoded a picture", size);
    const bool mono = de265_get_chroma_format(picture) == de265_chroma_mono;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         heif_chroma(de265_get_chroma_format(picture)), &image);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int depth = de265_get_bits_per_pixel(picture, 0);
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        if (de265_get_bits_per_pixel(picture, c) != depth) {
            heif_image_release(image);
            return {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                    "Channels with different number of bits per pixel are not supported"};
        }
        int stride = 0;
        const uint8_t* source = de265_get_image_plane(picture, c, &stride);
        const int width = de265_get_image_width(picture, c);
        const int height = de265_get_image_height(picture, c);
        if (!source || width <= 0 || height <= 0) {
            heif_image_release(image);
            return pluginError(heif_suberror_Invalid_image_size, "libde265 gave a plane of no size");
        }
        error = heif_image_add_plane(image, channels[c], width, height, depth);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int targetStride = 0;
        uint8_t* target = heif_image_get_plane(image, channels[c], &targetStride);
        const size_t rowBytes = size_t(width) * size_t((depth + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(target + size_t(y) * size_t(targetStride), source + size_t(y) * size_t(stride), rowBytes);
    }
    error = DecoderAdmission::describeColour(image, uint16_t(de265_get_image_colour_primaries(picture)),
                                             uint16_t(de265_get_image_transfer_characteristics(picture)),
                                             uint16_t(de265_get_image_matrix_coefficients(picture)),
                                             de265_get_image_full_range_flag(picture) != 0, decoder.strict);
    if (error.code != heif_error_Ok) {
        heif_image_release(image);
        return error;
    }
    *out = image;
    return success();
}

// Decodes what was pushed; the last picture the stream gives is the image.
heif_error decodeImage(void* decoder, heif_image** out) {
    auto* d = static_cast<Decoder*>(decoder);
    *out = nullptr;
    if (d->pixels >= kPixelsForWorkers)
        de265_start_worker_threads(d->context, ThreadedHevcDecoder::workerThreads());
    de265_flush_data(d->context);
    int more = 0;
    do {
        more = 0;
        if (de265_decode(d->context, &more) != DE265_OK)
            break;
        if (const de265_image* picture = de265_get_next_picture(d->context)) {
            if (*out) {
                heif_image_release(*out);
                *out = nullptr;
            }
            const heif_error error = toHeifImage(*d, picture, out);
            de265_release_next_picture(d->context);
            if (error.code != heif_error_Ok)
                return error;
        }
    } while (more);
    if (!*out)
        return pluginError(heif_suberror_Unspecified, "The stream gave no picture");
    return success();
}

const heif_decoder_plugin kPlugin = {
    3,
    pluginName,
    initPlugin,
    deinitPlugin,
    supports,
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    setStrict,
    ThreadedHevcDecoder::id,
};

} // namespace

void ThreadedHevcDecoder::install() {
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
}

ThreadedHevcDecoder::Admission::Admission(const QSize& largest, int pictures)
    : picture(largest)
    , pictures(pictures)
    , outer(tAdmission) {
    tAdmission = this;
}

ThreadedHevcDecoder::Admission::~Admission() {
    tAdmission = outer;
}

void ThreadedHevcDecoder::Admission::adopt(const Admission* admission) {
    tAdmission = admission;
}

const ThreadedHevcDecoder::Admission* ThreadedHevcDecoder::Admission::current() {
    return tAdmission;
}

int ThreadedHevcDecoder::workerThreads() {
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxWorkers);
}
