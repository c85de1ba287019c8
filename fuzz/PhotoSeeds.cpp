#include "PhotoSeeds.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>
#include <zlib.h>

namespace {

constexpr const char* kJpegPng = "fuzz_jpeg_png_photo";
constexpr const char* kTiff = "fuzz_tiff_photo";

// A small CMYK printer profile of the system (the PostScript interpreter's set, which the reader's standard
// profile comes from too).
QByteArray cmykProfile() {
    QFile file(QStringLiteral("/usr/share/color/icc/ghostscript/ps_cmyk.icc"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray savedProfile(cmsHPROFILE profile) {
    QByteArray bytes;
    cmsUInt32Number size = 0;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

QByteArray grayProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    QByteArray bytes = savedProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

QByteArray srgbProfile() {
    return savedProfile(cmsCreate_sRGBProfile());
}

// A sample of channel c at (x, y) in 0..max: ramps that differ per channel, so that no two planes are alike.
unsigned sampleAt(int x, int y, int c, unsigned max) {
    return unsigned((x * (37 + 11 * c) + y * (53 - 7 * c) + c * 61) * 97) % (max + 1);
}

// ---- JPEG

struct JpegSpec {
    int width = 16;
    int height = 12;
    J_COLOR_SPACE input = JCS_CMYK; // JCS_CMYK, JCS_GRAYSCALE or JCS_RGB
    J_COLOR_SPACE stored = JCS_CMYK;
    bool adobeInverted = true; // the Adobe marker, with the samples stored inverted as its writers store them
    bool progressive = false;
    int quality = 80;
    int block = 1; // samples constant over squares of this side, which compress to little
    QByteArray icc;
};

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

extern "C" void jpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Everything the compression owns, so that nothing changes in locals after setjmp.
struct JpegState {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row;
};

QByteArray jpegFile(const JpegSpec& spec) {
    JpegState s;
    const int components = spec.input == JCS_GRAYSCALE ? 1 : spec.input == JCS_RGB ? 3 : 4;
    s.row.resize(size_t(spec.width) * size_t(components));
    s.info.err = jpeg_std_error(&s.errors.base);
    s.errors.base.error_exit = jpegFailed;
    if (setjmp(s.errors.jump)) {
        jpeg_destroy_compress(&s.info);
        std::free(s.out);
        return {};
    }
    jpeg_create_compress(&s.info);
    jpeg_mem_dest(&s.info, &s.out, &s.size);
    s.info.image_width = JDIMENSION(spec.width);
    s.info.image_height = JDIMENSION(spec.height);
    s.info.input_components = components;
    s.info.in_color_space = spec.input;
    jpeg_set_defaults(&s.info);
    jpeg_set_colorspace(&s.info, spec.stored);
    s.info.write_Adobe_marker = spec.adobeInverted ? TRUE : FALSE;
    jpeg_set_quality(&s.info, spec.quality, TRUE);
    if (spec.progressive)
        jpeg_simple_progression(&s.info);
    jpeg_start_compress(&s.info, TRUE);
    if (!spec.icc.isEmpty())
        jpeg_write_icc_profile(&s.info, reinterpret_cast<const JOCTET*>(spec.icc.constData()),
                               unsigned(spec.icc.size()));
    const bool invert = spec.adobeInverted && components == 4;
    while (s.info.next_scanline < s.info.image_height) {
        const int y = int(s.info.next_scanline);
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < components; ++c) {
                const unsigned v = sampleAt(x / spec.block, y / spec.block, c, 255);
                s.row[size_t(x) * size_t(components) + size_t(c)] = JSAMPLE(invert ? 255 - v : v);
            }
        JSAMPROW rows[] = {s.row.data()};
        jpeg_write_scanlines(&s.info, rows, 1);
    }
    jpeg_finish_compress(&s.info);
    jpeg_destroy_compress(&s.info);
    QByteArray bytes(reinterpret_cast<const char*>(s.out), qsizetype(s.size));
    std::free(s.out);
    return bytes;
}

// ---- PNG, chunk by chunk: the profile's chunk must precede the image data, which Qt 6.4 cannot write for gray.

QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    QByteArray tail(4, '\0');
    qToBigEndian<quint32>(quint32(crc), tail.data());
    return chunk + body + tail;
}

QByteArray deflated(const QByteArray& data) {
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                 uLong(data.size())) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// Colour type 0 (gray), 4 (gray and alpha) or 2 (RGB); 8 or 16 bits; every row filtered with "none".
QByteArray pngFile(int colourType, int bits, const QByteArray& icc, int width = 16, int height = 12) {
    const int channels = colourType == 0 ? 1 : colourType == 4 ? 2 : 3;
    const unsigned max = (1u << bits) - 1;
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(bits);
    header[9] = char(colourType);
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned v = sampleAt(x, y, c, max);
                if (bits == 16)
                    raw += char(v >> 8);
                raw += char(v & 0xff);
            }
    }
    QByteArray bytes("\x89PNG\r\n\x1A\n", 8);
    bytes += pngChunk("IHDR", header);
    if (!icc.isEmpty())
        bytes += pngChunk("iCCP", QByteArray("seed profile\0\0", 14) + deflated(icc));
    bytes += pngChunk("IDAT", deflated(raw));
    bytes += pngChunk("IEND", QByteArray());
    return bytes;
}

// ---- TIFF

struct TiffSpec {
    int width = 20;
    int height = 12;
    uint16_t photometric = PHOTOMETRIC_SEPARATED;
    uint16_t samples = 4;
    uint16_t extra = 0; // trailing samples that are no colour: an unassociated alpha
    uint16_t bits = 8;
    bool planar = false;
    bool tiled = false; // 16 x 16 tiles, the image's right and bottom ones partly outside it
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 4;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    bool bigEndian = false;
    QByteArray icc;
};

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// One read unit (a row or a tile; all samples of a pixel when chunky, sample `plane` when planar) from (x0, y0).
std::vector<unsigned char> tiffUnit(const TiffSpec& spec, int x0, int y0, int columns, int rows, int plane) {
    const int perPixel = spec.planar ? 1 : spec.samples;
    const size_t bytes = spec.bits / 8u;
    std::vector<unsigned char> unit(size_t(columns) * size_t(rows) * size_t(perPixel) * bytes, 0);
    const unsigned max = (1u << spec.bits) - 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            for (int s = 0; s < perPixel; ++s) {
                const unsigned v = sampleAt(x0 + c, y0 + r, spec.planar ? plane : s, max);
                unsigned char* at =
                    unit.data() + ((size_t(r) * size_t(columns) + size_t(c)) * size_t(perPixel) + size_t(s)) * bytes;
                if (bytes == 2) {
                    const uint16_t value = uint16_t(v);
                    std::memcpy(at, &value, 2);
                } else {
                    *at = static_cast<unsigned char>(v);
                }
            }
    return unit;
}

bool writeTiff(TIFF* tif, const TiffSpec& spec) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(spec.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(spec.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, spec.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, spec.compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation);
    if (spec.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    if (spec.extra > 0) {
        std::vector<uint16_t> kinds(spec.extra, EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, spec.extra, kinds.data());
    }
    if (!spec.icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(spec.icc.size()), spec.icc.constData());
    const int planes = spec.planar ? spec.samples : 1;
    if (spec.tiled) {
        constexpr int side = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(side));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(side));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < spec.height; y += side)
                for (int x = 0; x < spec.width; x += side) {
                    std::vector<unsigned char> tile = tiffUnit(spec, x, y, side, side, plane);
                    if (TIFFWriteTile(tif, tile.data(), uint32_t(x), uint32_t(y), 0, uint16_t(plane)) < 0)
                        return false;
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < spec.height; ++y) {
                std::vector<unsigned char> row = tiffUnit(spec, 0, y, spec.width, 1, plane);
                if (TIFFWriteScanline(tif, row.data(), uint32_t(y), uint16_t(plane)) != 1)
                    return false;
            }
    }
    return TIFFWriteDirectory(tif) == 1;
}

