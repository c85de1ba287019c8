#include "PngImageReader.h"

#include "reading/BoxAverage.h"
#include "reading/ImageFit.h"
#include "reading/ImageReadFailure.h"

#include <QColorSpace>
#include <QFile>
#include <QtEndian>

#include <png.h>

#include <csetjmp>
#include <memory>
#include <vector>

namespace {

// What libpng gives a row as once its transformations are set: one or two bytes of gray, or blue, green, red and
// alpha (the bytes of a QImage's 32-bit pixel).
enum class Layout { Gray8, Gray16, Bgra };

int bytesPerPixel(Layout layout) {
    return layout == Layout::Gray8 ? 1 : layout == Layout::Gray16 ? 2 : 4;
}

struct Reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    QByteArray icc;
    QSize box;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    Layout layout = Layout::Bgra;
    QImage image;
    std::unique_ptr<BoxAverage> average;
    std::jmp_buf jump;

    ~Reading() { png_destroy_read_struct(&png, &info, nullptr); }

    // The colour space Qt's reader gives the file: its profile's, else the sRGB chunk's, else the gamma of gAMA with
    // the primaries of cHRM (sRGB's when there are none that make sense).
    QColorSpace colorSpace() const {
        if (!icc.isEmpty()) {
            const QColorSpace fromProfile = QColorSpace::fromIccProfile(icc);
            if (fromProfile.isValid())
                return fromProfile;
        }
        int intent = -1;
        if (png_get_valid(png, info, PNG_INFO_sRGB) && png_get_sRGB(png, info, &intent) && intent >= 0 && intent <= 3)
            return QColorSpace(QColorSpace::SRgb);
        double fileGamma = 0;
        if (!png_get_valid(png, info, PNG_INFO_gAMA) || !png_get_gAMA(png, info, &fileGamma) || fileGamma <= 0)
            return {};
        const float gamma = 1.0f / float(fileGamma);
        double wx = 0, wy = 0, rx = 0, ry = 0, gx = 0, gy = 0, bx = 0, by = 0;
        if (png_get_valid(png, info, PNG_INFO_cHRM) &&
            png_get_cHRM(png, info, &wx, &wy, &rx, &ry, &gx, &gy, &bx, &by)) {
            const QColorSpace primaries(QPointF(wx, wy), QPointF(rx, ry), QPointF(gx, gy), QPointF(bx, by),
                                        QColorSpace::TransferFunction::Gamma, gamma);
            if (primaries.isValid())
                return primaries;
        }
        return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
    }

    // The header is in: the size is held to the limits, the transformations set and the image allocated.
    void header() {
        int depth = 0;
        int colourType = 0;
        int interlace = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
        if (!ImageReadFailure::acceptableSize(width, height))
            png_error(png, "too large");
        interlaced = interlace != PNG_INTERLACE_NONE;
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        if (colourType == PNG_COLOR_TYPE_GRAY && !transparency) {
            layout = depth == 16 ? Layout::Gray16 : Layout::Gray8;
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            if (depth == 16)
                png_set_swap(png);
        } else {
            layout = Layout::Bgra;
            png_set_expand(png);
            png_set_scale_16(png);
            if (!(colourType & PNG_COLOR_MASK_COLOR))
                png_set_gray_to_rgb(png);
            png_set_bgr(png);
            if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        }
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        if (png_get_rowbytes(png, info) != png_size_t(width) * png_size_t(bytesPerPixel(layout)))
            png_error(png, "unexpected row layout");
        const QImage::Format format = layout == Layout::Gray8                               ? QImage::Format_Grayscale8
                                      : layout == Layout::Gray16                            ? QImage::Format_Grayscale16
                                      : (colourType & PNG_COLOR_MASK_ALPHA) || transparency ? QImage::Format_ARGB32
                                                                                            : QImage::Format_RGB32;
        const QSize size{int(width), int(height)};
        const QSize fit = box.isEmpty() ? size : ImageFit::within(size, box);
        const bool averaged =
            !interlaced && fit.width() <= size.width() && fit.height() <= size.height() && fit != size;
        image = QImage(averaged ? fit : size, format);
        if (image.isNull()) {
            ImageReadFailure::note(ImageReadFailure::needsTooMuchMemory());
            png_error(png, "out of memory");
        }
        if (averaged)
            average = std::make_unique<BoxAverage>(int(width), int(height), image, layout == Layout::Bgra ? 4 : 1,
                                                   layout == Layout::Gray16 ? 16 : 8, image.hasAlphaChannel());
    }

    void row(png_bytep pixels, png_uint_32 y, int) {
        if (!pixels || y >= height)
            return;
        if (average)
            average->add(int(y), pixels);
        else
            png_progressive_combine_row(png, image.scanLine(int(y)), pixels);
    }

