#include "RawDeveloper.h"

#include "DngLayout.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"
#include "writing/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// LibRaw 0.20 has no Display P3 or Rec. 2020 output. Those are developed as sRGB primaries whose
// camera-to-RGB matrix is then carried on into the wanted primaries, the way later LibRaw versions build
// their own tables for these spaces. Linear sRGB to linear Display P3 and to linear Rec. 2020 (both D65, so no
// adaptation), from the published primaries of IEC 61966-2-1, SMPTE EG 432-1 and ITU-R BT.2020.
constexpr double kSrgbToDisplayP3[3][3] = {
    {0.822461969, 0.177538031, 0.0}, {0.033194199, 0.966805801, 0.0}, {0.017082631, 0.072397441, 0.910519929}};
constexpr double kSrgbToRec2020[3][3] = {{0.627403896, 0.329283038, 0.043313066},
                                         {0.069097289, 0.919540395, 0.011362316},
                                         {0.016391439, 0.088013308, 0.895595253}};

constexpr int kOutputSrgb = 1;
constexpr int kOutputWideGamut = 3;
constexpr int kOutputDisplayP3 = 7;
constexpr int kOutputRec2020 = 8;

struct WorkingSpace {
    const char* name;
    int outputColor;
    // LibRaw's gamm[0] (the power of the curve) and gamm[1] (the slope of its linear toe, 0 for a pure power):
    // the curve of the profile the developed pixels are tagged with.
    double power;
    double toeSlope;
};

// The curves of the compiled-in profiles these names resolve to: sRGB and Display P3 the sRGB curve
// (LibRaw's gamma 2.4 with toe slope 12.92), Adobe RGB (1998) and Wide Gamut RGB gamma 563/256, ProPhoto RGB
// gamma 461/256, Rec. 2020 the BT.1886 pure gamma 2.4.
constexpr double kAdobeGamma = 563.0 / 256.0;
constexpr double kProPhotoGamma = 461.0 / 256.0;

const WorkingSpace kWorkingSpaces[] = {
    {"sRGB", kOutputSrgb, 1.0 / 2.4, 12.92},
    {"Adobe RGB (1998)", 2, 1.0 / kAdobeGamma, 0.0},
    {"Wide Gamut RGB", kOutputWideGamut, 1.0 / kAdobeGamma, 0.0},
    {"ProPhoto RGB", 4, 1.0 / kProPhotoGamma, 0.0},
    {"Display P3", kOutputDisplayP3, 1.0 / 2.4, 12.92},
    {"Rec. 2020", kOutputRec2020, 1.0 / 2.4, 0.0},
};

const WorkingSpace& workingSpaceForName(const QString& name) {
    for (const WorkingSpace& space : kWorkingSpaces) {
        if (name == QLatin1String(space.name)) {
            return space;
        }
    }
    return kWorkingSpaces[2]; // Wide Gamut RGB
}

struct LibRawDeleter {
    void operator()(LibRaw* raw) const {
        raw->recycle();
        delete raw;
    }
};
using LibRawPtr = std::unique_ptr<LibRaw, LibRawDeleter>;

struct MemImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using MemImagePtr = std::unique_ptr<libraw_processed_image_t, MemImageDeleter>;

LibRawPtr newLibRaw() {
    return LibRawPtr(new (std::nothrow) LibRaw(0));
}

// The file as LibRaw reads it, counting the bytes it takes: a loader that finds no data where the header points stops
// without a word, and leaves the picture to whatever its buffer held.
class CountingStream : public LibRaw_file_datastream {
public:
    using LibRaw_file_datastream::LibRaw_file_datastream;
    int read(void* ptr, size_t size, size_t nmemb) override {
        const int items = LibRaw_file_datastream::read(ptr, size, nmemb);
        if (items > 0)
            bytes += qint64(items) * qint64(size);
        return items;
    }
    int get_char() override {
        const int c = LibRaw_file_datastream::get_char();
        if (c != EOF)
            ++bytes;
        return c;
    }
    qint64 bytes = 0;
};

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// What LibRaw reported of the raw data while it read them: the first damage, at a byte of the file, or the file's end.
struct DataErrors {
    bool seen = false;
    int offset = 0; // negative: the file ended
};

// One file's development: LibRaw, the stream it reads the file through (which outlives it) and what it reported. It
// stays where it was made: LibRaw holds the address of its reports.
struct Session {
    std::unique_ptr<CountingStream> stream;
    LibRawPtr raw = newLibRaw();
    DataErrors errors;
};
using SessionPtr = std::unique_ptr<Session>;

