#include "ImageServices.h"

#include "HeifBoxes.h"
#include "IccFile.h"
#include "ImageLimits.h"
#include "ImageReadFailure.h"
#include "ImageRowWriter.h"
#include "MiscServices.h"
#include "ParallelBands.h"
#include "RawDeveloper.h"
#include "StagedFile.h"
#include "TiffFile.h"
#include "TiffFileWriter.h"
#include "TiffImageReader.h"
#include "TiffLayout.h"

#include <QColorSpace>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <libheif/heif.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

void quietWarningHandler(const char*, const char*, va_list) {}

namespace {

// The square of this side is ImageLimits::maxPixels.
constexpr int kMaxHeifSide = 1 << 14;

QString lowerSuffix(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

// Qt's TIFF reader reads into images of its own formats (16-bit samples kept, 8 bytes a pixel) up to Qt's default
// allocation limit, as it always has; a larger image comes through libtiff at 8 bits a channel, one copy of 4 bytes
// a pixel, whatever limit Qt is given elsewhere.
constexpr qint64 kQtTiffBytes = qint64(128) << 20;

bool withinQtTiffBytes(QImageReader& reader) {
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid)
        return false;
    const qint64 bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * bitsPerPixel + 31) >> 5) << 2;
    return bytesPerLine * size.height() < kQtTiffBytes;
}

// --- libheif ------------------------------------------------------------------------------------------

struct HeifContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifEncoderDeleter {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, HeifImageDeleter>;
using HeifEncoderPtr = std::unique_ptr<heif_encoder, HeifEncoderDeleter>;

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

// --- TIFF and DNG writing ------------------------------------------------------------------------------

enum class RgbFileKind { Tiff, Dng };

// A writer needs an image, and the ICC bytes: none for an empty path; otherwise a readable RGB profile.
bool writerInputs(const QImage& image, const QString& destination, const QString& iccPath, QByteArray* icc) {
    icc->clear();
    if (image.isNull()) {
        qWarning() << "No image to save to" << destination;
        return false;
    }
    if (iccPath.isEmpty()) {
        return true;
    }
    *icc = IccFile::read(iccPath);
    if (icc->isEmpty()) {
        qWarning() << "Could not read the ICC profile to embed:" << iccPath << "Aborting save for:" << destination;
        return false;
    }
    if (!IccFile::describesRgb(*icc)) {
        qWarning() << "Cannot store RGB pixels under a profile of colour space" << IccFile::dataColorSpace(*icc) << "("
                   << iccPath << "). Aborting save for:" << destination;
        return false;
    }
    return true;
}

// The tags both kinds share, in the order the files have always been written.
bool setCommonTags(TIFF* tif, uint32_t width, uint32_t height) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) == 1;
}

bool setTiffTags(TIFF* tif, uint32_t width, uint32_t height) {
    return setCommonTags(tif, width, height) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1;
}

// 8 bits widened to 16 as every reader narrows them back (v / 257): 255 becomes 65535, full scale, and each value
// comes back as itself.
uint16_t sixteenBits(int v) {
    return uint16_t(v * 257);
}

// A DNG reader develops only mosaic or linear data with colour tags, so the DNG holds the pixels as linear
// RGB of the profile's primaries ("LinearRaw") with the matrix from XYZ to those primaries: a DNG reader then
// reproduces the colours. White is 65535, full scale, as in every 16-bit file written here.
constexpr uint16_t kPhotometricLinearRaw = 34892;
constexpr uint16_t kIlluminantD65 = 21;
constexpr uint32_t kDngWhiteLevel = 65535;

struct DngColour {
    QColorSpace linear;   // the profile's primaries with a linear curve
    QColorSpace encoded;  // the profile the pixels are in
    float xyzToCamera[9]; // ColorMatrix1
};

