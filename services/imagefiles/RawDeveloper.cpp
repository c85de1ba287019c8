#include "RawDeveloper.h"

#include "StagedFile.h"

#include <QFile>
#include <QFileInfo>

#include <libraw/libraw.h>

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

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

// Fresh instance, parameters that must be set before open_file, then open, unpack and develop.
LibRawPtr develop(const QString& rawPath, bool halfSize, const QString& colorSpaceName, bool toTiff) {
    if (!QFileInfo(rawPath).isFile()) {
        return {};
    }
    LibRawPtr raw = newLibRaw();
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

    if (raw->open_file(nativePath(rawPath).constData()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS) {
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
    if (raw->dcraw_process() != LIBRAW_SUCCESS) {
        return {};
    }
    return raw;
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
    LibRawPtr raw = develop(rawPath, halfSize, colorSpaceName, true);
    if (!raw) {
        return false;
    }
    // Another task may develop the same file at the same moment: each writes its own file, then renames it.
    StagedFile staged(tiffPath);
    if (staged.temporaryPath().isEmpty()) {
        return false;
    }
    if (raw->dcraw_ppm_tiff_writer(nativePath(staged.temporaryPath()).constData()) != LIBRAW_SUCCESS) {
        return false;
    }
    // LibRaw's writer looks at none of its writes, nor at closing the file: a file shorter than its pixels (a full
    // disk) is a failed write.
    int width = 0, height = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bits);
    const qint64 pixelBytes = qint64(width) * height * colors * (bits / 8);
    if (pixelBytes <= 0 || QFileInfo(staged.temporaryPath()).size() < pixelBytes) {
        return false;
    }
    return staged.commit();
}

QImage RawDeveloper::developToImage(const QString& rawPath, bool halfSize, const QString& colorSpaceName) {
    LibRawPtr raw = develop(rawPath, halfSize, colorSpaceName, false);
    if (!raw) {
        return {};
    }
    int error = 0;
    MemImagePtr mem(raw->dcraw_make_mem_image(&error));
    return toImage(mem.get(), true);
}

QImage RawDeveloper::thumbnail(const QString& rawPath) {
    LibRawPtr raw = newLibRaw();
    if (!raw || raw->open_file(nativePath(rawPath).constData()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS) {
        return {};
    }
    libraw_output_params_t& params = raw->imgdata.params;
    params.half_size = 1;
    params.use_camera_wb = 1;
    params.no_auto_bright = 1;
    if (raw->dcraw_process() != LIBRAW_SUCCESS) {
        return {};
    }
    int error = 0;
    MemImagePtr mem(raw->dcraw_make_mem_image(&error));
    return toImage(mem.get(), false);
}
