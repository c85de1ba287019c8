#include "JpegDecoder.h"

#include "ImageLimits.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// libjpeg's error manager first, so that libjpeg's pointer to it is a pointer to the whole.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

extern "C" void leaveOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

extern "C" void printNothing(j_common_ptr) {}

} // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    std::FILE* file = nullptr;
    bool created = false;
    bool headerRead = false;
};

// Every function below that calls libjpeg sets the jump target first and keeps its state in *d, never in locals
// that change after setjmp: after a jump those would hold indeterminate values.

JpegDecoder::JpegDecoder(const QString& path)
    : d(std::make_unique<State>()) {
    d->file = std::fopen(QFile::encodeName(path).constData(), "rb");
}

JpegDecoder::~JpegDecoder() {
    if (d->created)
        jpeg_destroy_decompress(&d->info);
    if (d->file)
        std::fclose(d->file);
}

bool JpegDecoder::readHeader() {
    State* const s = d.get();
    if (!s->file || s->created)
        return false;
    s->info.err = jpeg_std_error(&s->errors.base);
    s->errors.base.error_exit = leaveOnError;
    s->errors.base.output_message = printNothing;
    if (setjmp(s->errors.jump))
        return false;
    s->created = true;
    jpeg_create_decompress(&s->info);
    jpeg_stdio_src(&s->info, s->file);
    jpeg_save_markers(&s->info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK)
        return false;
    s->headerRead = true;
    return true;
}

JpegDecoder::Model JpegDecoder::model() const {
    if (!d->headerRead)
        return Model::Other;
    switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        return Model::Gray;
    case JCS_RGB:
    case JCS_YCbCr:
        return Model::Rgb;
    case JCS_CMYK:
    case JCS_YCCK:
        return Model::Cmyk;
    default:
        return Model::Other;
    }
}

int JpegDecoder::width() const {
    return d->headerRead ? int(d->info.image_width) : 0;
}

int JpegDecoder::height() const {
    return d->headerRead ? int(d->info.image_height) : 0;
}

bool JpegDecoder::hasAdobeMarker() const {
    return d->headerRead && d->info.saw_Adobe_marker;
}

QByteArray JpegDecoder::iccProfile() {
    State* const s = d.get();
    if (!s->headerRead)
        return {};
    JOCTET* data = nullptr;
    unsigned int size = 0;
    if (setjmp(s->errors.jump))
        return {};
    if (!jpeg_read_icc_profile(&s->info, &data, &size) || !data)
        return {};
    const QByteArray icc(reinterpret_cast<const char*>(data), qsizetype(size));
    std::free(data);
    return icc;
}

bool JpegDecoder::startCmyk(int denominator) {
    State* const s = d.get();
    if (!s->headerRead || model() != Model::Cmyk || !ImageLimits::acceptable(s->info.image_width, s->info.image_height))
        return false;
    if (setjmp(s->errors.jump))
        return false;
    s->info.out_color_space = JCS_CMYK;
    s->info.scale_num = 1;
    s->info.scale_denom = unsigned(denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1);
    if (!jpeg_start_decompress(&s->info))
        return false;
    return s->info.output_components == 4 && s->info.output_width > 0 && s->info.output_height > 0;
}

int JpegDecoder::outputWidth() const {
    return int(d->info.output_width);
}

int JpegDecoder::outputHeight() const {
    return int(d->info.output_height);
}

bool JpegDecoder::readRows(unsigned char* buffer, qsizetype rowBytes) {
    State* const s = d.get();
    if (!buffer || rowBytes < qsizetype(s->info.output_width) * 4)
        return false;
    if (setjmp(s->errors.jump))
        return false;
    while (s->info.output_scanline < s->info.output_height) {
        JSAMPROW row = buffer + qsizetype(s->info.output_scanline) * rowBytes;
        if (jpeg_read_scanlines(&s->info, &row, 1) != 1)
            return false;
    }
    return true;
}
