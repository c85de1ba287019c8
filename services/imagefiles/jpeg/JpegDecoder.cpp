#include "JpegDecoder.h"

#include "JpegErrorManager.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"

#include <QFile>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

#include <jpeglib.h>
// After jpeglib.h: the message codes need its types.
#include <jerror.h>

namespace {

// libjpeg's progress monitor first, so that libjpeg's pointer to it is a pointer to the whole; libjpeg calls it
// between the steps of reading a file, and at least once in every scan. It also keeps what the message handler saw,
// for the reason of a failure.
struct ScanWatch {
    jpeg_progress_mgr base;
    // The components whose DC coefficients a scan has coded (a sequential scan codes them all).
    std::array<bool, MAX_COMPONENTS> dcCoded{};
    bool tooManyScans = false;
    bool dataEnded = false; // a scan's coded data ended while it still needed bits
    bool fileEnded = false; // the file ended before its end marker
};

ScanWatch* watchOf(j_common_ptr info) {
    return reinterpret_cast<ScanWatch*>(info->progress);
}

// Warnings (level -1) are counted as libjpeg counts them, except the one that says a scan's coded data ended
// (at a marker, or at the end of the file, for which libjpeg puts in an end marker) while it still needed bits:
// libjpeg would go on to the declared size with samples of its own making, so that a file of a few hundred bytes
// could have a quarter of a billion pixels decoded and converted. It ends the call. (A file that lacks only its
// end marker warns of the end of the file alone, and is read.)
extern "C" void leaveWhenDataEnds(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    ++info->err->num_warnings;
    if (info->err->msg_code == JWRN_JPEG_EOF)
        watchOf(info)->fileEnded = true;
    if (info->err->msg_code == JWRN_HIT_MARKER) {
        watchOf(info)->dataEnded = true;
        JpegErrorManager::leave(info);
    }
}

// Every scan of a progressive file is a pass over the coefficients of its components, however little data it
// carries: a valid progression may have thousands (each coefficient on its own, refined bit by bit), and a file of
// 390 KB with 4096 x 4096 pixels in 2776 scans took 11 s to decode, its baseline form 0.06 s. Encoders write a few,
// a few dozen at the most; past the limit libtiff holds the JPEG data of a TIFF to, the file is refused.
void noteScan(j_decompress_ptr info) {
    if (info->Ss != 0 || info->Ah != 0)
        return;
    ScanWatch* watch = watchOf(reinterpret_cast<j_common_ptr>(info));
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
    if (info->input_scan_number > JpegDecoder::kMaxScans) {
        watchOf(common)->tooManyScans = true;
        JpegErrorManager::leave(common);
    }
    noteScan(info);
}

qint64 fileSize(std::FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 ? qint64(status.st_size) : 0;
}

} // namespace

struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    ScanWatch scans{};
    std::FILE* file = nullptr;
    qint64 size = 0;
    bool created = false;
    bool headerRead = false;

    // After a failed call: says why, where libjpeg's messages tell.
    bool failed() {
        if (scans.tooManyScans)
            ImageReadFailure::note(ImageReadFailure::tooManyScans(kMaxScans));
        else if (scans.dataEnded || scans.fileEnded)
            ImageReadFailure::note(ImageReadFailure::endsEarly());
        else if (created &&
                 (errors.base.msg_code == JERR_NO_BACKING_STORE || errors.base.msg_code == JERR_OUT_OF_MEMORY))
            ImageReadFailure::note(ImageReadFailure::needsTooMuchMemory());
        return false;
    }

    // Huffman coding spends at least one bit on every block (the code of its DC difference), so a file holds at
    // least an eighth of a byte for each block of its components: a header declaring more than that is refused
    // before libjpeg allocates or decodes for it. Arithmetic coding may spend far less, and is left to the rules
    // that watch the data as it is read.
    bool holdsItsBlocks() const {
        if (info.arith_code)
            return true;
        qint64 blocks = 0;
        for (int c = 0; c < info.num_components; ++c)
            blocks += qint64(info.comp_info[c].width_in_blocks) * qint64(info.comp_info[c].height_in_blocks);
        return size >= blocks / 8;
    }
};

// Every function below that calls libjpeg sets the jump target first and keeps its state in *d, never in locals
// that change after setjmp: after a jump those would hold indeterminate values.

