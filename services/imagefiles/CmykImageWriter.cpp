#include "CmykImageWriter.h"

#include "IccFile.h"
#include "ImageRowWriter.h"
#include "JpegErrorManager.h"
#include "StagedFile.h"
#include "TiffFile.h"
#include "TiffFileWriter.h"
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

bool setTiffTags(TIFF* tif, int width, int height, const QByteArray& icc) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width)) == 1 &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height)) == 1 &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kChannels) == 1 &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) == 1 &&
           TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK) == 1 &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
           TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) == 1 &&
           TiffFile::setIccProfile(tif, icc);
}

// The CMYK TIFF a band of rows at a time: four 8-bit samples a pixel as they come, separated, uncompressed.
class CmykTiffRows : public TiffFileWriter {
public:
    CmykTiffRows(const QString& path, const QByteArray& icc, int width, int height)
        : TiffFileWriter(path, height, [&](tiff* tif) { return setTiffTags(tif, width, height, icc); }) {}
};

// The CMYK JPEG a band of rows at a time, through libjpeg. Every call into libjpeg sits in a function of its own
// that sets the jump point; only C objects live between it and the calls that may jump back.
class CmykJpegRows : public ImageRowWriter {
public:
    CmykJpegRows(const QString& path, const QByteArray& icc, int width, int height, int quality)
        : m_staged(path)
        , m_row(size_t(width) * kChannels) {
        if (m_staged.temporaryPath().isEmpty())
            return;
        m_file = std::fopen(QFile::encodeName(m_staged.temporaryPath()).constData(), "wb");
        m_ok = m_file && start(icc, width, height, quality);
    }
    ~CmykJpegRows() override {
        if (m_started)
            jpeg_destroy_compress(&m_info);
        if (m_file)
            std::fclose(m_file);
    }
    bool writeRows(const uchar* rows, qsizetype stride, int count) override {
        if (!m_ok || count < 1 || m_info.next_scanline + JDIMENSION(count) > m_info.image_height)
            return m_ok = false;
        for (int y = 0; y < count && m_ok; ++y) {
            // Stored inverted, as the Adobe marker says: 0 is full ink.
            const uchar* from = rows + qsizetype(y) * stride;
            for (size_t i = 0; i < m_row.size(); ++i)
                m_row[i] = static_cast<unsigned char>(255 - from[i]);
            m_ok = writeRow();
        }
        return m_ok;
    }
    bool commit() override {
        if (!m_ok || m_info.next_scanline != m_info.image_height || !finish())
            return false;
        FILE* file = m_file;
        m_file = nullptr;
        const bool written = std::ferror(file) == 0;
        return m_ok = std::fclose(file) == 0 && written && m_staged.commit();
    }

private:
    bool start(const QByteArray& icc, int width, int height, int quality) {
        m_info.err = m_error.install();
        if (setjmp(m_error.jump))
            return false;
        jpeg_create_compress(&m_info);
        m_started = true;
        jpeg_stdio_dest(&m_info, m_file);
        m_info.image_width = JDIMENSION(width);
        m_info.image_height = JDIMENSION(height);
        m_info.input_components = kChannels;
        m_info.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&m_info);
        // Ink values are not compressed as luma and chroma: each channel keeps its full resolution.
        jpeg_set_colorspace(&m_info, JCS_CMYK);
        jpeg_set_quality(&m_info, quality, TRUE);
        m_info.write_Adobe_marker = TRUE;
        jpeg_start_compress(&m_info, TRUE);
        jpeg_write_icc_profile(&m_info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
        return true;
    }
    bool writeRow() {
        if (setjmp(m_error.jump))
            return false;
        JSAMPROW rows[1] = {m_row.data()};
        jpeg_write_scanlines(&m_info, rows, 1);
        return true;
    }
    bool finish() {
        if (setjmp(m_error.jump))
            return false;
        jpeg_finish_compress(&m_info);
        return true;
    }

    StagedFile m_staged;
    std::vector<unsigned char> m_row;
    FILE* m_file = nullptr;
    jpeg_compress_struct m_info{};
    JpegErrorManager m_error;
    bool m_started = false;
    bool m_ok = false;
};

// What both ways of writing check first: a format with a CMYK form, the destination's folder, the profile's bytes.
// Empty, with a warning, when one fails.
QByteArray profileFor(const QString& path, const QString& format, const QString& iccPath) {
    if (!CmykImageWriter::canWrite(format)) {
        qWarning() << "A" << format << "file cannot hold CMYK pixels; cannot write" << path;
        return {};
    }
    const QDir folder = QFileInfo(path).dir();
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        qWarning() << "Could not create destination directory for export:" << folder.absolutePath();
        return {};
    }
    const QByteArray icc = iccPath.isEmpty() ? QByteArray() : IccFile::read(iccPath);
    if (icc.isEmpty()) {
        qWarning() << "Could not read the ICC profile to embed:" << iccPath << "Aborting save for:" << path;
    }
    return icc;
}

// The rows of an engine image of inks through a row writer, with the warning of a failure.
bool writeImage(ImageRowWriter& writer, const tCM_ColorImageIF& image, const QString& path) {
    std::vector<unsigned char> row(size_t(image.width()) * kChannels);
    bool written = true;
    for (int y = 0; y < image.height() && written; ++y) {
        readRow(image, y, false, row);
        written = writer.writeRows(row.data(), qsizetype(row.size()), 1);
    }
    if (!written || !writer.commit()) {
        qWarning() << "Failed to save image to" << path;
        return false;
    }
    return true;
}

} // namespace

bool CmykImageWriter::canWrite(const QString& format) {
    const QString upper = format.toUpper();
    return upper == QLatin1String("TIFF") || upper == QLatin1String("JPEG");
}

bool CmykImageWriter::save(const tCM_ColorImageIF& image, const QString& path, const QString& format,
                           const QString& iccPath) {
    const QByteArray icc = profileFor(path, format, iccPath);
    if (icc.isEmpty()) {
        return false;
    }
    return format.toUpper() == QLatin1String("TIFF") ? saveTiff(image, path, icc)
                                                     : saveJpeg(image, path, icc, kJpegQuality);
}

std::unique_ptr<ImageRowWriter> CmykImageWriter::openRows(const QString& path, const QString& format,
                                                          const QString& iccPath, int width, int height) {
    const QByteArray icc = profileFor(path, format, iccPath);
    if (icc.isEmpty()) {
        return nullptr;
    }
    if (IccFile::dataColorSpace(icc) != QByteArrayLiteral("CMYK")) {
        qWarning() << "CMYK pixels need a CMYK profile; cannot write" << path;
        return nullptr;
    }
    if (width < 1 || height < 1)
        return nullptr;
    if (format.toUpper() == QLatin1String("TIFF"))
        return std::make_unique<CmykTiffRows>(path, icc, width, height);
    return std::make_unique<CmykJpegRows>(path, icc, width, height, kJpegQuality);
}

bool CmykImageWriter::saveTiff(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc) {
    if (!writable(image, path, icc)) {
        return false;
    }
    CmykTiffRows rows(path, icc, image.width(), image.height());
    return writeImage(rows, image, path);
}

bool CmykImageWriter::saveJpeg(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc, int quality) {
    if (!writable(image, path, icc)) {
        return false;
    }
    CmykJpegRows rows(path, icc, image.width(), image.height(), quality);
    return writeImage(rows, image, path);
}