bool dngColour(const QByteArray& icc, DngColour* colour) {
    // Untagged pixels are taken as sRGB, the assumption every reader makes of them.
    const QByteArray described = icc.isEmpty() ? QColorSpace(QColorSpace::SRgb).iccProfile() : icc;
    double rgbToXyz[3][3];
    colour->encoded = QColorSpace::fromIccProfile(described);
    if (!colour->encoded.isValid() || !IccFile::colorants(described, rgbToXyz)) {
        return false;
    }
    colour->linear = colour->encoded.withTransferFunction(QColorSpace::TransferFunction::Linear);
    // ICC colorants are adapted to D50; DNG readers take the matrix as relative to the illuminant named, and
    // the best supported one is D65, so the colorants are carried back to D65 (Bradford, as ICC profiles adapt).
    static const double d50ToD65[3][3] = {
        {0.9555766, -0.0230393, 0.0631636}, {-0.0282895, 1.0099416, 0.0210077}, {0.0122982, -0.0204830, 1.3299098}};
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] =
                d50ToD65[i][0] * rgbToXyz[0][j] + d50ToD65[i][1] * rgbToXyz[1][j] + d50ToD65[i][2] * rgbToXyz[2][j];
        }
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!colour->linear.isValid() || std::abs(det) < 1e-9) {
        return false;
    }
    const double inverse[9] = {
        (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
        (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det, (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det,
        (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det,
        (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
        (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
    for (int i = 0; i < 9; ++i) {
        colour->xyzToCamera[i] = float(inverse[i]);
    }
    return true;
}

bool setDngTags(TIFF* tif, uint32_t width, uint32_t height, const DngColour& colour) {
    static const uint8_t dngVersion[4] = {1, 1, 0, 0};
    static const uint8_t dngBackwardVersion[4] = {1, 0, 0, 0};
    static const float neutral[3] = {1.0f, 1.0f, 1.0f};
    return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) == 1 && setCommonTags(tif, width, height) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
           TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion) == 1 &&
           TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, dngBackwardVersion) == 1 &&
           TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "QtVirtualCamera") == 1 &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, kPhotometricLinearRaw) == 1 &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
           TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, colour.xyzToCamera) == 1 &&
           TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65) == 1 &&
           TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral) == 1 &&
           TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &kDngWhiteLevel) == 1;
}

// What libtiff holds of a file it writes before it passes it to the system.
constexpr tmsize_t kWriteBuffer = 4 * 1024 * 1024;

// The 16-bit RGB TIFF a band at a time: the samples of each band are made on the band threads, then written row by
// row in the order and with the tags the whole-image writer has always used, so the file is the same.
class Rgb16TiffRows : public TiffFileWriter {
public:
    Rgb16TiffRows(const QString& path, const QByteArray& icc, int width, int height, const ImageResolution& resolution)
        : TiffFileWriter(path, height,
                         [&](tiff* tif) {
                             // The file has always held its image as one strip; libtiff would buffer the whole
                             // strip before writing it, and with a buffer of its own size appends it in pieces.
                             return setTiffTags(tif, uint32_t(width), uint32_t(height)) &&
                                    resolution.setTiffTags(tif) &&
                                    (icc.isEmpty() || TiffFile::setIccProfile(tif, icc)) &&
                                    TIFFWriteBufferSetup(tif, nullptr, kWriteBuffer) == 1;
                         })
        , m_width(width) {}

    bool writeRows(const uchar* rows, qsizetype stride, int count) override {
        if (!fits(count)) {
            fail();
            return false;
        }
        // However many rows come, their samples are made and written a band at a time.
        const int band = bandRows(m_width);
        for (int first = 0; first < count; first += band)
            if (!writeBand(rows + qsizetype(first) * stride, stride, std::min(band, count - first)))
                return false;
        return true;
    }

    // Rows of the bands whose samples are held at once: about a megapixel.
    static int bandRows(int width) { return std::max(1, kBandPixels / std::max(1, width)); }

private:
    static constexpr int kBandPixels = 1 << 20;

    bool writeBand(const uchar* rows, qsizetype stride, int count) {
        const size_t line = size_t(m_width) * 3;
        try {
            m_samples.resize(line * size_t(count));
        } catch (const std::bad_alloc&) {
            // The writer is done for, and memory running short is the caller's to report.
            fail();
            throw;
        }
        // 8-bit values times 257, so that 255 is full scale.
        ParallelBands::runRows(m_width, count, [&](int first, int n) {
            for (int y = first; y < first + n; ++y) {
                const auto* pixels = reinterpret_cast<const QRgb*>(rows + qsizetype(y) * stride);
                uint16_t* out = m_samples.data() + line * size_t(y);
                for (int x = 0; x < m_width; ++x, out += 3) {
                    out[0] = sixteenBits(qRed(pixels[x]));
                    out[1] = sixteenBits(qGreen(pixels[x]));
                    out[2] = sixteenBits(qBlue(pixels[x]));
                }
            }
            return true;
        });
        return writeScanlines(reinterpret_cast<const uchar*>(m_samples.data()), qsizetype(line * 2), count);
    }

