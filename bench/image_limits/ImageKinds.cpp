#include "ImageKinds.h"
#include "RawHeicKinds.h"

#include "CraftedImages.h"

#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdint>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace {

namespace CI = CraftedImages;

bool save(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage tinyPhoto() {
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(x * 15, y * 15, 128));
    return image;
}

CI::Png tinyPng() {
    CI::Png spec;
    spec.width = 16;
    spec.height = 16;
    spec.row = CI::rgbGradientRows(16, 16);
    return spec;
}

// 16-bit rows of a photograph: smooth gradients with grain in the low bits, which no compressor can take away.
std::function<QByteArray(int)> photoRows16(int width, int height) {
    return [width, height](int y) {
        QByteArray row(qsizetype(width) * 6, '\0');
        std::uint32_t seed = 977u + std::uint32_t(y) * 7919u;
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 24) - 128;
            const int r = int(qint64(x) * 50000 / width) + 8000 + n;
            const int g = int(qint64(y) * 50000 / height) + 6000 + n;
            const int b = ((x / 3 + y / 2) % 400) * 100 + 9000 + n;
            qToBigEndian(quint16(qBound(0, r, 65535)), row.data() + 6 * x);
            qToBigEndian(quint16(qBound(0, g, 65535)), row.data() + 6 * x + 2);
            qToBigEndian(quint16(qBound(0, b, 65535)), row.data() + 6 * x + 4);
        }
        return row;
    };
}

bool png16(const QString& path, int width, int height) {
    CI::Png spec;
    spec.width = width;
    spec.height = height;
    spec.bitDepth = 16;
    spec.row = photoRows16(width, height);
    return save(path, CI::png(spec));
}

