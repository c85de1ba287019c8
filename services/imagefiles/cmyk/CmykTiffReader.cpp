#include "CmykTiffReader.h"

#include "ParallelBands.h"
#include "reading/ImageCompositing.h"
#include "reading/ImageLimits.h"
#include "reading/ImageReadFailure.h"
#include "tiff/TiffFile.h"
#include "tiff/TiffLayout.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kInks = 4;

struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0;
    // The sample of every pixel that is its alpha (-1 for none: no extra sample is alpha), and whether the inks were
    // multiplied by it (associated alpha) or not (unassociated).
    int alpha = -1;
    bool associated = false;
    bool planar = false;
    bool tiled = false;
    uint32_t tileWidth = 0, tileHeight = 0;
    // Rows of a strip, when the bands are read as whole strips decoded side by side; 0 when they are read row by row.
    uint32_t stripRows = 0;
    // Samples of one pixel in one read unit: all of them when chunky, one when planar.
    int perUnit() const { return planar ? 1 : samples; }
    size_t bytesPerSample() const { return size_t(bits / 8); }
    // Pixels of a band of strips.
    quint64 bandPixels = quint64(CmykTiffReader::kBandPixels);
    // Rows of one band: a row of tiles, or about bandPixels pixels of strips (whole strips when they are decoded side
    // by side).
    uint32_t bandRows() const {
        if (tiled)
            return std::min(tileHeight, height);
        const quint64 rows = std::clamp<quint64>(bandPixels / std::max<uint32_t>(width, 1), 1, height);
        if (stripRows == 0)
            return uint32_t(rows);
        return uint32_t(std::min<quint64>(std::max<quint64>(stripRows, rows / stripRows * stripRows), height));
    }
    // The samples of one band, as the band holds them: the four inks of every pixel, and its alpha.
    quint64 bandSampleBytes() const {
        return quint64(bandRows()) * width * (alpha >= 0 ? kInks + 1 : kInks) * bytesPerSample();
    }
};

bool readLayout(TIFF* tif, Layout& layout) {
    uint16_t photometric = 0, inkSet = INKSET_CMYK, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || photometric != PHOTOMETRIC_SEPARATED ||
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height) != 1)
        return false;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    layout.planar = planar == PLANARCONFIG_SEPARATE;
    // The first extra sample that is alpha of either kind; unspecified ones (spot colours, masks) are left out.
    for (uint16_t i = 0; extraKinds && i < extraCount; ++i) {
        if (extraKinds[i] == EXTRASAMPLE_ASSOCALPHA || extraKinds[i] == EXTRASAMPLE_UNASSALPHA) {
            layout.alpha = kInks + int(i);
            layout.associated = extraKinds[i] == EXTRASAMPLE_ASSOCALPHA;
            break;
        }
    }
    layout.tiled = TIFFIsTiled(tif);
    if (layout.tiled && (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &layout.tileWidth) != 1 ||
                         TIFFGetField(tif, TIFFTAG_TILELENGTH, &layout.tileHeight) != 1 || layout.tileWidth == 0 ||
                         layout.tileHeight == 0))
        return false;
    return inkSet == INKSET_CMYK && format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16) &&
           int(layout.samples) - int(extraCount) == kInks &&
           ImageReadFailure::acceptableSize(layout.width, layout.height);
}

// A read unit (a row of a strip, or a tile) is one allocation for a file from outside: its size, which grows with
// the extra samples a directory declares, is held to what any reader's unit may take, before room is made for it.
bool unitFits(tmsize_t size, size_t needed) {
    return size > 0 && size_t(size) >= needed && qint64(size) <= TiffLayout::maxReadUnit;
}

// The bytes of one read unit, and the bytes of its pixels it must hold at the least.
tmsize_t unitSize(TIFF* tif, const Layout& layout) {
    return layout.tiled ? TIFFTileSize(tif) : TIFFScanlineSize(tif);
}