    int m_width;
    std::vector<uint16_t> m_samples;
};

// Rows first to first + count - 1 of the image in the format a writer takes them: the image's own rows when it is
// in that format already, else a converted copy of those rows alone.
QImage rowsAs(const QImage& image, int first, int count, QImage::Format format) {
    if (image.format() == format)
        return QImage(image.constScanLine(first), image.width(), count, image.bytesPerLine(), format);
    return image.copy(0, first, image.width(), count).convertToFormat(format);
}

// TIFF: 8-bit values times 257. A band of rows at a time, so that no second whole image is made.
bool saveTiff16(const QImage& source, const QString& path, const QByteArray& icc, const ImageResolution& resolution) {
    Rgb16TiffRows rows(path, icc, source.width(), source.height(), resolution);
    const int band = Rgb16TiffRows::bandRows(source.width());
    for (int first = 0; first < source.height(); first += band) {
        const QImage pixels = rowsAs(source, first, std::min(band, source.height() - first), QImage::Format_RGB32);
        if (pixels.isNull() || !rows.writeRows(pixels.constBits(), pixels.bytesPerLine(), pixels.height()))
            return false;
    }
    return rows.commit();
}

// DNG: the pixels made linear at 16 bits (Qt widens 8 bits by 257 too), white at the white level, full scale; each
// band converted on its own.
bool saveDng(const QImage& source, const QString& path, const QString& iccPath, const QByteArray& icc) {
    DngColour colour;
    if (!dngColour(icc, &colour)) {
        qWarning() << "Cannot describe the profile's colours in a DNG (not a matrix RGB profile):" << iccPath
                   << "Aborting save for:" << path;
        return false;
    }
    StagedFile staged(path);
    if (staged.temporaryPath().isEmpty()) {
        return false;
    }
    TiffFile::Ptr tif = TiffFile::create(staged.temporaryPath());
    if (!tif) {
        return false;
    }
    const auto width = uint32_t(source.width());
    const auto height = source.height();
    // One strip, as the TIFF: appended from a buffer of kWriteBuffer rather than gathered whole by libtiff.
    if (!setDngTags(tif.get(), width, uint32_t(height), colour) ||
        (!icc.isEmpty() && !TiffFile::setIccProfile(tif.get(), icc)) ||
        TIFFWriteBufferSetup(tif.get(), nullptr, kWriteBuffer) != 1) {
        return false;
    }
    std::vector<uint16_t> row(size_t(width) * 3);
    const int band = Rgb16TiffRows::bandRows(source.width());
    for (int first = 0; first < height; first += band) {
        QImage pixels = source.copy(0, first, source.width(), std::min(band, height - first))
                            .convertToFormat(QImage::Format_RGBX64);
        pixels.setColorSpace(colour.encoded);
        pixels.convertToColorSpace(colour.linear);
        if (pixels.isNull()) {
            return false;
        }
        for (int y = 0; y < pixels.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgba64*>(pixels.constScanLine(y));
            for (uint32_t x = 0; x < width; ++x) {
                row[3 * x + 0] = line[x].red();
                row[3 * x + 1] = line[x].green();
                row[3 * x + 2] = line[x].blue();
            }
            if (TIFFWriteScanline(tif.get(), row.data(), uint32_t(first + y), 0) != 1) {
                return false;
            }
        }
    }
    return TiffFile::close(tif) && staged.commit();
}

bool saveRgb16(const QImage& source, const QString& path, const QString& iccPath, RgbFileKind kind,
               const ImageResolution& resolution = {}) {
    QByteArray icc;
    if (!writerInputs(source, path, iccPath, &icc)) {
        return false;
    }
    return kind == RgbFileKind::Tiff ? saveTiff16(source, path, icc, resolution) : saveDng(source, path, iccPath, icc);
}

} // namespace

// --- RAW ------------------------------------------------------------------------------------------------

