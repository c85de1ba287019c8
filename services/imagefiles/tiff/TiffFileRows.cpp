#include "TiffFileRows.h"

#include "ParallelBands.h"
#include "TiffLayout.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"
#include "tCM_ColorImageIF.h"

#include <QRgb>

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Pixels of the bands a whole image is read in.
constexpr int kBandPixels = 1 << 20;

bool plainRgb(TIFF* tif) {
    uint16_t photometric = 0, samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t orientation = ORIENTATION_TOPLEFT, extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_RGB)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    return samples == 3 && extraCount == 0 && (bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG &&
           format == SAMPLEFORMAT_UINT && orientation == ORIENTATION_TOPLEFT && !TIFFIsTiled(tif) &&
           TIFFIsCODECConfigured(compression) == 1;
}

} // namespace

TiffFileRows::~TiffFileRows() = default;

std::unique_ptr<TiffFileRows> TiffFileRows::open(const QString& path) {
    // Read, not mapped: the file's pages then count as what they are, the page cache, not as this process's memory.
    TiffFile::Ptr tif = TiffFile::open(path, "rm");
    if (!tif || !plainRgb(tif.get()) || !TiffLayout::refusal(tif.get()).isEmpty())
        return nullptr;
    uint32_t width = 0, height = 0;
    uint16_t bits = 8;
    if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height) != 1 || !ImageReadFailure::acceptableSize(width, height))
        return nullptr;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    const tmsize_t scanline = TIFFScanlineSize(tif.get());
    if (scanline != tmsize_t(width) * 3 * (bits / 8))
        return nullptr;
    std::unique_ptr<TiffFileRows> rows(new TiffFileRows);
    rows->m_tif = std::move(tif);
    rows->m_width = int(width);
    rows->m_height = int(height);
    rows->m_bits = bits;
    rows->m_scanline = qsizetype(scanline);
    return rows;
}

QImage TiffFileRows::readWhole() {
    if (m_next != 0)
        return {};
    // Band by band, so that the file's samples are never held whole beside the pixels. The first band is read before
    // room is made for the picture: a file whose data ends at once never reserves the size it declares.
    const int band = std::min(m_height, std::max(1, kBandPixels / m_width));
    QImage first(m_width, band, QImage::Format_RGB32);
    if (first.isNull())
        throw std::bad_alloc();
    if (!readRows(band, first.bits(), first.bytesPerLine()))
        return {};
    if (band == m_height)
        return first;
    QImage image(m_width, m_height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    for (int y = 0; y < band; ++y)
        std::memcpy(image.scanLine(y), first.constScanLine(y), size_t(first.bytesPerLine()));
    first = QImage();
    for (int row = band; row < m_height; row += band) {
        if (!readRows(std::min(band, m_height - row), image.scanLine(row), image.bytesPerLine()))
            return {};
    }
    return image;
}

bool TiffFileRows::readRows(int rows, uchar* into, qsizetype stride) {
    if (rows < 1 || m_next + rows > m_height || !into)
        return false;
    // Memory running short is the caller's to report (std::bad_alloc), not a damaged file.
    m_raw.resize(size_t(m_scanline) * size_t(rows));
    // libtiff decodes the rows in order, strip after strip; the samples become pixels on all cores.
    for (int y = 0; y < rows; ++y)
        if (TIFFReadScanline(m_tif.get(), m_raw.data() + size_t(y) * size_t(m_scanline), uint32_t(m_next + y), 0) != 1)
            return false;
    m_next += rows;
    const int width = m_width;
    const bool deep = m_bits == 16;
    return ParallelBands::runRows(width, rows, [&](int first, int count) {
        for (int y = first; y < first + count; ++y) {
            auto* line = reinterpret_cast<QRgb*>(into + qsizetype(y) * stride);
            const unsigned char* raw = m_raw.data() + size_t(y) * size_t(m_scanline);
            if (deep) {
                // The engine's rounding of 16-bit samples (v / 257 to the nearest integer), which is also that of
                // Qt's conversions and of libtiff's RGBA interface.
                const auto& to8 = tCM_ColorImageIF::eightBitSamples();
                const auto* samples = reinterpret_cast<const uint16_t*>(raw);
                for (int x = 0; x < width; ++x, samples += 3)
                    line[x] = qRgb(to8[samples[0]], to8[samples[1]], to8[samples[2]]);
            } else {
                for (int x = 0; x < width; ++x, raw += 3)
                    line[x] = qRgb(raw[0], raw[1], raw[2]);
            }
        }
        return true;
    });
}
