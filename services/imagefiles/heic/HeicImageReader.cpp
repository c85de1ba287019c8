#include "HeicImageReader.h"

#include "Av1Decoder.h"
#include "HeifBoxes.h"
#include "HeifFileReader.h"
#include "HeifHandles.h"
#include "IccFile.h"
#include "ThreadedHevcDecoder.h"
#include "reading/BoxAverage.h"
#include "reading/ImageFit.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QColorSpace>

#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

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
    auto reader = std::make_unique<HeifFileReader>(path);
    if (!reader->open()) {
        ImageReadFailure::refuse(path, QStringLiteral("the file cannot be opened"));
        return {};
    }
    ThreadedHevcDecoder::install();
    Av1Decoder::install();
    ContextPtr context(heif_context_alloc());
    if (!context) {
        return {};
    }
    // A grid's tiles are decoded side by side, as many at once as there are cores (libheif's own choice is four).
    heif_context_set_max_decoding_threads(context.get(), ThreadedHevcDecoder::workerThreads());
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

// The primary image of a file, opened and held to the limits before anything of its size is decoded: what its decode
// holds besides the RGB image is at most ImageLimits::maxDecoderMemory. Null (the reason noted) when it is refused.
struct CheckedPrimary {
    HeifPrimary heif;
    HeifBoxes::Primary boxes;
    bool alpha = false;
};