JpegDecoder::JpegDecoder(const QString& path)
    : d(std::make_unique<State>()) {
    d->file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (d->file)
        d->size = fileSize(d->file);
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
        return s->failed();
    s->created = true;
    jpeg_create_decompress(&s->info);
    s->scans.base.progress_monitor = watchScans;
    s->info.progress = &s->scans.base;
    // What the coefficients of a file of several scans, held whole while it is read, may take.
    s->info.mem->max_memory_to_use = long(ImageLimits::maxDecoderMemory);
    jpeg_stdio_src(&s->info, s->file);
    jpeg_save_markers(&s->info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&s->info, TRUE) != JPEG_HEADER_OK)
        return s->failed();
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

qint64 JpegDecoder::coefficientBytes() const {
    const jpeg_decompress_struct& info = d->info;
    if (!d->headerRead || (!info.progressive_mode && info.comps_in_scan >= info.num_components))
        return 0;
    // libjpeg rounds each component's blocks up to whole sampling units, 64 coefficients of 2 bytes a block.
    qint64 bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const qint64 h = qMax(1, component.h_samp_factor);
        const qint64 v = qMax(1, component.v_samp_factor);
        const qint64 across = (qint64(component.width_in_blocks) + h - 1) / h * h;
        const qint64 down = (qint64(component.height_in_blocks) + v - 1) / v * v;
        bytes += across * down * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

bool JpegDecoder::start(int denominator) {
    State* const s = d.get();
    if (!s->headerRead || !ImageReadFailure::acceptableSize(s->info.image_width, s->info.image_height))
        return false;
    if (!s->holdsItsBlocks()) {
        ImageReadFailure::note(ImageReadFailure::endsEarly());
        return false;
    }
    if (setjmp(s->errors.jump))
        return s->failed();
    switch (model()) {
    case Model::Gray:
        s->info.out_color_space = JCS_GRAYSCALE;
        break;
    case Model::Rgb:
        // Blue, green, red, alpha in memory is a QImage's 32-bit pixel; libjpeg makes the alpha 255.
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 rows are blue, green, red, alpha in memory");
        s->info.out_color_space = JCS_EXT_BGRA;
        break;
    case Model::Cmyk:
        s->info.out_color_space = JCS_CMYK;
        break;
    case Model::Other:
        return false;
    }
    s->info.scale_num = 1;
    s->info.scale_denom = unsigned(denominator == 2 || denominator == 4 || denominator == 8 ? denominator : 1);
    if (!jpeg_start_decompress(&s->info))
        return s->failed();
    // A file of several scans has been read whole by now. A component whose DC coefficients no scan coded (a
    // sequential file without one component's scan, a progressive one without its DC scans) would come out of
    // libjpeg's zeros alone, at the cost of the declared size.
    for (int c = 0; c < s->info.num_components && c < MAX_COMPONENTS; ++c) {
        if (!s->scans.dcCoded[size_t(c)]) {
            ImageReadFailure::note(ImageReadFailure::endsEarly());
            return false;
        }
    }
    const int components = model() == Model::Gray ? 1 : 4;
    return s->info.output_components == components && s->info.output_width > 0 && s->info.output_height > 0;
}

int JpegDecoder::outputWidth() const {
    return int(d->info.output_width);
}

int JpegDecoder::outputHeight() const {
    return int(d->info.output_height);
}

int JpegDecoder::outputComponents() const {
    return int(d->info.output_components);
}

bool JpegDecoder::readRow(unsigned char* row) {
    State* const s = d.get();
    if (!row || !s->headerRead || s->info.output_scanline >= s->info.output_height)
        return false;
    if (setjmp(s->errors.jump))
        return s->failed();
    JSAMPROW rows[] = {row};
    return jpeg_read_scanlines(&s->info, rows, 1) == 1;
}

int JpegDecoder::denominatorFor(const QSize& size, const QSize& fit) {
    if (fit.isEmpty() || size.isEmpty())
        return 1;
    for (int d : {8, 4, 2}) {
        // libjpeg rounds a scaled side up.
        if ((size.width() + d - 1) / d >= fit.width() && (size.height() + d - 1) / d >= fit.height())
            return d;
    }
    return 1;
}

int JpegDecoder::exactDenominatorFor(const QSize& stored, const QSize& fit) {
    for (int d : {8, 4, 2}) {
        if (stored.width() % d == 0 && stored.height() % d == 0 && stored.width() / d >= fit.width() &&
            stored.height() / d >= fit.height())
            return d;
    }
    return 1;
}