bool ImageServices::openRawAndConvert2Tiff(const QString& rawPath, const QString& tiffPath, QString& profileResourceId,
                                           QString& colorSpaceName, bool halfSize, QString colorSpace) {
    if (!QFileInfo(rawPath).isFile()) {
        return false;
    }
    if (colorSpace.isEmpty()) {
        colorSpace = QStringLiteral("ProPhoto RGB");
    }
    profileResourceId = MiscServices::getResourcesID4Profile(colorSpace);
    colorSpaceName = colorSpace;
    return RawDeveloper::developToTiff(rawPath, tiffPath, halfSize, colorSpace);
}

QImage ImageServices::openRawAndGetQImage(const QString& rawPath, QString& profileResourceId, QString& colorSpaceName,
                                          bool halfSize, QString colorSpace) {
    if (!QFileInfo(rawPath).isFile()) {
        return {};
    }
    if (colorSpace.isEmpty()) {
        colorSpace = QStringLiteral("ProPhoto RGB");
    }
    profileResourceId = MiscServices::getResourcesID4Profile(colorSpace);
    colorSpaceName = colorSpace;
    return RawDeveloper::developToImage(rawPath, halfSize, colorSpace);
}

// --- reading -------------------------------------------------------------------------------------------

QImage ImageServices::loadTiffImage(const QString& path) {
    // Qt's TIFF plugin uses libtiff with its default handlers, which print: quiet them before Qt reads too.
    TiffFile::installQuietHandlers();
    // Strips and tiles the file does not hold refuse it before either reader makes room for the picture.
    qint64 unit = 0;
    if (const TiffFile::Ptr tif = TiffFile::open(path, "rm")) {
        if (const QString why = TiffLayout::refusal(tif.get()); !why.isEmpty()) {
            ImageReadFailure::refuse(path, why);
            return {};
        }
        unit = TiffLayout::decodedUnit(tif.get());
    }
    // One reader asked for the size and then read: the file's directory is parsed once. Qt's reader decodes a strip
    // or tile whole, however many samples a pixel declares: beyond the bound, libtiff's readers, which keep to it.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (unit <= TiffLayout::maxReadUnit && withinQtTiffBytes(reader)) {
        const QImage image = reader.read();
        if (!image.isNull()) {
            return image;
        }
    }
    return TiffImageReader::read(path);
}

namespace {

// The file's context and its primary image, null when libheif cannot open either (the reason is then noted). libheif
// reads the file through the reader for as long as the context lives.
struct HeifPrimary {
    std::unique_ptr<HeifFileReader> reader;
    HeifContextPtr context;
    HeifHandlePtr handle;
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
    HeifContextPtr context(heif_context_alloc());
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
    return {std::move(reader), std::move(context), HeifHandlePtr(rawHandle)};
}

} // namespace

QSize ImageServices::heicImageSize(const QString& path) {
    const HeifBoxes::Primary primary = HeifBoxes::read(path);
    return primary.refusal.isEmpty() ? primary.size : QSize();
}