size_t unitStride(const Layout& layout) {
    return size_t(layout.tiled ? layout.tileWidth : layout.width) * size_t(layout.perUnit()) * layout.bytesPerSample();
}

size_t unitNeeded(const Layout& layout) {
    return unitStride(layout) * (layout.tiled ? layout.tileHeight : 1);
}

// Copies the inks of `rows` x `columns` pixels from a read unit (unitStride bytes a row) to (x, y) of out, and their
// alpha, when they have one, to (x, y) of `alpha` (one sample a pixel, out's width a row); a planar unit holds one
// sample, that of `plane` (an ink, or the alpha).
void copyUnit(const unsigned char* unit, size_t unitStride, const Layout& layout, int plane, uint32_t x, uint32_t y,
              uint32_t columns, uint32_t rows, CmykSamples& out, std::vector<unsigned char>& alpha) {
    const size_t b = layout.bytesPerSample();
    const size_t pixel = b * size_t(layout.perUnit());
    for (uint32_t r = 0; r < rows; ++r) {
        const unsigned char* from = unit + r * unitStride;
        unsigned char* to = out.bytes.data() + size_t(y + r) * size_t(out.rowBytes()) + size_t(x) * kInks * b;
        unsigned char* alphaTo = layout.alpha < 0 ? nullptr : alpha.data() + (size_t(y + r) * out.width + x) * b;
        if (layout.planar && plane == layout.alpha) {
            std::memcpy(alphaTo, from, size_t(columns) * b);
            continue;
        }
        if (!layout.planar && layout.samples == kInks) {
            std::memcpy(to, from, size_t(columns) * kInks * b);
            continue;
        }
        for (uint32_t c = 0; c < columns; ++c) {
            if (layout.planar) {
                std::memcpy(to + (size_t(c) * kInks + size_t(plane)) * b, from + c * pixel, b);
            } else {
                std::memcpy(to + size_t(c) * kInks * b, from + c * pixel, kInks * b);
                if (alphaTo)
                    std::memcpy(alphaTo + size_t(c) * b, from + c * pixel + size_t(layout.alpha) * b, b);
            }
        }
    }
}

QString damaged() {
    return QStringLiteral("its image data cannot be read to the end (the file is damaged or cut short)");
}

// Why a read unit or a band would hold too much.
QString tooLarge(const QString& what, quint64 bytes) {
    return QStringLiteral("%1 would take %2 MB to decode, more than %3 MB")
        .arg(what)
        .arg((bytes + (1u << 20) - 1) >> 20)
        .arg(TiffLayout::maxReadUnit >> 20);
}

// Strips of up to this many bytes are decoded side by side, each by a thread of its own into the band: a strip is
// decoded whole, its room made in the band or, when its pixels hold more than the inks, in a buffer of the thread's.
constexpr tmsize_t kSideBySideStrip = tmsize_t(1) << 20;

// The bands of one open file. The band's samples and the unit buffer are made once and reused.
class Bands {
public:
    Bands(const QString& path, TIFF* tif, const Layout& layout)
        : m_path(path)
        , m_tif(tif)
        , m_layout(layout) {}