// libtiff's TIFF of an RGB image (or a CMYK one, with inks), rows made as they are written.
bool tiff(const QString& path, int width, int height, int bits, int compression,
          const std::function<void(int y, void* row)>& row, const QByteArray& icc = QByteArray(), bool inks = false) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w8");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(inks ? 4 : 3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, inks ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB);
    if (inks)
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    if (compression != COMPRESSION_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (!icc.isEmpty())
        TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<unsigned char> buffer(size_t(TIFFScanlineSize(tif)));
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        row(y, buffer.data());
        ok = TIFFWriteScanline(tif, buffer.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

// Rows of a CMYK picture: smooth ink gradients across it, which the predictor leaves little of, so that a picture
// of hundreds of megapixels is a file of a few megabytes.
std::function<void(int, void*)> inkRows(int width, int height, int bits) {
    return [=](int y, void* out) {
        const int top = bits == 8 ? 255 : 65535;
        for (int x = 0; x < width; ++x) {
            const int inks[4] = {int(qint64(x) * top / width), int(qint64(y) * top / height),
                                 int(qint64(width - 1 - x) * top / width / 2), int(qint64(y) * top / height / 4)};
            for (int i = 0; i < 4; ++i) {
                if (bits == 8)
                    static_cast<unsigned char*>(out)[size_t(x) * 4 + size_t(i)] = uchar(inks[i]);
                else
                    static_cast<uint16_t*>(out)[size_t(x) * 4 + size_t(i)] = uint16_t(inks[i]);
            }
        }
    };
}

// A classic TIFF of 140 bytes whose one strip of 16384 x 16384 RGB pixels lies past the end of the file.
QByteArray tiffWithStripPastTheEnd(uint16_t compression) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const Entry entries[] = {{256, 4, 1, 16384},     {257, 4, 1, 16384},    {258, 3, 1, 8}, {259, 3, 1, compression},
                             {262, 3, 1, 2},         {273, 4, 1, 1u << 30}, {277, 3, 1, 3}, {278, 4, 1, 16384},
                             {279, 4, 1, 805306368}, {284, 3, 1, 1}};
    QByteArray file("II*\0", 4);
    char word[4];
    qToLittleEndian(uint32_t(8), word);
    file.append(word, 4);
    char half[2];
    qToLittleEndian(uint16_t(std::size(entries)), half);
    file.append(half, 2);
    for (const Entry& e : entries) {
        qToLittleEndian(e.tag, half);
        file.append(half, 2);
        qToLittleEndian(e.type, half);
        file.append(half, 2);
        qToLittleEndian(e.count, word);
        file.append(word, 4);
        qToLittleEndian(e.type == 3 ? uint32_t(uint16_t(e.value)) : e.value, word);
        file.append(word, 4);
    }
    return file + QByteArray(4, '\0');
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// sRGB's profile grown to 60 MB: bytes no tag refers to after its tags, its size field telling the new size.
QByteArray sixtyMegabyteProfile() {
    QByteArray icc = readFile(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    if (icc.isEmpty())
        return {};
    icc += QByteArray(60 * 1000 * 1000 - icc.size(), '\x5A');
    qToBigEndian(quint32(icc.size()), icc.data());
    return icc;
}

const QList<ImageKinds::Kind> kKinds = {
    {"jpeg-45mp", "a 45 MP camera JPEG, 8192 x 5464, baseline 4:2:0, quality 90", "jpg",
     [](const QString& p) {
         return save(p,
                     CI::jpeg(8192, 5464, CI::JpegColour::Ycc420, CI::JpegScans::Baseline, CI::photoRows(8192, 5464)));
     }},
    {"png16-24mp", "a 24 MP 16-bit RGB PNG, 6000 x 4000", "png", [](const QString& p) { return png16(p, 6000, 4000); }},
    {"png16-100mp", "a 100 MP 16-bit RGB PNG, 12288 x 8192", "png",
     [](const QString& p) { return png16(p, 12288, 8192); }},
    {"tiff16-100mp", "a 100 MP 16-bit RGB TIFF, 12288 x 8192, deflate", "tif",
     [](const QString& p) {
         const auto rows = photoRows16(12288, 8192);
         return tiff(p, 12288, 8192, 16, COMPRESSION_ADOBE_DEFLATE, [&](int y, void* out) {
             const QByteArray row = rows(y);
             for (int i = 0; i < row.size() / 2; ++i)
                 static_cast<uint16_t*>(out)[i] = qFromBigEndian<quint16>(row.constData() + 2 * i);
         });
     }},
    {"tiff-268mp-flat", "a valid 268 MP TIFF, 16384 x 16384 of one colour, LZW", "tif",
     [](const QString& p) {
         return tiff(p, 16384, 16384, 8, COMPRESSION_LZW, [](int, void* out) {
             auto* bytes = static_cast<unsigned char*>(out);
             for (int x = 0; x < 16384; ++x) {
                 bytes[3 * x] = 40;
                 bytes[3 * x + 1] = 90;
                 bytes[3 * x + 2] = 160;
             }
         });
     }},
    {"tiff-cmyk-268mp", "a valid 268 MP 8-bit CMYK TIFF, 16384 x 16384 of ink gradients, deflate strips", "tif",
     [](const QString& p) {
         return tiff(p, 16384, 16384, 8, COMPRESSION_ADOBE_DEFLATE, inkRows(16384, 16384, 8), {}, true);
     }},
    {"tiff16-cmyk-100mp", "a 100 MP 16-bit CMYK TIFF, 12288 x 8192 of ink gradients, deflate strips", "tif",
     [](const QString& p) {
         return tiff(p, 12288, 8192, 16, COMPRESSION_ADOBE_DEFLATE, inkRows(12288, 8192, 16), {}, true);
     }},
    {"tiff16-cmyk-268mp",
     "a 268 MP 16-bit CMYK TIFF at the pixel limit, 16384 x 16384 of ink gradients, deflate strips", "tif",
     [](const QString& p) {
         return tiff(p, 16384, 16384, 16, COMPRESSION_ADOBE_DEFLATE, inkRows(16384, 16384, 16), {}, true);
     }},
    {"jpeg-progressive-16384", "a progressive 4:4:4 JPEG of 16 x 16 pixels of data whose header says 16384 x 16384",
     "jpg",
     [](const QString& p) {
         return save(p, CI::withFrameSize(CI::jpeg(tinyPhoto(), CI::JpegColour::Ycc444, CI::JpegScans::Progressive),
                                          16384, 16384));
     }},
    {"jpeg-progressive-32000", "the same, its header saying 32000 x 32000", "jpg",
     [](const QString& p) {
         return save(p, CI::withFrameSize(CI::jpeg(tinyPhoto(), CI::JpegColour::Ycc444, CI::JpegScans::Progressive),
                                          32000, 32000));
     }},
    {"jpeg-2080-scans", "a 4096 x 4096 JPEG, every coefficient refined bit by bit in a scan of its own", "jpg",
     [](const QString& p) {
         return save(p, CI::jpeg(4096, 4096, CI::JpegColour::Ycc420, CI::JpegScans::EveryCoefficientRefined,
                                 [](int y, unsigned char* rgb) {
                                     for (int x = 0; x < 4096; ++x) {
                                         rgb[3 * x] = uchar(x / 16);
                                         rgb[3 * x + 1] = uchar(y / 16);
                                         rgb[3 * x + 2] = 120;
                                     }
                                 }));
     }},
    {"jpeg-100-scans-at-budget",
     "a progressive 4:2:0 JPEG of 100 scans, 12480 x 12480: the largest whose coefficients the decoder's budget holds",
     "jpg",
     [](const QString& p) {
         CI::JpegLayout layout;
         layout.width = layout.height = 12480;
         layout.script.append(CI::JpegScan{{0, 1, 2}});
         for (const auto& [component, last] : {std::pair{0, 63}, std::pair{1, 18}, std::pair{2, 18}}) {
             for (int k = 1; k <= last; ++k) {
                 CI::JpegScan scan;
                 scan.components = {component};
                 scan.Ss = scan.Se = k;
                 layout.script.append(scan);
             }
         }
         return save(p, CI::compressJpeg(layout, [](int y, unsigned char* rgb) {
                         for (int x = 0; x < 12480; ++x) {
                             rgb[3 * x] = uchar(x / 49);
                             rgb[3 * x + 1] = uchar(y / 49);
                             rgb[3 * x + 2] = 128;
                         }
                     }));
     }},
    {"jpeg-truncated", "a baseline RGB JPEG of 16 x 16 pixels of data whose header says 5760 x 5760", "jpg",
     [](const QString& p) {
         return save(
             p, CI::withFrameSize(CI::jpeg(tinyPhoto(), CI::JpegColour::Ycc420, CI::JpegScans::Baseline), 5760, 5760));
     }},
    {"png-100-iccp", "a 16 x 16 PNG with 100 iCCP chunks, each inflating to 64 MiB", "png",
     [](const QString& p) {
         CI::Png spec = tinyPng();
         const QByteArray bomb = CI::iccpOfZeros(qint64(64) << 20);
         for (int i = 0; i < 100; ++i)
             spec.beforeData.append({"iCCP", bomb});
         return save(p, CI::png(spec));
     }},
    {"png-running-on", "a 16 x 16 PNG whose compressed stream runs on for 2 GiB of zeros (2 MB) after its rows", "png",
     [](const QString& p) {
         CI::Png spec = tinyPng();
         spec.trailingZeros = qint64(2) << 30;
         return save(p, CI::png(spec));
     }},
    {"gif-frame-without-data", "26 bytes of GIF announcing a frame of 11308 x 11308 and nothing of it", "gif",
     [](const QString& p) { return save(p, QByteArray("GIF89$,,,,,,,,,,,,,,,,,,,;")); }},
    {"tiff-strip-past-end", "a TIFF of 140 bytes declaring 16384 x 16384 in one strip past the end of the file", "tif",
     [](const QString& p) { return save(p, tiffWithStripPastTheEnd(COMPRESSION_NONE)); }},
    {"tiff-strip-past-end-lzw", "the same with LZW", "tif",
     [](const QString& p) { return save(p, tiffWithStripPastTheEnd(COMPRESSION_LZW)); }},
    {"tiff-60mb-profile", "a 64 x 64 TIFF with a 60 MB profile", "tif",
     [](const QString& p) {
         return tiff(
             p, 64, 64, 8, COMPRESSION_NONE,
             [](int y, void* out) {
                 for (int x = 0; x < 64 * 3; ++x)
                     static_cast<unsigned char*>(out)[x] = uchar(x + y);
             },
             sixtyMegabyteProfile());
     }},
};

} // namespace

namespace ImageKinds {

const QList<Kind>& all() {
    static const QList<Kind> kinds = kKinds + profileKinds() + rawAndHeicKinds();
    return kinds;
}

const Kind* find(const QString& name) {
    for (const Kind& kind : all())
        if (QLatin1String(kind.name) == name)
            return &kind;
    return nullptr;
}

} // namespace ImageKinds