QImage ImageServices::loadHEICImage(const QString& path) {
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
    const HeifHandlePtr& handle = primary.handle;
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
    HeifImagePtr decoded(rawImage);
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

// --- embedded profiles -----------------------------------------------------------------------------------

namespace {
bool writeProfileFile(const QString& outputPath, const QByteArray& icc) {
    QString error;
    if (!MiscServices::writeFileAtomically(outputPath, icc, &error)) {
        qWarning() << "Failed to write output file:" << outputPath << error;
        return false;
    }
    return true;
}
} // namespace

bool ImageServices::extractEmbeddedICC(const QString& imagePath, const QString& outputPath) {
    const QString suffix = lowerSuffix(imagePath);
    if (suffix == "tif" || suffix == "tiff" || suffix == "dng") {
        return extractEmbedICCProfileFromTIFF(imagePath, outputPath);
    }
    const QImage image(imagePath);
    if (image.isNull()) {
        qWarning() << "Failed to load image:" << imagePath;
        return false;
    }
    if (!image.colorSpace().isValid()) {
        qWarning() << "No valid ICC profile found in image.";
        return false;
    }
    const QByteArray icc = image.colorSpace().iccProfile();
    if (icc.isEmpty()) {
        qWarning() << "ICC profile is empty.";
        return false;
    }
    if (!writeProfileFile(outputPath, icc)) {
        return false;
    }
    qDebug() << "ICC profile extracted to:" << outputPath;
    return true;
}

bool ImageServices::extractEmbedICCProfileFromTIFF(const QString& tiffPath, const QString& outputPath) {
    TiffFile::Ptr tif = TiffFile::open(tiffPath, "r");
    if (!tif) {
        return false;
    }
    const QByteArray icc = TiffFile::iccProfile(tif.get());
    if (icc.isEmpty()) {
        return false;
    }
    tif.reset();
    return writeProfileFile(outputPath, icc);
}

bool ImageServices::saveEmbeddedICC(const QString& imagePath, const QString& outputPath) {
    const QImage image(imagePath);
    if (image.isNull() || !image.colorSpace().isValid()) {
        return false;
    }
    const QByteArray icc = image.colorSpace().iccProfile();
    if (icc.isEmpty()) {
        return false;
    }
    return MiscServices::writeFileAtomically(outputPath, icc);
}

// --- extensions ----------------------------------------------------------------------------------------

bool ImageServices::isRawType(const QString& path) {
    static const QStringList raw = {"nef", "cr2", "cr3", "arw", "dng", "raf", "crw", "rw2"};
    return raw.contains(lowerSuffix(path));
}

bool ImageServices::isNonRawType(const QString& path) {
    static const QStringList other = {"tif", "tiff", "png", "jpg", "jpg2", "jpeg", "heic"};
    return other.contains(lowerSuffix(path));
}

QString ImageServices::imagesFilter() {
    return QStringLiteral("Images (*.*)");
}

// --- writing -------------------------------------------------------------------------------------------

bool ImageServices::saveImageAsTIFF(const QImage& image, const QString& path, const QString& iccPath) {
    return saveRgb16(image, path, iccPath, RgbFileKind::Tiff);
}

bool ImageServices::saveImageAsTIFF(const QImage& image, const QString& path, const QString& iccPath,
                                    const ImageResolution& resolution) {
    return saveRgb16(image, path, iccPath, RgbFileKind::Tiff, resolution);
}

std::unique_ptr<ImageRowWriter> ImageServices::openTiffRows(const QString& path, const QString& iccPath, int width,
                                                            int height, const ImageResolution& resolution) {
    QByteArray icc;
    // writerInputs wants an image only to refuse a null one.
    if (width < 1 || height < 1 || !writerInputs(QImage(1, 1, QImage::Format_RGB32), path, iccPath, &icc))
        return nullptr;
    auto rows = std::make_unique<Rgb16TiffRows>(path, icc, width, height, resolution);
    return rows;
}

bool ImageServices::saveImageAsDNG(const QImage& image, const QString& path, const QString& iccPath) {
    return saveRgb16(image, path, iccPath, RgbFileKind::Dng);
}

bool ImageServices::saveImageAsHEIC(const QImage& source, const QString& path, const QString& iccPath) {
    QByteArray icc;
    if (!writerInputs(source, path, iccPath, &icc)) {
        return false;
    }
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
        qWarning() << "No HEVC encoder is available; cannot write" << path;
        return false;
    }
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    HeifContextPtr context(heif_context_alloc());
    if (image.isNull() || !context) {
        return false;
    }
    const int width = image.width();
    const int height = image.height();
    heif_image* rawImage = nullptr;
    heif_error error = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage);
    HeifImagePtr heifImage(rawImage);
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
    HeifEncoderPtr encoder(rawEncoder);
    if (error.code != heif_error_Ok || !encoder) {
        qWarning("Failed to get the HEVC encoder: %s", error.message ? error.message : "");
        return false;
    }
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), nullptr, &rawHandle);
    HeifHandlePtr handle(rawHandle);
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

bool ImageServices::embedICCProfileInTIFF(tiff* tif, const char* iccPath) {
    const QByteArray icc = IccFile::read(QFile::decodeName(iccPath));
    if (!tif || icc.isEmpty()) {
        qDebug() << "Failed to open ICC profile!";
        return false;
    }
    if (!TiffFile::setIccProfile(tif, icc)) {
        return false;
    }
    qDebug() << "ICC profile embedded!";
    return true;
}
