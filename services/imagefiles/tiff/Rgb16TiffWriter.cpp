#include "Rgb16TiffWriter.h"

#include "ParallelBands.h"
#include "TiffFile.h"
#include "TiffFileWriter.h"

#include <tiffio.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Rows of the bands whose samples are held at once: about a megapixel.
constexpr int kBandPixels = 1 << 20;

bool setRgbTags(TIFF* tif, uint32_t width, uint32_t height) {
    return Rgb16TiffWriter::setCommonTags(tif, width, height) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1;
}

// 8 bits widened to 16 as every reader narrows them back (v / 257): 255 becomes 65535, full scale, and each value
// comes back as itself.
uint16_t sixteenBits(int v) {
    return uint16_t(v * 257);
}

// The 16-bit RGB TIFF a band at a time: the samples of each band are made on the band threads, then written row by
// row in the order and with the tags the whole-image writer has always used, so the file is the same.
class Rgb16TiffRows : public TiffFileWriter {
public:
    Rgb16TiffRows(const QString& path, const QByteArray& icc, int width, int height, const ImageResolution& resolution)
        : TiffFileWriter(path, height,
                         [&](tiff* tif) {
                             // The file has always held its image as one strip; libtiff would buffer the whole
                             // strip before writing it, and with a buffer of its own size appends it in pieces.
                             return setRgbTags(tif, uint32_t(width), uint32_t(height)) && resolution.setTiffTags(tif) &&
                                    (icc.isEmpty() || TiffFile::setIccProfile(tif, icc)) &&
                                    TIFFWriteBufferSetup(tif, nullptr, tmsize_t(Rgb16TiffWriter::writeBuffer)) == 1;
                         })
        , m_width(width) {}

    bool writeRows(const uchar* rows, qsizetype stride, int count) override {
        if (!fits(count)) {
            fail();
            return false;
        }
        // However many rows come, their samples are made and written a band at a time.
        const int band = Rgb16TiffWriter::bandRows(m_width);
        for (int first = 0; first < count; first += band)
            if (!writeBand(rows + qsizetype(first) * stride, stride, std::min(band, count - first)))
                return false;
        return true;
    }

private:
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

} // namespace

bool Rgb16TiffWriter::setCommonTags(tiff* tif, uint32_t width, uint32_t height) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) == 1;
}

int Rgb16TiffWriter::bandRows(int width) {
    return std::max(1, kBandPixels / std::max(1, width));
}

bool Rgb16TiffWriter::write(const QImage& source, const QString& path, const QByteArray& icc,
                            const ImageResolution& resolution) {
    Rgb16TiffRows rows(path, icc, source.width(), source.height(), resolution);
    const int band = bandRows(source.width());
    for (int first = 0; first < source.height(); first += band) {
        const QImage pixels = rowsAs(source, first, std::min(band, source.height() - first), QImage::Format_RGB32);
        if (pixels.isNull() || !rows.writeRows(pixels.constBits(), pixels.bytesPerLine(), pixels.height()))
            return false;
    }
    return rows.commit();
}

std::unique_ptr<ImageRowWriter> Rgb16TiffWriter::open(const QString& path, const QByteArray& icc, int width, int height,
                                                      const ImageResolution& resolution) {
    return std::make_unique<Rgb16TiffRows>(path, icc, width, height, resolution);
}
