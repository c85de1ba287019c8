/*
 * Plugs dav1d into libheif as a decoder whose pictures are held to an admitted size. libheif
 * creates a Decoder, pushes one item's data into it, asks for the picture and frees it; the
 * Decoder carries the admitted size from the push to the decode. That size is applied at three
 * points: to the sequence headers before dav1d is opened, as dav1d's own pixel limit, and to the
 * decoded picture before it is copied.
 */
#include "Av1Decoder.h"

#include "Av1Coding.h"
#include "DecoderAdmission.h"
#include "HeifBoxes.h"
#include "ThreadedHevcDecoder.h"
#include "reading/ImageLimits.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <dav1d/dav1d.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Above libheif's own AV1 plugins (dav1d 150, aom 100): libheif takes the decoder of the highest priority.
constexpr int kPriority = 160;

// One decode, from newDecoder to freeDecoder. The context is opened in pushData, not at creation,
// because its pixel limit depends on the admission; a null context therefore tells decodeImage
// that no push got that far.
struct Decoder {
    Dav1dContext* context = nullptr;
    Dav1dData data{};
    bool strict = false;
    // The largest picture this decode may give, from the admission in force when its data were pushed; invalid
    // without one.
    QSize admitted;
};

heif_error success() {
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// The error carries the pointer, not a copy, so the message must outlive the call; the callers
// here pass literals.
heif_error pluginError(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

const char* pluginName() {
    return "dav1d AV1 decoder, held to the pictures admitted";
}

void initPlugin() {}

void deinitPlugin() {}

int supports(heif_compression_format format) {
    return format == heif_compression_AV1 ? kPriority : 0;
}

heif_error newDecoder(void** decoder) {
    *decoder = new Decoder;
    return success();
}

void freeDecoder(void* decoder) {
    auto* d = static_cast<Decoder*>(decoder);
    // Data are left here when dav1d did not take them in full, as when a decode failed or was not
    // run; a size of 0 means there is nothing to release.
    if (d->data.sz)
        dav1d_data_unref(&d->data);
    if (d->context)
        dav1d_close(&d->context);
    delete d;
}

void setStrict(void* decoder, int strict) {
    static_cast<Decoder*>(decoder)->strict = strict != 0;
}

// The item's data as libheif hands it over: its av1C's configuration OBUs, then its own. Every sequence header among
// them bounds the frames after it: one that allows more than the decode may give is refused before dav1d sees it.
heif_error pushData(void* decoder, const void* data, size_t size) {
    auto* d = static_cast<Decoder*>(decoder);
    // The limits are worked out once from the whole of the data, so a second push, which could
    // bring sequence headers past them, is refused.
    if (d->context || d->data.sz)
        return pluginError("The decoder was given its data twice");
    if (!data || size == 0)
        return pluginError("The picture holds no coded data");
    // The admission is read on the thread that pushes, and its size kept, so that decodeImage need
    // not look it up again.
    if (const ThreadedHevcDecoder::Admission* admission = ThreadedHevcDecoder::Admission::current()) {
        d->admitted = admission->largest();
        if (!admission->admitsAnother())
            return DecoderAdmission::beyondCount(admission->count());
    }
    const auto* bytes = static_cast<const char*>(data);
    size_t at = 0;
    while (at < size) {
        // The view borrows libheif's bytes without copying them, and is shorter than
        // kMaxHeaderBytes near the end of the data.
        const QByteArray head =
            QByteArray::fromRawData(bytes + at, qsizetype(std::min<size_t>(size - at, Av1Coding::kMaxHeaderBytes)));
        const std::optional<Av1Coding::ObuHeader> obu = Av1Coding::header(head, quint64(size - at));
        if (!obu)
            return pluginError("An OBU's header cannot be read");
        at += size_t(obu->headerBytes);
        if (obu->type == Av1Coding::kSequenceHeader) {
            const QSize largest = Av1Coding::largestFrame(QByteArray::fromRawData(
                bytes + at, qsizetype(std::min<quint64>(obu->payloadBytes, Av1Coding::kSequenceHeaderBytes))));
            if (!largest.isValid())
                return pluginError("A sequence header cannot be read");
            if (!DecoderAdmission::admissible(d->admitted, largest))
                return DecoderAdmission::tooLarge(d->admitted, "A sequence header allows frames", largest);
        }
        // header refuses a payload longer than what is left, so this ends at most at size. Of 20
        // bytes, an OBU of 2 header and 10 payload bytes leaves the next at 12.
        at += size_t(obu->payloadBytes);
    }
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // dav1d refuses a frame of more pixels than this, whatever its headers say.
    const QSize bound = d->admitted.isValid() ? d->admitted : QSize(1 << 14, 1 << 14);
    // Each side is rounded up to a multiple of 64: 1000 x 600 becomes 1024 x 640, a limit of
    // 655360 pixels. That is looser than the admitted size and says nothing of the shape, which is
    // why toHeifImage checks the decoded size again. The 64-bit arithmetic keeps the product from
    // overflowing an int.
    const qint64 rounded = (qint64(bound.width()) + 63) / 64 * 64 * ((qint64(bound.height()) + 63) / 64 * 64);
    settings.frame_size_limit = unsigned(std::min<qint64>(rounded, qint64(ImageLimits::maxPixels)));
    settings.all_layers = 0;
    // With a frame delay of 1 dav1d does not hold back pictures to decode several frames in
    // parallel.
    settings.max_frame_delay = 1;
    if (dav1d_open(&d->context, &settings) != 0)
        return pluginError("dav1d could not be started");
    // dav1d reads from a buffer of its own, so decodeImage does not depend on libheif's bytes
    // lasting beyond this call.
    uint8_t* copy = dav1d_data_create(&d->data, size);
    if (!copy)
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "No room for the coded data"};
    std::memcpy(copy, data, size);
    return success();
}

// The size of a plane of the picture: chroma planes are halved where the layout subsamples them.
QSize planeSize(const Dav1dPicture& frame, int plane) {
    if (plane == 0)
        return QSize(frame.p.w, frame.p.h);
    const bool halfAcross = frame.p.layout == DAV1D_PIXEL_LAYOUT_I420 || frame.p.layout == DAV1D_PIXEL_LAYOUT_I422;
    const bool halfDown = frame.p.layout == DAV1D_PIXEL_LAYOUT_I420;
    // Odd sizes round up, so that the last column or row keeps its chroma: a 5 x 5 picture in
    // 4:2:0 has chroma planes of 3 x 3.
    return QSize(halfAcross ? (frame.p.w + 1) / 2 : frame.p.w, halfDown ? (frame.p.h + 1) / 2 : frame.p.h);
}

// dav1d's picture copied into a heif_image of its own, its planes at their depth, with the colour description its
// sequence header gives (which libheif replaces by the file's own, when the file has one).
heif_error toHeifImage(const Decoder& decoder, const Dav1dPicture& frame, heif_image** out) {
    const QSize size(frame.p.w, frame.p.h);
    if (!DecoderAdmission::admissible(decoder.admitted, size))
        return DecoderAdmission::tooLarge(decoder.admitted, "dav1d decoded a picture", size);
    heif_chroma chroma = heif_chroma_undefined;
    heif_colorspace colorspace = heif_colorspace_YCbCr;
    switch (frame.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I420:
        chroma = heif_chroma_420;
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        break;
    case DAV1D_PIXEL_LAYOUT_I400:
        chroma = heif_chroma_monochrome;
        colorspace = heif_colorspace_monochrome;
        break;
    default:
        return pluginError("dav1d gave a picture of an unknown layout");
    }
    heif_image* image = nullptr;
    // From here until it is handed to the caller the image belongs to this function, and each
    // failing path has to release it.
    heif_error error = heif_image_create(frame.p.w, frame.p.h, colorspace, chroma, &image);
    if (error.code != heif_error_Ok)
        return error;
    error = DecoderAdmission::describeColour(image, uint16_t(frame.seq_hdr->pri), uint16_t(frame.seq_hdr->trc),
                                             uint16_t(frame.seq_hdr->mtrx), frame.seq_hdr->color_range != 0,
                                             decoder.strict);
    if (error.code != heif_error_Ok) {
        heif_image_release(image);
        return error;
    }

    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int depth = frame.p.bpc;
    // Samples of 8 bits take one byte, those of 10 or 12 bits two: (10 + 7) / 8 = 2.
    const size_t sampleBytes = size_t((depth + 7) / 8);
    for (int c = 0; c < (chroma == heif_chroma_monochrome ? 1 : 3); ++c) {
        const QSize plane = planeSize(frame, c);
        const auto* source = static_cast<const uint8_t*>(frame.data[c]);
        // Both chroma planes share the second stride. It is signed, since dav1d allows rows laid
        // out bottom up.
        const ptrdiff_t stride = frame.stride[c > 0 ? 1 : 0];
        if (!source || plane.isEmpty()) {
            heif_image_release(image);
            return pluginError("dav1d gave a plane of no size");
        }
        error = heif_image_add_plane(image, channels[c], plane.width(), plane.height(), depth);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int targetStride = 0;
        uint8_t* target = heif_image_get_plane(image, channels[c], &targetStride);
        // Rows are copied one at a time because the two strides may differ, and just the samples
        // are taken, not the padding.
        for (int y = 0; y < plane.height(); ++y)
            std::memcpy(target + size_t(y) * size_t(targetStride), source + ptrdiff_t(y) * stride,
                        size_t(plane.width()) * sampleBytes);
    }
    *out = image;
    return success();
}

// Decodes what was pushed: the first picture dav1d gives is the image.
heif_error decodeImage(void* decoder, heif_image** out) {
    auto* d = static_cast<Decoder*>(decoder);
    *out = nullptr;
    if (!d->context)
        return pluginError("The decoder was given no data");
    Dav1dPicture frame{};
    bool flushed = false;
    for (;;) {
        // EAGAIN here is no failure: dav1d takes no more data until a picture has been drawn from
        // it, which the next call tries.
        const int sent = dav1d_send_data(d->context, &d->data);
        if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
            return pluginError("dav1d could not decode the picture");
        const int got = dav1d_get_picture(d->context, &frame);
        if (got == DAV1D_ERR(EAGAIN)) {
            // Once the data are used up, one more round lets dav1d give a picture it still holds.
            // If that round gives none either, the stream has none, and the loop ends instead of
            // spinning.
            if (flushed)
                return pluginError("The stream gave no picture");
            if (d->data.sz == 0)
                flushed = true;
            continue;
        }
        if (got < 0)
            return pluginError("dav1d could not decode the picture");
        break;
    }
    const heif_error error = toHeifImage(*d, frame, out);
    // The picture is released whether or not the copy succeeded; the heif_image shares no memory
    // with it.
    dav1d_picture_unref(&frame);
    return error;
}

// The entries are matched by position, so they must keep the order of heif_decoder_plugin. libheif
// holds on to the pointer it is given, hence an object that lasts as long as the process.
const heif_decoder_plugin kPlugin = {
    3,           pluginName, initPlugin,  deinitPlugin, supports,       newDecoder,
    freeDecoder, pushData,   decodeImage, setStrict,    Av1Decoder::id,
};

} // namespace

void Av1Decoder::install() {
    static std::once_flag once;
    // Callers that arrive during the first registration wait for it to end, so the decoder is
    // registered when install returns.
    std::call_once(once, [] { heif_register_decoder_plugin(&kPlugin); });
}
