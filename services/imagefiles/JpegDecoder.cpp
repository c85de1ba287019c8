#include "JpegDecoder.h"

#include "ImageLimits.h"
#include "JpegErrorManager.h"

#include <QFile>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
// After jpeglib.h: the message codes need its types.
#include <jerror.h>

namespace {

// Warnings (level -1) are counted as libjpeg counts them, except the one that says a scan's coded data ended
// (at a marker, or at the end of the file, for which libjpeg puts in an end marker) while it still needed bits:
// libjpeg would go on to the declared size with samples of its own making, so that a file of a few hundred bytes
// could have a quarter of a billion pixels decoded and converted. It ends the call. (A file that lacks only its
// end marker warns of the end of the file alone, and is read.)
extern "C" void leaveWhenDataEnds(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    if (info->err->msg_code == JWRN_HIT_MARKER)
        JpegErrorManager::leave(info);
}

// Every scan of a progressive file is a pass over the coefficients of its components, however little data it
// carries: a valid progression may have thousands (each coefficient on its own, refined bit by bit), and a file of
// 390 KB with 4096 x 4096 pixels in 2776 scans took 11 s to decode, its baseline form 0.06 s. Encoders write a few,
// a few dozen at the most; past the limit libtiff holds the JPEG data of a TIFF to, the file is refused.
constexpr int kMaxScans = 100;

// libjpeg's progress monitor first, so that libjpeg's pointer to it is a pointer to the whole; libjpeg calls it
// between the steps of reading a file, and at least once in every scan.
struct ScanWatch {
    jpeg_progress_mgr base;
    // The components whose DC coefficients a scan has coded (a sequential scan codes them all).
    std::array<bool, MAX_COMPONENTS> dcCoded{};
};

void noteScan(j_decompress_ptr info) {
    if (info->Ss != 0 || info->Ah != 0)
        return;
    auto* watch = reinterpret_cast<ScanWatch*>(info->progress);
    for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const int c = info->cur_comp_info[i]->component_index;
        if (c >= 0 && c < MAX_COMPONENTS)
            watch->dcCoded[size_t(c)] = true;
    }
}

extern "C" void watchScans(j_common_ptr common) {
    if (!common->is_decompressor)
        return;
    const auto info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kMaxScans)
        JpegErrorManager::leave(common);
    noteScan(info);
}

} // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    ScanWatch scans{};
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
    s->info.err = s->errors.install();
    s->errors.base.emit_message = leaveWhenDataEnds;
    if (setjmp(s->errors.jump))
        return false;
    s->created = true;
    jpeg_create_decompress(&s->info);
    s->scans.base.progress_monitor = watchScans;
    s->info.progress = &s->scans.base;
    jpeg_stdio_src(&s->info, s->file);
    jpeg_save_markers(&s->info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK)
        return false;
    // The header ends at the first scan's header, which the monitor sees only if the file has more scans.
    noteScan(&s->info);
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
    // A file of several scans has been read whole by now. A component whose DC coefficients no scan coded (a
    // sequential file without one component's scan, a progressive one without its DC scans) would come out of
    // libjpeg's zeros alone, at the cost of the declared size.
    for (int c = 0; c < s->info.num_components && c < MAX_COMPONENTS; ++c) {
        if (!s->scans.dcCoded[size_t(c)])
            return false;
    }
    return s->info.output_components == 4 && s->info.output_width > 0 && s->info.output_height > 0;
}

int JpegDecoder::outputWidth() const {
    return int(d->info.output_width);
}

int JpegDecoder::outputHeight() const {
    return int(d->info.output_height);
}

bool JpegDecoder::readRow(unsigned char* row) {
    State* const s = d.get();
    if (!row || !s->headerRead || s->info.output_scanline >= s->info.output_height)
        return false;
    if (setjmp(s->errors.jump))
        return false;
    JSAMPROW rows[] = {row};
    return jpeg_read_scanlines(&s->info, rows, 1) == 1;
}