// The fewest bytes any encoding of raw data takes for a photosite's sample: a bit for 32 of them, less than even a
// lossy DNG's flat 8 x 8 blocks need.
constexpr qint64 kSamplesPerByteAtMost = 256;

void onDataError(void* data, const char*, const int offset) {
    auto* errors = static_cast<DataErrors*>(data);
    if (!errors->seen) {
        errors->seen = true;
        errors->offset = offset;
    }
    // LibRaw stops at the end of the file on its own; past damage it would go on and develop what it made up. Its
    // decoders stop at this exception of its own, which unpack() turns into a failure.
    if (offset >= 0)
        throw LIBRAW_EXCEPTION_IO_CORRUPT;
}

bool refuse(const QString& path, const QString& clause) {
    ImageReadFailure::refuse(path, clause);
    return false;
}

// The RAW file developed but its working TIFF could not be written: the file is sound, the working files' folder
// is not, and the reason says so rather than letting the file be blamed.
bool workingFileRefused(const QString& rawPath, const QString& tiffPath, int error) {
    const QString folder = QDir::toNativeSeparators(QFileInfo(tiffPath).absolutePath());
    const QString clause = error != 0 ? QStringLiteral("its developed copy could not be written to %1: %2")
                                            .arg(folder, QString::fromLocal8Bit(std::strerror(error)))
                                      : QStringLiteral("its developed copy could not be written to %1").arg(folder);
    return refuse(rawPath, clause);
}

