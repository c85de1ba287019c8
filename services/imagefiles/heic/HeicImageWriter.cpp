#include "HeicImageWriter.h"

#include "HeifHandles.h"
#include "ThreadedHevcDecoder.h"
#include "writing/StagedFile.h"

#include <QDebug>
#include <QSaveFile>

#include <libheif/heif.h>

#include <cstring>

namespace {

using namespace HeifHandles;

struct HeifFileWriter {
    QSaveFile* file;
    static heif_error write(heif_context*, const void* data, size_t size, void* userdata) {
        auto* self = static_cast<HeifFileWriter*>(userdata);
        if (self->file->write(static_cast<const char*>(data), qint64(size)) != qint64(size)) {
            return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write failed"};
        }
        return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
    }
};

} // namespace

bool HeicImageWriter::write(const QImage& source, const QString& path, const QByteArray& icc) {
    // libheif's table of plugins is filled before any thread uses it: reading and writing register the decoder first.
    ThreadedHevcDecoder::install();
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
        qWarning() << "No HEVC encoder is available; cannot write" << path;
        return false;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    ContextPtr context(heif_context_alloc());
    if (image.isNull() || !context) {
        return false;
    }
    const int width = image.width();
    const int height = image.height();
    heif_image* rawImage = nullptr;
    heif_error error = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
    ImagePtr heifImage(rawImage);
    if (error.code != heif_error_Ok || !heifImage) {
        qWarning("Failed to create HEIF image: %s", error.message ? error.message : "");
        return false;
    }
    error = heif_image_add_plane(heifImage.get(), heif_channel_interleaved, width, height, 8);
    if (error.code != heif_error_Ok) {
        qWarning("Failed to add image plane: %s", error.message ? error.message : "");
        return false;
    }
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(heifImage.get(), heif_channel_interleaved, &stride);
    if (!plane || stride < width * 3) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        memcpy(plane + qsizetype(y) * stride, image.constScanLine(y), size_t(width) * 3);
    }
    if (!icc.isEmpty() &&
        heif_image_set_raw_color_profile(heifImage.get(), "prof", icc.constData(), size_t(icc.size())).code !=
            heif_error_Ok) {
        return false;
    }
    heif_encoder* rawEncoder = nullptr;
    error = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder);
    EncoderPtr encoder(rawEncoder);
    if (error.code != heif_error_Ok || !encoder) {
        qWarning("Failed to get the HEVC encoder: %s", error.message ? error.message : "");
        return false;
    }
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), nullptr, &rawHandle);
    HandlePtr handle(rawHandle);
    if (error.code != heif_error_Ok) {
        qWarning("Failed to encode HEIF image: %s", error.message ? error.message : "");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    HeifFileWriter target{&file};
    heif_writer writer{1, &HeifFileWriter::write};
    error = heif_context_write(context.get(), &writer, &target);
    if (error.code != heif_error_Ok) {
        qWarning("Failed to write HEIF file: %s", error.message ? error.message : "");
        file.cancelWriting();
        return false;
    }
    return StagedFile::commitSaveFile(file);
}