    // False with the reason in `failure`, or with an empty one when `band` stopped the reading.
    bool read(const CmykTiffReader::Band& band, QString& failure) {
        decideSideBySide();
        const tmsize_t size = unitSize(m_tif, m_layout);
        if (!unitFits(size, unitNeeded(m_layout))) {
            if (qint64(size) > TiffLayout::maxReadUnit)
                failure = tooLarge(QStringLiteral("one strip row or tile of its pixels"), quint64(size));
            return false;
        }
        if (m_layout.bandSampleBytes() > quint64(TiffLayout::maxReadUnit)) {
            failure = tooLarge(QStringLiteral("one row of its tiles"), m_layout.bandSampleBytes());
            return false;
        }
        if (!m_layout.tiled && m_layout.planar && !openPlanes())
            return false;
        m_unit.resize(size_t(size));
        const uint32_t rows = m_layout.bandRows();
        if (!m_samples.allocate(int(m_layout.width), int(rows), int(m_layout.bits)))
            throw std::bad_alloc();
        if (m_layout.alpha >= 0)
            m_alpha.resize(size_t(rows) * m_layout.width * m_layout.bytesPerSample());
        for (uint32_t first = 0; first < m_layout.height; first += rows) {
            const uint32_t count = std::min(rows, m_layout.height - first);
            // The last band may be shorter: within the room made, no reallocation.
            m_samples.height = int(count);
            m_samples.bytes.resize(size_t(m_samples.rowBytes()) * count);
            const bool read = m_layout.tiled           ? readTileRow(first, count)
                              : m_layout.stripRows > 0 ? readStripsSideBySide(first, count)
                                                       : readStripRows(first, count);
            if (!read) {
                failure = damaged();
                return false;
            }
            if (m_layout.alpha >= 0)
                overPaper();
            if (!band(m_samples, int(first), int(m_layout.height)))
                return false;
        }
        return true;
    }

private:
    // Chunky strips of a few rows each (most files) are decoded side by side, on every core, each thread through a
    // handle of its own: the decoding, which one thread would do alone, is shared out as the conversions are. Strips
    // taller than half a band, or larger than kSideBySideStrip, are read row by row, on one thread.
    void decideSideBySide() {
        uint32_t rows = 0;
        if (m_layout.tiled || m_layout.planar || ParallelBands::maxThreads() < 2 ||
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rows) != 1 || rows == 0 || rows >= m_layout.height)
            return;
        const tmsize_t strip = TIFFStripSize(m_tif);
        if (strip <= 0 || strip > kSideBySideStrip || rows > m_layout.bandRows() / 2)
            return;
        m_layout.stripRows = rows;
    }

    // A handle for a thread: the file's own, or one more opened on the same file, which must find the layout the
    // first found (the file may have been replaced in between); null when none can be had.
    TIFF* takeHandle() {
        {
            const std::lock_guard<std::mutex> lock(m_handlesLock);
            if (!m_idle.empty()) {
                TIFF* tif = m_idle.back();
                m_idle.pop_back();
                return tif;
            }
        }
        // Each strip's place is read from the file when the strip is (libtiff's "O"), not held once more for it.
        TiffFile::Ptr handle = TiffFile::open(m_path, "rmO");
        Layout same;
        if (!handle || !readLayout(handle.get(), same) || !sameLayout(same) ||
            TIFFStripSize(handle.get()) != TIFFStripSize(m_tif) ||
            TIFFNumberOfStrips(handle.get()) != TIFFNumberOfStrips(m_tif))
            return nullptr;
        // Only the pixels are read through it: the profile and the other metadata its directory holds are let go.
        for (const uint32_t tag : {TIFFTAG_ICCPROFILE, TIFFTAG_PHOTOSHOP, TIFFTAG_XMLPACKET, TIFFTAG_RICHTIFFIPTC})
            TIFFUnsetField(handle.get(), tag);
        const std::lock_guard<std::mutex> lock(m_handlesLock);
        m_opened.push_back(std::move(handle));
        return m_opened.back().get();
    }

    void giveBack(TIFF* tif) {
        const std::lock_guard<std::mutex> lock(m_handlesLock);
        m_idle.push_back(tif);
    }

    // The whole strips of rows first .. first + count - 1, each decoded by a thread of its own. When no more handles
    // can be opened, this band and the next are read row by row.
    bool readStripsSideBySide(uint32_t first, uint32_t count) {
        if (m_idle.empty() && m_opened.empty())
            m_idle.push_back(m_tif);
        const uint32_t rows = m_layout.stripRows;
        const uint32_t firstStrip = first / rows;
        const int strips = int((count + rows - 1) / rows);
        const bool direct = m_layout.samples == kInks;
        const size_t stride = unitStride(m_layout);
        std::atomic<bool> noHandle{false};
        const bool read = ParallelBands::run(strips, 1, [&](int piece, int) {
            TIFF* tif = takeHandle();
            if (!tif) {
                noHandle = true;
                return false;
            }
            const uint32_t strip = firstStrip + uint32_t(piece);
            const uint32_t top = strip * rows;
            const uint32_t height = std::min(rows, m_layout.height - top);
            const tmsize_t bytes = tmsize_t(stride) * tmsize_t(height);
            unsigned char* into = m_samples.bytes.data() + size_t(top - first) * size_t(m_samples.rowBytes());
            std::vector<unsigned char> unit(direct ? 0 : size_t(bytes));
            const bool read = TIFFReadEncodedStrip(tif, strip, direct ? into : unit.data(), bytes) == bytes;
            giveBack(tif);
            if (read && !direct)
                copyUnit(unit.data(), stride, m_layout, 0, 0, top - first, m_layout.width, height, m_samples, m_alpha);
            return read;
        });
        if (read || !noHandle)
            return read;
        m_layout.stripRows = 0;
        return readStripRows(first, count);
    }

    // The planes read: the four inks, and the alpha's when the pixels have one.
    int planes() const { return m_layout.planar ? (m_layout.alpha >= 0 ? kInks + 1 : kInks) : 1; }
    // The sample a plane holds: planes 0 to 3 the inks, the next the alpha.
    int sampleOf(int plane) const { return plane < kInks ? plane : m_layout.alpha; }

    // The band's inks laid over the paper, once, as they are read, so that every road shows one opaque picture: where
    // the pixels let the paper through, no ink. Unassociated alpha weighs each ink; associated alpha was already
    // multiplied into the inks, which are kept, held to their alpha (no ink a premultiplied pixel has exceeds it).
    void overPaper() {
        const qsizetype pixels = qsizetype(m_samples.width) * m_samples.height;
        unsigned char* inks = m_samples.bytes.data();
        const bool deep = m_layout.bits == 16;
        ParallelBands::runRows(m_samples.width, m_samples.height, [&](int from, int rows) {
            const qsizetype begin = qsizetype(from) * m_samples.width;
            const qsizetype end = std::min(pixels, qsizetype(from + rows) * m_samples.width);
            if (deep)
                ImageCompositing::inksOverPaper(reinterpret_cast<quint16*>(inks) + begin * kInks,
                                                reinterpret_cast<const quint16*>(m_alpha.data()) + begin, end - begin,
                                                m_layout.associated);
            else
                ImageCompositing::inksOverPaper(inks + begin * kInks, m_alpha.data() + begin, end - begin,
                                                m_layout.associated);
            return true;
        });
    }

    // A planar file's planes are stored one after the other: each is read in order through a handle of its own,
    // so that going from one plane to the next for every band never decodes a strip again from its start.
    // Each handle must find the layout the first found (the file may have been replaced in between): its rows are
    // read into the one buffer made for them.
    bool openPlanes() {
        for (int plane = 1; plane < planes(); ++plane) {
            TiffFile::Ptr handle = TiffFile::open(m_path, "rm");
            Layout same;
            if (!handle || !readLayout(handle.get(), same) || !sameLayout(same) ||
                TIFFScanlineSize(handle.get()) != TIFFScanlineSize(m_tif))
                return false;
            m_planes.push_back(std::move(handle));
        }
        return true;
    }

    bool sameLayout(const Layout& other) const {
        return other.width == m_layout.width && other.height == m_layout.height && other.bits == m_layout.bits &&
               other.samples == m_layout.samples && other.planar == m_layout.planar && other.tiled == m_layout.tiled;
    }

    TIFF* planeHandle(int plane) const { return plane == 0 ? m_tif : m_planes[size_t(plane - 1)].get(); }

    bool readStripRows(uint32_t first, uint32_t count) {
        for (int plane = 0; plane < planes(); ++plane) {
            TIFF* tif = planeHandle(plane);
            const int sample = m_layout.planar ? sampleOf(plane) : 0;
            for (uint32_t r = 0; r < count; ++r) {
                if (TIFFReadScanline(tif, m_unit.data(), first + r, uint16_t(sample)) != 1)
                    return false;
                copyUnit(m_unit.data(), 0, m_layout, sample, 0, r, m_layout.width, 1, m_samples, m_alpha);
            }
        }
        return true;
    }

    bool readTileRow(uint32_t first, uint32_t count) {
        const size_t stride = unitStride(m_layout);
        for (int plane = 0; plane < planes(); ++plane) {
            const int sample = m_layout.planar ? sampleOf(plane) : 0;
            for (uint32_t x = 0; x < m_layout.width; x += m_layout.tileWidth) {
                if (TIFFReadTile(m_tif, m_unit.data(), x, first, 0, uint16_t(sample)) < 0)
                    return false;
                const uint32_t columns = std::min(m_layout.tileWidth, m_layout.width - x);
                copyUnit(m_unit.data(), stride, m_layout, sample, x, 0, columns, count, m_samples, m_alpha);
            }
        }
        return true;
    }

    const QString& m_path;
    TIFF* const m_tif;
    Layout m_layout;
    std::vector<TiffFile::Ptr> m_planes;
    // The handles of strips decoded side by side: those not in use, and those opened for them.
    std::mutex m_handlesLock;
    std::vector<TIFF*> m_idle;
    std::vector<TiffFile::Ptr> m_opened;
    std::vector<unsigned char> m_unit;
    CmykSamples m_samples;
    // The band's alpha, one sample a pixel, when the pixels have one.
    std::vector<unsigned char> m_alpha;
};