QByteArray tiffFile(const TiffSpec& spec) {
    const QString path = FuzzSupport::folder() + QStringLiteral("/seed.tif");
    {
        std::unique_ptr<TIFF, TiffCloser> tif(
            TIFFOpen(QFile::encodeName(path).constData(), spec.bigEndian ? "wb" : "wl"));
        if (!tif || !writeTiff(tif.get(), spec))
            return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TiffSpec cmykTiff(uint16_t bits, bool planar, bool tiled, const QByteArray& icc) {
    TiffSpec spec;
    spec.bits = bits;
    spec.planar = planar;
    spec.tiled = tiled;
    spec.icc = icc;
    return spec;
}

TiffSpec grayTiff(uint16_t bits, const QByteArray& icc) {
    TiffSpec spec;
    spec.photometric = PHOTOMETRIC_MINISBLACK;
    spec.samples = 1;
    spec.bits = bits;
    spec.icc = icc;
    return spec;
}

} // namespace

namespace PhotoSeeds {

QList<Seed> make() {
    const QByteArray cmyk = cmykProfile();
    const QByteArray gray22 = grayProfile(2.2);
    const QByteArray grayLinear = grayProfile(1.0);
    const QByteArray srgb = srgbProfile();
    QList<Seed> seeds;

    auto cmykJpeg = [](J_COLOR_SPACE stored, bool adobe, const QByteArray& icc) {
        JpegSpec spec;
        spec.stored = stored;
        spec.adobeInverted = adobe;
        spec.icc = icc;
        return spec;
    };
    JpegSpec progressive = cmykJpeg(JCS_YCCK, true, cmyk);
    progressive.progressive = true;
    // Larger than the thumbnail's box, so that the thumbnail is decoded at a reduced size.
    JpegSpec large = cmykJpeg(JCS_CMYK, true, QByteArray());
    large.width = 400;
    large.height = 300;
    large.block = 8;
    JpegSpec grayJpeg;
    grayJpeg.input = grayJpeg.stored = JCS_GRAYSCALE;
    grayJpeg.adobeInverted = false;
    grayJpeg.icc = gray22;
    JpegSpec grayPlainJpeg = grayJpeg;
    grayPlainJpeg.icc.clear();
    JpegSpec grayMisfitJpeg = grayJpeg;
    grayMisfitJpeg.icc = srgb;
    JpegSpec rgbJpeg;
    rgbJpeg.input = JCS_RGB;
    rgbJpeg.stored = JCS_YCbCr;
    rgbJpeg.adobeInverted = false;
    rgbJpeg.icc = srgb;
    const std::pair<const char*, JpegSpec> jpegs[] = {
        {"cmyk-adobe-profile.jpg", cmykJpeg(JCS_CMYK, true, cmyk)},
        {"cmyk-adobe.jpg", cmykJpeg(JCS_CMYK, true, QByteArray())},
        {"cmyk-plain-profile.jpg", cmykJpeg(JCS_CMYK, false, cmyk)},
        {"ycck-adobe-profile.jpg", cmykJpeg(JCS_YCCK, true, cmyk)},
        {"ycck-adobe.jpg", cmykJpeg(JCS_YCCK, true, QByteArray())},
        {"ycck-progressive-profile.jpg", progressive},
        {"cmyk-gray-profile.jpg", cmykJpeg(JCS_CMYK, true, gray22)},
        {"cmyk-large.jpg", large},
        {"gray-profile.jpg", grayJpeg},
        {"gray.jpg", grayPlainJpeg},
        {"gray-rgb-profile.jpg", grayMisfitJpeg},
        {"rgb-profile.jpg", rgbJpeg},
    };
    for (const auto& [name, spec] : jpegs)
        seeds.append({kJpegPng, QLatin1String(name), jpegFile(spec)});

    const std::tuple<const char*, int, int, QByteArray> pngs[] = {
        {"gray8-profile.png", 0, 8, gray22},    {"gray16-linear-profile.png", 0, 16, grayLinear},
        {"gray16.png", 0, 16, QByteArray()},    {"gray-alpha16-profile.png", 4, 16, gray22},
        {"rgb8-profile.png", 2, 8, srgb},       {"rgb8-gray-profile.png", 2, 8, gray22},
        {"gray8-cmyk-profile.png", 0, 8, cmyk},
    };
    for (const auto& [name, colourType, bits, icc] : pngs)
        seeds.append({kJpegPng, QLatin1String(name), pngFile(colourType, bits, icc)});

    TiffSpec lzw = cmykTiff(8, false, false, QByteArray());
    lzw.compression = COMPRESSION_LZW;
    TiffSpec deflate16 = cmykTiff(16, false, false, cmyk);
    deflate16.compression = COMPRESSION_ADOBE_DEFLATE;
    TiffSpec bigPlanar16 = cmykTiff(16, true, false, QByteArray());
    bigPlanar16.bigEndian = true;
    TiffSpec turned = cmykTiff(8, true, false, cmyk);
    turned.orientation = ORIENTATION_RIGHTTOP;
    TiffSpec alpha = cmykTiff(8, false, false, cmyk);
    alpha.samples = 5;
    alpha.extra = 1;
    TiffSpec alphaPlanarTiled = cmykTiff(16, true, true, QByteArray());
    alphaPlanarTiled.samples = 5;
    alphaPlanarTiled.extra = 1;
    TiffSpec packbitsTiled = cmykTiff(8, false, true, cmyk);
    packbitsTiled.compression = COMPRESSION_PACKBITS;
    TiffSpec misfit = cmykTiff(8, false, false, srgb);
    TiffSpec gray16Deflate = grayTiff(16, grayLinear);
    gray16Deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    const std::pair<const char*, TiffSpec> tiffs[] = {
        {"cmyk8-profile.tif", cmykTiff(8, false, false, cmyk)},
        {"cmyk8-lzw.tif", lzw},
        {"cmyk16-deflate-profile.tif", deflate16},
        {"cmyk8-planar-turned-profile.tif", turned},
        {"cmyk16-planar-big-endian.tif", bigPlanar16},
        {"cmyk8-tiled-packbits-profile.tif", packbitsTiled},
        {"cmyk16-tiled-profile.tif", cmykTiff(16, false, true, cmyk)},
        {"cmyk8-alpha-profile.tif", alpha},
        {"cmyk16-alpha-planar-tiled.tif", alphaPlanarTiled},
        {"cmyk8-rgb-profile.tif", misfit},
        {"gray8-profile.tif", grayTiff(8, gray22)},
        {"gray16-linear-profile.tif", gray16Deflate},
        {"gray16.tif", grayTiff(16, QByteArray())},
    };
    for (const auto& [name, spec] : tiffs)
        seeds.append({kTiff, QLatin1String(name), tiffFile(spec)});
    return seeds;
}

} // namespace PhotoSeeds
