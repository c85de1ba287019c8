#include "CmykImageWriter.h"

#include "IccFile.h"
#include "JpegErrorManager.h"
#include "StagedFile.h"
#include "TiffFile.h"
#include "tCM_ColorImageIF.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <vector>

#include <csetjmp>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <tiffio.h>

namespace {

constexpr int kChannels = 4;

bool isCmyk8(const tCM_ColorImageIF& image) {
    return image.colorSpace() == tCM_ColorProfileIF::cs_CMYK && image.channels() == kChannels && image.isByteEntry() &&
           image.width() > 0 && image.height() > 0;
}

// One row's samples, C, M, Y, K a pixel, whatever the image's own layout; inverted gives 255 - value.
void readRow(const tCM_ColorImageIF& image, int y, bool inverted, std::vector<unsigned char>& row) {
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < kChannels; ++c) {
            const unsigned char v = *static_cast<const unsigned char*>(image.data(y, x, c));
            row[size_t(x) * kChannels + size_t(c)] = inverted ? static_cast<unsigned char>(255 - v) : v;
        }
    }
}

// The checks every CMYK file needs: an image of ink values and the bytes of a CMYK profile.
bool writable(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc) {
    if (!isCmyk8(image)) {
        qWarning() << "Not an 8-bit CMYK image; cannot write" << path;
        return false;
    }
    if (IccFile::dataColorSpace(icc) != QByteArrayLiteral("CMYK")) {
        qWarning() << "CMYK pixels need a CMYK profile; cannot write" << path;
        return false;
    }
    return true;
}

bool writeTiff(TIFF* tif, const tCM_ColorImageIF& image, const QByteArray& icc) {
    const auto width = uint32_t(image.width());
    const auto height = uint32_t(image.height());
    const bool tagged =
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kChannels) == 1 &&
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) == 1 &&
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK) == 1 &&
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) == 1 && TiffFile::setIccProfile(tif, icc);
    if (!tagged) {
        return false;
    }
    std::vector<unsigned char> row(size_t(width) * kChannels);
    for (uint32_t y = 0; y < height; ++y) {
        readRow(image, int(y), false, row);
        if (TIFFWriteScanline(tif, row.data(), y, 0) != 1) {
            return false;
        }
    }
    return TIFFFlush(tif) == 1;
}

// Only C objects live between setjmp and the calls that may jump back to it; the row buffer is made before.
bool writeJpeg(FILE* file, const tCM_ColorImageIF& image, const QByteArray& icc, int quality) {
    std::vector<unsigned char> row(size_t(image.width()) * kChannels);
    jpeg_compress_struct info;
    JpegErrorManager error;
    info.err = error.install();
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = kChannels;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    // Ink values are not compressed as luma and chroma: each channel keeps its full resolution.
    jpeg_set_colorspace(&info, JCS_CMYK);
    jpeg_set_quality(&info, quality, TRUE);
    info.write_Adobe_marker = TRUE;
    jpeg_start_compress(&info, TRUE);
    jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    while (info.next_scanline < info.image_height) {
        readRow(image, int(info.next_scanline), true, row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool CmykImageWriter::canWrite(const QString& format) {
    const QString upper = format.toUpper();
    return upper == QLatin1String("TIFF") || upper == QLatin1String("JPEG");
}

bool CmykImageWriter::save(const tCM_ColorImageIF& image, const QString& path, const QString& format,
                           const QString& iccPath) {
    if (!canWrite(format)) {
        qWarning() << "A" << format << "file cannot hold CMYK pixels; cannot write" << path;
        return false;
    }
    const QDir folder = QFileInfo(path).dir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        qWarning() << "Could not create destination directory for export:" << folder.absolutePath();
        return false;
    }
    const QByteArray icc = iccPath.isEmpty() ? QByteArray() : IccFile::read(iccPath);
    if (icc.isEmpty()) {
        qWarning() << "Could not read the ICC profile to embed:" << iccPath << "Aborting save for:" << path;
        return false;
    }
    return format.toUpper() == QLatin1String("TIFF") ? saveTiff(image, path, icc)
                                                     : saveJpeg(image, path, icc, kJpegQuality);
}

bool CmykImageWriter::saveTiff(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc) {
    if (!writable(image, path, icc)) {
        return false;
    }
    StagedFile staged(path);
    if (staged.temporaryPath().isEmpty()) {
        return false;
    }
    bool written = false;
    {
        TiffFile::Ptr tif = TiffFile::open(staged.temporaryPath(), "w");
        written = tif && writeTiff(tif.get(), image, icc);
    }
    if (!written || !staged.commit()) {
        qWarning() << "Failed to save image to" << path;
        return false;
    }
    return true;
}

bool CmykImageWriter::saveJpeg(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc, int quality) {
    if (!writable(image, path, icc)) {
        return false;
    }
    StagedFile staged(path);
    if (staged.temporaryPath().isEmpty()) {
        return false;
    }
    FILE* file = std::fopen(QFile::encodeName(staged.temporaryPath()).constData(), "wb");
    bool written = file && writeJpeg(file, image, icc, quality);
    if (file) {
        written = std::ferror(file) == 0 && written;
        written = std::fclose(file) == 0 && written;
    }
    if (!written || !staged.commit()) {
        qWarning() << "Failed to save image to" << path;
        return false;
    }
    return true;
}