bool cannotShow(const QString& path, const QString& reason) {
    ImageReadFailure::refuse(path, reason);
    return false;
}

} // namespace

bool CmykTiffReader::read(const QString& path, const Band& band, qint64 bandPixels) {
    // Read, not mapped: the file's pages then count as what they are, the page cache, not as this process's memory.
    TiffFile::Ptr tif = TiffFile::open(path, "rm");
    Layout layout;
    if (!tif || !readLayout(tif.get(), layout))
        return false;
    layout.bandPixels = quint64(std::max<qint64>(1, bandPixels));
    if (const QString why = TiffLayout::refusal(tif.get()); !why.isEmpty())
        return cannotShow(path, why);
    QString failure;
    bool read = false;
    try {
        read = Bands(path, tif.get(), layout).read(band, failure);
    } catch (const std::bad_alloc&) {
        read = false;
        failure = QStringLiteral("there is not enough memory to hold its picture");
    }
    return read || failure.isEmpty() ? read : cannotShow(path, failure);
}

CmykSamples CmykTiffReader::read(const QString& path) {
    CmykSamples whole;
    const bool read = CmykTiffReader::read(path, [&whole](const CmykSamples& band, int first, int height) {
        // Room for the whole picture once its first band is in.
        if (first == 0 && !whole.allocate(band.width, height, band.bits))
            throw std::bad_alloc();
        const size_t at = size_t(whole.rowBytes()) * size_t(first);
        whole.growTo(first + band.height);
        std::memcpy(whole.bytes.data() + at, band.bytes.data(), band.bytes.size());
        return true;
    });
    return read && whole.isValid() ? std::move(whole) : CmykSamples();
}

qint64 CmykTiffReader::bandBytes(const QString& path, qint64 bandPixels) {
    TiffFile::Ptr tif = TiffFile::open(path, "rm");
    Layout layout;
    if (!tif || !readLayout(tif.get(), layout))
        return 0;
    layout.bandPixels = quint64(std::max<qint64>(1, bandPixels));
    const tmsize_t unit = unitSize(tif.get(), layout);
    return unit > 0 ? qint64(layout.bandSampleBytes()) + qint64(unit) : 0;
}
