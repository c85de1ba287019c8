#include "DngWriter.h"

#include "IccFile.h"
#include "tiff/Rgb16TiffWriter.h"
#include "tiff/TiffFile.h"
#include "writing/StagedFile.h"

#include <QColorSpace>
#include <QDebug>

#include <tiffio.h>

#include <cmath>
#include <vector>

namespace {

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
    return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) == 1 && Rgb16TiffWriter::setCommonTags(tif, width, height) &&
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

} // namespace

// DNG: the pixels made linear at 16 bits (Qt widens 8 bits by 257 too), white at the white level, full scale; each
// band converted on its own.
bool DngWriter::write(const QImage& source, const QString& path, const QByteArray& icc, const QString& iccPath) {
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
    // One strip, as the TIFF: appended from a buffer of Rgb16TiffWriter::writeBuffer rather than gathered whole by
    // libtiff.
    if (!setDngTags(tif.get(), width, uint32_t(height), colour) ||
        (!icc.isEmpty() && !TiffFile::setIccProfile(tif.get(), icc)) ||
        TIFFWriteBufferSetup(tif.get(), nullptr, tmsize_t(Rgb16TiffWriter::writeBuffer)) != 1) {
        return false;
    }
    std::vector<uint16_t> row(size_t(width) * 3);
    const int band = Rgb16TiffWriter::bandRows(source.width());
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