QString megabytes(qint64 bytes) {
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

// What a development of the file holds at its peak, from what LibRaw read in its header: the raw data as unpacked (a
// 16-bit sample a photosite, four of them a pixel for data that are not a mosaic), LibRaw's image of four 16-bit
// channels a pixel (each pixel a 2 x 2 block of photosites at half size), and the 8-bit RGB copy made of it.
struct Needs {
    qint64 raw = 0;
    qint64 image = 0;
    qint64 output = 0;
    qint64 total() const { return raw + image + output; }
};

Needs needsOf(const libraw_data_t& data, bool halfSize) {
    const libraw_image_sizes_t& sizes = data.sizes;
    Needs needs;
    needs.raw = qint64(sizes.raw_width) * sizes.raw_height * (data.idata.filters ? 2 : 8);
    const qint64 width = halfSize ? (qint64(sizes.width) + 1) / 2 : sizes.width;
    const qint64 height = halfSize ? (qint64(sizes.height) + 1) / 2 : sizes.height;
    needs.image = width * height * 8;
    needs.output = width * height * 3;
    return needs;
}

// The rules between LibRaw's reading of the header and its unpacking of the data, the same on every road: the sizes
// within the image limits, a DNG's data where the file holds them, the full-size development within the budget.
bool acceptDeclared(LibRaw& raw, const QString& path) {
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    for (const auto& [width, height] : {std::pair<quint64, quint64>(sizes.raw_width, sizes.raw_height),
                                        std::pair<quint64, quint64>(sizes.width, sizes.height)}) {
        if (!ImageLimits::acceptable(width, height))
            return refuse(path, ImageReadFailure::tooLarge(width, height));
    }
    if (raw.imgdata.idata.dng_version != 0) {
        if (const QString why = DngLayout::refusal(path); !why.isEmpty())
            return refuse(path, why);
    }
    const Needs needs = needsOf(raw.imgdata, false);
    if (needs.total() > RawDeveloper::developmentBudget)
        return refuse(path, QStringLiteral("developing it would take %1 MB, more than the %2 MB a development may use")
                                .arg(megabytes(needs.total()), megabytes(RawDeveloper::developmentBudget)));
    // LibRaw's own bound on its raw buffer: what the budget leaves once the developed image is counted.
    raw.imgdata.params.max_raw_memory_mb =
        unsigned(std::max<qint64>(1, (RawDeveloper::developmentBudget - needs.image - needs.output) >> 20));
    return true;
}

// A file of zeros that LibRaw took for a camera's raw data by its size develops as a black photograph: no sensor
// reads nothing but zeros.
bool holdsOnlyZeros(const libraw_rawdata_t& data) {
    const libraw_image_sizes_t& sizes = data.sizes;
    const auto zeros = [](const ushort* first, size_t count) {
        return std::all_of(first, first + count, [](ushort v) { return v == 0; });
    };
    if (data.raw_image) {
        const size_t pitch = std::max<size_t>(sizes.raw_pitch / 2, sizes.raw_width);
        for (size_t row = 0; row < sizes.raw_height; ++row)
            if (!zeros(data.raw_image + row * pitch, sizes.raw_width))
                return false;
        return true;
    }
    const size_t pixels = size_t(sizes.raw_width) * sizes.raw_height;
    if (data.color4_image)
        return zeros(&data.color4_image[0][0], pixels * 4);
    if (data.color3_image)
        return zeros(&data.color3_image[0][0], pixels * 3);
    return false;
}

// Opens and unpacks the file under the rules; false, with the reason noted, when any fails. Parameters that must be
// set before the file is opened are set by the caller first.
bool openAndUnpack(Session& session, const QString& path) {
    LibRaw& raw = *session.raw;
    raw.set_dataerror_handler(&onDataError, &session.errors);
    session.stream = std::make_unique<CountingStream>(nativePath(path).constData());
    if (!session.stream->valid())
        return refuse(path, QStringLiteral("the file cannot be opened"));
    if (const int code = raw.open_datastream(session.stream.get()); code != LIBRAW_SUCCESS)
        return refuse(path, QStringLiteral("LibRaw cannot read it as a camera RAW file (%1)")
                                .arg(QString::fromUtf8(libraw_strerror(code))));
    if (!acceptDeclared(raw, path))
        return false;
    const qint64 before = session.stream->bytes;
    const int code = raw.unpack();
    const DataErrors& errors = session.errors;
    if (errors.seen)
        return refuse(path, errors.offset < 0
                                ? QStringLiteral("the file ends before its image data")
                                : QStringLiteral("its raw data are damaged at byte %1").arg(errors.offset));
    if (code != LIBRAW_SUCCESS)
        return refuse(
            path,
            QStringLiteral("LibRaw could not unpack its raw data (%1)").arg(QString::fromUtf8(libraw_strerror(code))));
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const qint64 samples = qint64(sizes.raw_width) * sizes.raw_height * (raw.imgdata.idata.filters ? 1 : 3);
    const qint64 read = session.stream->bytes - before;
    if (read < samples / kSamplesPerByteAtMost)
        return refuse(path, QStringLiteral("the file ends before its image data (LibRaw found %1 bytes of data for "
                                           "%2 samples)")
                                .arg(read)
                                .arg(samples));
    if (holdsOnlyZeros(raw.imgdata.rawdata))
        return refuse(path, QStringLiteral("its raw data hold no picture (every sample is 0)"));
    return true;
}

bool process(LibRaw& raw, const QString& path, const DataErrors& errors) {
    const int code = raw.dcraw_process();
    if (errors.seen)
        return refuse(path, QStringLiteral("its raw data are damaged at byte %1").arg(errors.offset));
    if (code != LIBRAW_SUCCESS)
        return refuse(path,
                      QStringLiteral("LibRaw could not develop it (%1)").arg(QString::fromUtf8(libraw_strerror(code))));
    return true;
}

// Fresh instance, parameters that must be set before open_file, then open, unpack and develop.
SessionPtr develop(const QString& rawPath, bool halfSize, const QString& colorSpaceName, bool toTiff) {
    if (!QFileInfo(rawPath).isFile()) {
        refuse(rawPath, QStringLiteral("the file cannot be found"));
        return {};
    }
    SessionPtr session = std::make_unique<Session>();
    LibRaw* raw = session->raw.get();
    if (!raw) {
        return {};
    }
    const WorkingSpace& space = workingSpaceForName(colorSpaceName);
    libraw_output_params_t& params = raw->imgdata.params;
    params.half_size = halfSize ? 1 : 0;
    params.use_camera_wb = 1;
    params.use_camera_matrix = 1;
    params.output_tiff = toTiff ? 1 : 0;
    const bool viaSrgb = space.outputColor == kOutputDisplayP3 || space.outputColor == kOutputRec2020;
    params.output_color = viaSrgb ? kOutputSrgb : space.outputColor;
    params.gamm[0] = space.power;
    params.gamm[1] = space.toeSlope;

    if (!openAndUnpack(*session, rawPath)) {
        return {};
    }
    if (viaSrgb) {
        // rgb_cam maps camera values to linear sRGB; carrying it on into the wanted primaries makes LibRaw's
        // sRGB output (an identity table) come out in those primaries.
        const auto& toSpace = space.outputColor == kOutputDisplayP3 ? kSrgbToDisplayP3 : kSrgbToRec2020;
        // dcraw_process starts from the colour data kept with the unpacked raw data, so that is where the
        // matrix is changed.
        float(&rgbCam)[3][4] = raw->imgdata.rawdata.color.rgb_cam;
        float carried[3][4] = {};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) {
                double sum = 0.0;
                for (int k = 0; k < 3; ++k) {
                    sum += toSpace[i][k] * rgbCam[k][j];
                }
                carried[i][j] = static_cast<float>(sum);
            }
        }
        std::copy(&carried[0][0], &carried[0][0] + 12, &rgbCam[0][0]);
    }
    if (!process(*raw, rawPath, session->errors)) {
        return {};
    }
    return session;
}