// Whether libheif's handle tells of the item what its boxes told: a size larger than the one the boxes declare (either
// way up; a cropped picture is smaller) means libheif read them otherwise, and what was checked is not what would be
// decoded.
bool toldAsRead(const QString& path, const heif_image_handle* handle, const HeifBoxes::Decode& decode) {
    const QSize told(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    const auto within = [&](const QSize& bound) {
        return told.width() <= bound.width() && told.height() <= bound.height();
    };
    if (within(decode.declared) || within(decode.declared.transposed()))
        return true;
    ImageReadFailure::refuse(path,
                             QStringLiteral("libheif takes it for %1 x %2 pixels, where its boxes declare %3 x %4")
                                 .arg(told.width())
                                 .arg(told.height())
                                 .arg(decode.declared.width())
                                 .arg(decode.declared.height()));
    return false;
}

bool checkPrimary(const QString& path, CheckedPrimary& checked) {
    // What the boxes say refuses the file before libheif parses its items or decodes anything.
    checked.boxes = HeifBoxes::read(path);
    if (!checked.boxes.refusal.isEmpty()) {
        ImageReadFailure::refuse(path, checked.boxes.refusal);
        return false;
    }
    checked.heif = openHeifPrimary(path);
    if (!checked.heif.handle) {
        return false;
    }
    // libheif opened what the boxes do not tell of: it reads them another way, and nothing bounds its decode.
    if (!checked.boxes.decode.isValid()) {
        ImageReadFailure::refuse(path, QStringLiteral("its boxes cannot be read as libheif reads them"));
        return false;
    }
    const heif_image_handle* handle = checked.heif.handle.get();
    if (heif_image_handle_get_luma_bits_per_pixel(handle) < 0) {
        ImageReadFailure::refuse(path, QStringLiteral("libheif cannot tell the depth of its samples"));
        return false;
    }
    if (!toldAsRead(path, handle, checked.boxes.decode))
        return false;
    // A picture with transparency keeps it, for the loader to lay over white as it does every other format's.
    checked.alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    return true;
}

// Whether a picture libheif decoded, its transformations applied, is no larger than the size it was admitted at
// (either way up: libheif may have turned it).
bool decodedAsAdmitted(const QString& path, const QSize& decoded, const QSize& admitted) {
    const auto within = [&](const QSize& bound) {
        return decoded.width() <= bound.width() && decoded.height() <= bound.height();
    };
    if (within(admitted) || within(admitted.transposed()))
        return true;
    ImageReadFailure::refuse(path, QStringLiteral("libheif decoded it at %1 x %2 pixels, larger than the %3 x %4 it "
                                                  "declares")
                                       .arg(decoded.width())
                                       .arg(decoded.height())
                                       .arg(admitted.width())
                                       .arg(admitted.height()));
    return false;
}

void noteDecodeFailure(const heif_error& error) {
    qWarning("HEIF decode failed: %s", error.message ? error.message : "");
    ImageReadFailure::note(
        ImageReadFailure::sentence(QStringLiteral("libheif could not decode it (%1)").arg(heifMessage(error))));
}

// libheif's 8-bit interleaved RGB (RGBA with alpha) picture of an image, with libheif's transformations applied.
struct DecodedRgb {
    ImagePtr image;
    uint8_t* plane = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_Invalid;
};

// `admitted` is the size the picture was admitted at: a larger one is refused before anything of it is copied.
bool decodeRgb(const QString& path, const heif_image_handle* handle, bool alpha, const QSize& admitted,
               DecodedRgb& decoded) {
    heif_image* rawImage = nullptr;
    const heif_error error =
        heif_decode_image(handle, &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    decoded.image.reset(rawImage);
    if (error.code != heif_error_Ok || !decoded.image) {
        noteDecodeFailure(error);
        return false;
    }
    decoded.plane = heif_image_get_plane(decoded.image.get(), heif_channel_interleaved, &decoded.stride);
    decoded.width = heif_image_get_width(decoded.image.get(), heif_channel_interleaved);
    decoded.height = heif_image_get_height(decoded.image.get(), heif_channel_interleaved);
    const int channels = alpha ? 4 : 3;
    if (!decoded.plane || decoded.width <= 0 || decoded.height <= 0 || decoded.stride < decoded.width * channels) {
        ImageReadFailure::refuse(path, QStringLiteral("libheif gave no picture"));
        return false;
    }
    if (!decodedAsAdmitted(path, QSize(decoded.width, decoded.height), admitted)) {
        decoded.image.reset();
        return false;
    }
    decoded.format = !alpha                                             ? QImage::Format_RGB888
                     : heif_image_handle_is_premultiplied_alpha(handle) ? QImage::Format_RGBA8888_Premultiplied
                                                                        : QImage::Format_RGBA8888;
    return true;
}

// libheif's planar picture of an image, its transformations applied: libheif 1.15 converts every coded picture into
// planes of RGB (of grey for a monochrome one), with the alpha plane beside them, before it interleaves them. Read from
// these, the interleaved picture, as large again, is never made.
struct DecodedPlanes {
    ImagePtr image;
    // The samples of a pixel in order: red, green and blue (grey, three times), then alpha when there is one.
    std::vector<const uint8_t*> planes;
    std::vector<int> strides;
    int width = 0;
    int height = 0;
    // Bits of each sample: 8 in a byte, more in two bytes of the host's order.
    int bits = 8;
    bool alpha = false;
};

// False when libheif gives planes of another kind (the caller then asks for the interleaved picture); a failed decode
// is told (decoded.image null).
bool decodePlanes(const QString& path, const heif_image_handle* handle, bool alpha, const QSize& admitted,
                  DecodedPlanes& decoded) {
    heif_image* rawImage = nullptr;
    const heif_error error =
        heif_decode_image(handle, &rawImage, heif_colorspace_undefined, heif_chroma_undefined, nullptr);
    decoded.image.reset(rawImage);
    if (error.code != heif_error_Ok || !decoded.image) {
        noteDecodeFailure(error);
        decoded.image.reset();
        return false;
    }
    const heif_image* image = decoded.image.get();
    const heif_colorspace colorspace = heif_image_get_colorspace(image);
    const heif_chroma chroma = heif_image_get_chroma_format(image);
    std::vector<heif_channel> channels;
    if (colorspace == heif_colorspace_RGB && chroma == heif_chroma_444)
        channels = {heif_channel_R, heif_channel_G, heif_channel_B};
    else if (colorspace == heif_colorspace_monochrome && chroma == heif_chroma_monochrome)
        channels = {heif_channel_Y, heif_channel_Y, heif_channel_Y};
    else
        return false;
    decoded.alpha = alpha && heif_image_has_channel(image, heif_channel_Alpha);
    if (alpha && !decoded.alpha)
        return false;
    if (decoded.alpha)
        channels.push_back(heif_channel_Alpha);
    decoded.width = heif_image_get_width(image, channels.front());
    decoded.height = heif_image_get_height(image, channels.front());
    if (!decodedAsAdmitted(path, QSize(decoded.width, decoded.height), admitted)) {
        decoded.image.reset();
        return false;
    }
    decoded.bits = heif_image_get_bits_per_pixel_range(image, channels.front());
    if (decoded.width <= 0 || decoded.height <= 0 || decoded.bits < 8 || decoded.bits > 16)
        return false;
    const int sampleBytes = decoded.bits > 8 ? 2 : 1;
    for (const heif_channel channel : channels) {
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(image, channel, &stride);
        if (!plane || heif_image_get_width(image, channel) != decoded.width ||
            heif_image_get_height(image, channel) != decoded.height ||
            heif_image_get_bits_per_pixel_range(image, channel) != decoded.bits ||
            stride < decoded.width * sampleBytes) {
            ImageReadFailure::refuse(path, QStringLiteral("libheif gave no picture"));
            decoded.image.reset();
            return false;
        }
        decoded.planes.push_back(plane);
        decoded.strides.push_back(stride);
    }
    return true;
}

// The planes averaged into the fit, a row at a time through a row of interleaved 8-bit samples; deeper samples lose
// their lowest bits as libheif's own 8-bit picture loses them.
QImage averagedPlanes(const DecodedPlanes& decoded, const QSize& target, bool premultiplied) {
    const QImage::Format format = !decoded.alpha  ? QImage::Format_RGB888
                                  : premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                  : QImage::Format_RGBA8888;
    QImage image(target, format);
    if (image.isNull())
        return {};
    const int channels = int(decoded.planes.size());
    BoxAverage average(decoded.width, decoded.height, image, channels, 8, decoded.alpha && !premultiplied);
    std::vector<uchar> row(size_t(decoded.width) * size_t(channels));
    const int shift = decoded.bits - 8;
    for (int y = 0; y < decoded.height; ++y) {
        for (int c = 0; c < channels; ++c) {
            const uint8_t* line = decoded.planes[size_t(c)] + qint64(y) * decoded.strides[size_t(c)];
            uchar* out = row.data() + c;
            if (shift == 0) {
                for (int x = 0; x < decoded.width; ++x, out += channels)
                    *out = line[x];
            } else {
                const auto* wide = reinterpret_cast<const quint16*>(line);
                for (int x = 0; x < decoded.width; ++x, out += channels)
                    *out = uchar(std::min(wide[x] >> shift, 255));
            }
        }
        average.add(y, row.data());
    }
    return image;
}

// The decoded picture as an image that owns libheif's plane, released with the image's last copy: a large picture is
// not held twice.
QImage takeImage(DecodedRgb& decoded) {
    heif_image* pixels = decoded.image.release();
    QImage image(
        decoded.plane, decoded.width, decoded.height, decoded.stride, decoded.format,
        [](void* owner) { heif_image_release(static_cast<heif_image*>(owner)); }, pixels);
    if (image.isNull()) {
        heif_image_release(pixels);
    }
    return image;
}

// A thumbnail image of its own no larger than this either way is taken; a larger one is not what thumbnails are for,
// and the picture itself is read instead, held to its limits.
constexpr int kMaxThumbnailSide = 2048;

// The smallest thumbnail image of the primary, of those its boxes list, that is at least the primary's fit into the box
// (either way up: whether the picture is shown turned is for libheif to say) and of its shape; null when none is. Its
// size is the most its decode gives, whatever it declares.
const HeifBoxes::Primary::Thumbnail* servingThumbnail(const HeifBoxes::Primary& boxes, const QSize& box) {
    if (!boxes.size.isValid()) {
        return nullptr;
    }
    const QSize fit = ImageFit::within(boxes.size, box).expandedTo(ImageFit::within(boxes.size, box.transposed()));
    const HeifBoxes::Primary::Thumbnail* best = nullptr;
    qint64 bestPixels = 0;
    for (const HeifBoxes::Primary::Thumbnail& thumbnail : boxes.thumbnails) {
        const QSize size = thumbnail.decode.size;
        if (!size.isValid() || size.width() < fit.width() || size.height() < fit.height() ||
            size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide) {
            continue;
        }
        // Of the picture's shape: fitted into the fit, it fills it within a pixel each way.
        const QSize shape = ImageFit::within(size, fit);
        if (std::abs(shape.width() - fit.width()) > 1 || std::abs(shape.height() - fit.height()) > 1) {
            continue;
        }
        const qint64 pixels = qint64(size.width()) * size.height();
        if (!best || pixels < bestPixels) {
            best = &thumbnail;
            bestPixels = pixels;
        }
    }
    return best;
}

// The fit of the primary's picture into the box, from the size libheif gives it (its transformations applied).
QSize primaryFit(const heif_image_handle* primary, const QSize& box) {
    const QSize shown(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    return shown.isEmpty() ? QSize() : ImageFit::within(shown, box);
}

// What an RGB picture of libheif's takes, at 8 bits, with its alpha.
qint64 rgbBytes(const QSize& size, bool alpha) {
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0) * (alpha ? 4 : 3);
}

} // namespace

QSize HeicImageReader::size(const QString& path) {
    const HeifBoxes::Primary primary = HeifBoxes::read(path);
    return primary.refusal.isEmpty() ? primary.size : QSize();
}

QImage HeicImageReader::read(const QString& path) {
    CheckedPrimary checked;
    if (!checkPrimary(path, checked)) {
        return {};
    }
    const HandlePtr& handle = checked.heif.handle;
    DecodedRgb decoded;
    {
        const HeifBoxes::Decode& plan = checked.boxes.decode;
        const HeifFileReader::Decode admitted(*checked.heif.reader, plan.largestPicture, plan.pictures);
        if (!decodeRgb(path, handle.get(), checked.alpha, plan.size, decoded)) {
            return {};
        }
    }
    QImage image = takeImage(decoded);
    if (image.isNull()) {
        return {};
    }
    const QColorSpace colorSpace = heifColorSpace(handle.get());
    if (colorSpace.isValid()) {
        image.setColorSpace(colorSpace);
    }
    return image;
}

QImage HeicImageReader::readFitting(const QString& path, const QSize& box) {
    CheckedPrimary checked;
    if (!checkPrimary(path, checked)) {
        return {};
    }
    const heif_image_handle* primary = checked.heif.handle.get();
    const QSize fit = primaryFit(primary, box);
    if (!fit.isValid()) {
        ImageReadFailure::refuse(path, QStringLiteral("libheif gave no picture"));
        return {};
    }
    // The primary's profile, unless the thumbnail carries one of its own.
    QColorSpace colorSpace = heifColorSpace(primary);
    QImage image;
    // A phone's photograph carries a small picture of itself: decoded in a few milliseconds and a megabyte, where the
    // picture itself takes seconds and hundreds of megabytes. Chosen from the boxes, as the estimate chose it.
    heif_image_handle* rawThumbnail = nullptr;
    if (const HeifBoxes::Primary::Thumbnail* serving = servingThumbnail(checked.boxes, box);
        serving && heif_image_handle_get_thumbnail(primary, serving->item, &rawThumbnail).code == heif_error_Ok &&
        rawThumbnail && heif_image_handle_get_luma_bits_per_pixel(rawThumbnail) >= 0 &&
        toldAsRead(path, rawThumbnail, serving->decode)) {
        const HandlePtr thumbnail(rawThumbnail);
        rawThumbnail = nullptr;
        const bool alpha = heif_image_handle_has_alpha_channel(thumbnail.get()) != 0;
        // Held to the pictures its boxes make it of.
        const HeifBoxes::Decode& plan = serving->decode;
        const HeifFileReader::Decode admitted(*checked.heif.reader, plan.largestPicture, plan.pictures);
        DecodedRgb decoded;
        if (decodeRgb(path, thumbnail.get(), alpha, plan.size, decoded)) {
            image = takeImage(decoded);
            if (const QColorSpace own = heifColorSpace(thumbnail.get()); own.isValid()) {
                colorSpace = own;
            }
            if (!image.isNull() && image.size() != fit) {
                image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        }
    }
    HandlePtr unused(rawThumbnail);
    const bool premultiplied = checked.alpha && heif_image_handle_is_premultiplied_alpha(primary);
    const HeifBoxes::Decode& plan = checked.boxes.decode;
    const HeifFileReader::Decode admitted(*checked.heif.reader, plan.largestPicture, plan.pictures);
    if (image.isNull()) {
        DecodedPlanes planes;
        if (decodePlanes(path, primary, checked.alpha, plan.size, planes)) {
            image = averagedPlanes(
                planes,
                ImageFit::within(QSize(planes.width, planes.height), box).boundedTo(QSize(planes.width, planes.height)),
                premultiplied);
            if (image.isNull())
                return {};
        } else if (!planes.image) {
            return {};
        }
    }
    if (image.isNull()) {
        DecodedRgb decoded;
        if (!decodeRgb(path, primary, checked.alpha, plan.size, decoded)) {
            return {};
        }
        const QSize decodedSize(decoded.width, decoded.height);
        const QSize target = ImageFit::within(decodedSize, box);
        if (target.width() >= decodedSize.width() || target.height() >= decodedSize.height()) {
            // No larger than its fit: taken as it is, and fitted by the caller.
            image = takeImage(decoded);
        } else {
            // Averaged straight from libheif's plane into the fit: the picture is never converted or copied whole.
            image = QImage(target, checked.alpha ? decoded.format : QImage::Format_RGB888);
            if (image.isNull()) {
                return {};
            }
            const int channels = checked.alpha ? 4 : 3;
            BoxAverage average(decoded.width, decoded.height, image, channels, 8, checked.alpha && !premultiplied);
            for (int y = 0; y < decoded.height; ++y) {
                average.add(y, decoded.plane + qint64(y) * decoded.stride);
            }
        }
    }
    if (image.isNull()) {
        return {};
    }
    if (colorSpace.isValid()) {
        image.setColorSpace(colorSpace);
    }
    return image;
}

qint64 HeicImageReader::fittingBytes(const HeifBoxes::Primary& boxes, qint64 fileBytes, const QSize& box) {
    if (!boxes.refusal.isEmpty() || !boxes.decode.isValid() || boxes.size.isEmpty()) {
        return 0;
    }
    // A picture smaller than its fit comes as it is.
    const QSize fit = ImageFit::within(boxes.size, box).expandedTo(ImageFit::within(boxes.size, box.transposed()));
    const qint64 fitted = rgbBytes(fit.boundedTo(boxes.size), true);
    // The thumbnail image that serves, decoded into planes and then into its RGB picture; else the picture itself,
    // averaged from libheif's planes, as its decode holds them at the most (HeifDecodePlan); and libheif's reading of
    // the file's boxes, about the file less the coded data.
    const auto boxesOf = [&](const HeifBoxes::Decode& decode) {
        return std::max<qint64>(fileBytes - decode.codedBytes, 0);
    };
    if (const HeifBoxes::Primary::Thumbnail* serving = servingThumbnail(boxes, box))
        return boxesOf(serving->decode) + serving->decode.planarBytes + rgbBytes(serving->decode.size, true) + fitted;
    return boxesOf(boxes.decode) + boxes.decode.planarBytes + fitted;
}