    // libpng counts the rows it has delivered: past the last row of the last pass, the image is whole.
    bool complete() const {
        return height > 0 &&
               (interlaced ? png_get_current_pass_number(png) >= 7 : png_get_current_row_number(png) >= height);
    }
};

extern "C" void failed(png_structp png, png_const_charp) {
    std::longjmp(static_cast<Reading*>(png_get_error_ptr(png))->jump, 1);
}

extern "C" void quiet(png_structp, png_const_charp) {}

extern "C" void headerRead(png_structp png, png_infop) {
    static_cast<Reading*>(png_get_progressive_ptr(png))->header();
}

extern "C" void rowRead(png_structp png, png_bytep row, png_uint_32 y, int pass) {
    static_cast<Reading*>(png_get_progressive_ptr(png))->row(row, y, pass);
}

// The chunks libpng reads; every other is skipped unread, text and private data alike. None of these but the image
// data is larger than a palette; a length beyond this is damage.
bool makesThePixels(const QByteArray& type) {
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "gAMA" || type == "cHRM" || type == "sRGB" ||
           type == "IDAT" || type == "IEND";
}
constexpr quint32 kLargestSmallChunk = 4096;
constexpr qint64 kPiece = 64 * 1024;

enum class Fed { Whole, Ended, Broken };

// One piece to libpng, which calls back with the header and the rows; false when libpng (or a callback) gave up. The
// jump lands here, where no object of ours is alive.
bool process(Reading& r, QByteArray& bytes) {
    if (setjmp(r.jump))
        return false;
    png_process_data(r.png, r.info, reinterpret_cast<png_bytep>(bytes.data()), png_size_t(bytes.size()));
    return true;
}

// Hands libpng the signature and the chunks that make the pixels, the image data a piece at a time, until the image
// is whole.
Fed feed(QFile& file, Reading& r) {
    QByteArray bytes = file.read(8);
    if (bytes.size() != 8)
        return Fed::Ended;
    if (!process(r, bytes))
        return Fed::Broken;
    while (!r.complete()) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return Fed::Ended;
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArray type = header.mid(4, 4);
        if (length > PNG_UINT_31_MAX)
            return Fed::Broken;
        if (!makesThePixels(type)) {
            if (!file.seek(file.pos() + qint64(length) + 4))
                return Fed::Ended;
            continue;
        }
        if (type != "IDAT") {
            if (length > kLargestSmallChunk)
                return Fed::Broken;
            bytes = header + file.read(qint64(length) + 4);
            if (bytes.size() != qsizetype(length) + 12)
                return Fed::Ended;
            // The size is held to the limits as soon as it is known, before libpng sees more.
            if (type == "IHDR" && length >= 8 &&
                !ImageReadFailure::acceptableSize(qFromBigEndian<quint32>(bytes.constData() + 8),
                                                  qFromBigEndian<quint32>(bytes.constData() + 12)))
                return Fed::Broken;
            if (!process(r, bytes))
                return Fed::Broken;
            if (type == "IEND")
                break;
            continue;
        }
        bytes = header;
        if (!process(r, bytes))
            return Fed::Broken;
        // The data and its CRC, in pieces; libpng inflates each as it comes and stops at the image's end. The chunk
        // the rows end in is read to its CRC, which covers them (the bytes after them are no longer inflated); the
        // chunks after it are not read at all.
        qint64 left = qint64(length) + 4;
        while (left > 0) {
            bytes = file.read(qMin(left, kPiece));
            if (bytes.isEmpty())
                return r.complete() ? Fed::Whole : Fed::Ended;
            left -= bytes.size();
            if (!process(r, bytes))
                return Fed::Broken;
        }
    }
    return r.complete() ? Fed::Whole : Fed::Ended;
}

} // namespace

QImage PngImageReader::read(const QString& path, const QByteArray& icc, const QSize& box) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Reading r;
    r.icc = icc;
    r.box = box;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, failed, quiet);
    if (!r.png)
        return {};
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return {};
    // The sizes are the image limits' to judge; the window as Qt's reader sets it, for files that need it whole.
    png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_option(r.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    png_set_progressive_read_fn(r.png, &r, headerRead, rowRead, nullptr);
    switch (feed(file, r)) {
    case Fed::Whole:
        break;
    case Fed::Ended:
        ImageReadFailure::note(ImageReadFailure::endsEarly());
        return {};
    case Fed::Broken:
        return {};
    }
    QImage image = std::move(r.image);
    const QSize fit = box.isEmpty() ? image.size() : ImageFit::within(QSize(int(r.width), int(r.height)), box);
    if (image.size() != fit)
        image = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QColorSpace colorSpace = r.colorSpace();
    if (colorSpace.isValid())
        image.setColorSpace(colorSpace);
    return image;
}