// LibRaw's bitmap memory image as a deep-copied RGB888 image; any other kind or depth gives a null image.
QImage toImage(const libraw_processed_image_t* mem, bool rgbOnly) {
    if (!mem || mem->type != LIBRAW_IMAGE_BITMAP || mem->width == 0 || mem->height == 0) {
        return {};
    }
    const int width = mem->width;
    const int height = mem->height;
    const qint64 expected = qint64(width) * height * mem->colors * (mem->bits / 8);
    if (qint64(mem->data_size) < expected) {
        return {};
    }
    const uchar* data = mem->data;
    if (mem->bits == 8 && mem->colors == 3) {
        return QImage(data, width, height, width * 3, QImage::Format_RGB888).copy();
    }
    if (rgbOnly) {
        return {};
    }
    if (mem->bits == 8 && mem->colors == 1) {
        return QImage(data, width, height, width, QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB888);
    }
    if (mem->bits == 16 && mem->colors == 1) {
        return QImage(data, width, height, width * 2, QImage::Format_Grayscale16)
            .convertToFormat(QImage::Format_RGB888);
    }
    return {};
}

} // namespace

int RawDeveloper::outputColorForName(const QString& colorSpaceName) {
    return workingSpaceForName(colorSpaceName).outputColor;
}

bool RawDeveloper::developToTiff(const QString& rawPath, const QString& tiffPath, bool halfSize,
                                 const QString& colorSpaceName) {
    const SessionPtr session = develop(rawPath, halfSize, colorSpaceName, true);
    if (!session) {
        return false;
    }
    LibRaw* raw = session->raw.get();
    // Another task may develop the same file at the same moment: each writes its own file, then renames it.
    StagedFile staged(tiffPath);
    if (staged.temporaryPath().isEmpty()) {
        return workingFileRefused(rawPath, tiffPath, ENOENT);
    }
    errno = 0;
    const int written = raw->dcraw_ppm_tiff_writer(nativePath(staged.temporaryPath()).constData());
    // What the writer's own writes and close last met; it checks none of them.
    const int lastError = errno;
    if (written != LIBRAW_SUCCESS) {
        return workingFileRefused(rawPath, tiffPath, written > 0 ? written : lastError);
    }
    // LibRaw's writer looks at none of its writes, nor at closing the file: a file shorter than its pixels (a full
    // disk) is a failed write.
    int width = 0, height = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bits);
    const qint64 pixelBytes = qint64(width) * height * colors * (bits / 8);
    if (pixelBytes <= 0 || QFileInfo(staged.temporaryPath()).size() < pixelBytes) {
        return workingFileRefused(rawPath, tiffPath, lastError);
    }
    errno = 0;
    if (!staged.commit()) {
        return workingFileRefused(rawPath, tiffPath, errno);
    }
    return true;
}

QImage RawDeveloper::developToImage(const QString& rawPath, bool halfSize, const QString& colorSpaceName) {
    const SessionPtr session = develop(rawPath, halfSize, colorSpaceName, false);
    if (!session) {
        return {};
    }
    LibRaw* raw = session->raw.get();
    int error = 0;
    MemImagePtr mem(raw->dcraw_make_mem_image(&error));
    return toImage(mem.get(), true);
}

QImage RawDeveloper::thumbnail(const QString& rawPath) {
    Session session;
    LibRaw* raw = session.raw.get();
    if (!raw || !openAndUnpack(session, rawPath)) {
        return {};
    }
    libraw_output_params_t& params = raw->imgdata.params;
    params.half_size = 1;
    params.use_camera_wb = 1;
    params.no_auto_bright = 1;
    if (!process(*raw, rawPath, session.errors)) {
        return {};
    }
    int error = 0;
    MemImagePtr mem(raw->dcraw_make_mem_image(&error));
    return toImage(mem.get(), false);
}

qint64 RawDeveloper::thumbnailMemory(const QString& rawPath) {
    LibRawPtr raw = newLibRaw();
    if (!raw || raw->open_file(nativePath(rawPath).constData()) != LIBRAW_SUCCESS)
        return 0;
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (!ImageLimits::acceptable(sizes.raw_width, sizes.raw_height) ||
        !ImageLimits::acceptable(sizes.width, sizes.height))
        return 0;
    const Needs full = needsOf(raw->imgdata, false);
    if (full.total() > developmentBudget)
        return 0;
    return needsOf(raw->imgdata, true).total();
}
