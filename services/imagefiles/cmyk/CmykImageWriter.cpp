#include "CmykImageWriter.h"

#include "IccFile.h"
#include "jpeg/JpegRowWriter.h"
#include "tCM_ColorImageIF.h"
#include "tiff/TiffFile.h"
#include "tiff/TiffFileWriter.h"
#include "writing/IccEmbedding.h"
#include "writing/ImageRowWriter.h"
#include "writing/StagedFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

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

bool setTiffTags(TIFF* tif, int width, int height, const QByteArray& icc, const ImageResolution& resolution) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width)) == 1 &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height)) == 1 &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kChannels) == 1 &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) == 1 &&
           TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK) == 1 &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
           TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) == 1 && resolution.setTiffTags(tif) &&
           TiffFile::setIccProfile(tif, icc);
}

// The CMYK TIFF a band of rows at a time: four 8-bit samples a pixel as they come, separated, uncompressed.
class CmykTiffRows : public TiffFileWriter {
public:
    CmykTiffRows(const QString& path, const QByteArray& icc, int width, int height, const ImageResolution& resolution)
        : TiffFileWriter(path, height, [&](tiff* tif) { return setTiffTags(tif, width, height, icc, resolution); }) {}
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
        return {};
    }
    const QString refusal = IccEmbedding::refusal(format, icc.size());
    if (!refusal.isEmpty()) {
        qWarning().noquote() << refusal << "Aborting save for:" << path;
        return {};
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
                           const QString& iccPath, const ImageResolution& resolution) {
    const QByteArray icc = profileFor(path, format, iccPath);
    if (icc.isEmpty()) {
        return false;
    }
    return format.toUpper() == QLatin1String("TIFF") ? saveTiff(image, path, icc, resolution)
                                                     : saveJpeg(image, path, icc, kJpegQuality);
}

std::unique_ptr<ImageRowWriter> CmykImageWriter::openRows(const QString& path, const QString& format,
                                                          const QString& iccPath, int width, int height,
                                                          const ImageResolution& resolution) {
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
        return std::make_unique<CmykTiffRows>(path, icc, width, height, resolution);
    return JpegRowWriter::openCmyk(path, width, height, icc, kJpegQuality);
}

bool CmykImageWriter::saveTiff(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc,
                               const ImageResolution& resolution) {
    if (!writable(image, path, icc)) {
        return false;
    }
    CmykTiffRows rows(path, icc, image.width(), image.height(), resolution);
    return writeImage(rows, image, path);
}

bool CmykImageWriter::saveJpeg(const tCM_ColorImageIF& image, const QString& path, const QByteArray& icc, int quality) {
    if (!writable(image, path, icc)) {
        return false;
    }
    const std::unique_ptr<JpegRowWriter> rows =
        JpegRowWriter::openCmyk(path, image.width(), image.height(), icc, quality);
    if (!rows) {
        qWarning() << "Failed to save image to" << path;
        return false;
    }
    return writeImage(*rows, image, path);
}
