#include "CmykPicture.h"

#include "CmykInks.h"
#include "ColorRoadPlan.h"
#include "ParallelBands.h"
#include "reading/ImageOrientation.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ImageMatchIF.h"

#include <algorithm>
#include <new>

namespace {

using CS = tCM_ColorProfileIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using Turn = QImageIOHandler::Transformations;

// Only red, green and blue are written by a conversion: the fourth byte of every pixel must already read as opaque.
constexpr QRgb kOpaqueBlack = 0xFF000000;

// The band's samples, or their first `width` x `rows` pixels.
Image samplesOf(const CmykSamples& band, int width, int rows) {
    const int b = band.bytesPerSample();
    return Image(tCM_ColorImageIF::createColorImage(const_cast<unsigned char*>(band.bytes.data()), width, rows,
                                                    CS::cs_CMYK, band.bits, 4, band.rowBytes(), 4LL * b, b));
}

Image samplesOf(const CmykSamples& band) {
    return samplesOf(band, band.width, band.height);
}

} // namespace

CmykPicture::CmykPicture(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& into, Turn turn)
    : m_from(&from)
    , m_into(&into)
    , m_turn(turn) {}

CmykPicture::CmykPicture(const tCM_ColorProfileIF& from, const tCM_ColorProfileIF& into, Rows rows)
    : m_from(&from)
    , m_into(&into)
    , m_turn(QImageIOHandler::TransformationNone)
    , m_rows(std::move(rows)) {}

CmykPicture::CmykPicture(Turn turn)
    : m_turn(turn) {}

CmykPicture::~CmykPicture() = default;

std::unique_ptr<tCM_ColorImageIF> CmykPicture::pixelsOf(QImage& image) const {
    return Image(tCM_ColorImageIF::createColorImage(image, CS::cs_RGB));
}

bool CmykPicture::begin(const CmykSamples& band, int height) {
    m_width = band.width;
    m_height = height;
    m_bits = band.bits;
    const QImage::Format format = keepsInks() ? CmykInks::format : QImage::Format_RGB32;
    if (!keepsInks()) {
        m_match = ColorRoadPlan::reading(*m_from, *m_into).steps().front().makeMatch();
        if (!m_match)
            return false;
        // Made for the layouts of the samples and of a 32-bit picture (one pixel of each), converting as a whole
        // picture of this size is.
        QImage pixel(1, 1, QImage::Format_RGB32);
        const Image from = samplesOf(band, 1, 1);
        const Image to(tCM_ColorImageIF::createColorImage(pixel, CS::cs_RGB));
        if (!from || !to)
            return false;
        m_imageMatch.reset(tCM_ImageMatchIF::createImageMatch(*m_match, *from, *to, (long long)m_width * m_height));
        if (!m_imageMatch)
            return false;
    }
    const bool quarter = m_turn.testFlag(QImageIOHandler::TransformationRotate90);
    // Handing its rows on, the picture holds one band.
    m_image = m_rows    ? QImage(m_width, band.height, format)
              : quarter ? QImage(m_height, m_width, format)
                        : QImage(m_width, m_height, format);
    if (m_image.isNull())
        m_failure = QStringLiteral("there is not enough memory to hold its picture");
    return !m_image.isNull();
}

bool CmykPicture::add(const CmykSamples& band, int first, int height) {
    if (m_failed || !band.isValid() || first != m_done || (first == 0) != m_image.isNull())
        return false;
    if (first == 0 && !begin(band, height)) {
        m_failed = true;
        m_image = QImage();
        return false;
    }
    if (band.width != m_width || band.bits != m_bits || height != m_height || band.height > m_height - first ||
        !convert(band, first)) {
        m_failed = true;
        m_image = QImage();
        return false;
    }
    m_done += band.height;
    return true;
}

QImage CmykPicture::take() {
    if (m_failed || m_done != m_height || m_rows)
        return {};
    m_failed = true;
    return std::move(m_image);
}

bool CmykPicture::convert(const CmykSamples& band, int first) {
    const Image source = samplesOf(band);
    if (!source)
        return false;
    if (m_turn == QImageIOHandler::TransformationNone) {
        // A picture handing its rows on holds the band alone, from its top.
        if (m_rows && band.height > m_image.height()) {
            m_image = QImage(m_width, band.height, m_image.format());
            if (m_image.isNull())
                throw std::bad_alloc();
        }
        const int at = m_rows ? 0 : first;
        const qsizetype stride = m_image.bytesPerLine() / 4;
        QRgb* pixels = reinterpret_cast<QRgb*>(m_image.bits());
        if (keepsInks()) {
            // The inks are already in the picture's order: moved, not converted.
            return ParallelBands::runRows(m_width, band.height, [&](int from, int rows) {
                for (int r = from; r < from + rows; ++r)
                    band.rowAt8Bits(r, reinterpret_cast<uchar*>(pixels + qsizetype(at + r) * stride));
                return true;
            });
        }
        const Image picture = pixelsOf(m_image);
        if (!picture)
            return false;
        const bool converted = ParallelBands::runRows(m_width, band.height, [&](int from, int rows) {
            std::fill(pixels + qsizetype(at + from) * stride, pixels + qsizetype(at + from + rows) * stride,
                      kOpaqueBlack);
            const Image in = ParallelBands::band(*source, from, rows);
            const Image out = ParallelBands::band(*picture, at + from, rows);
            return in && out && m_imageMatch->matchImage(*in, *out);
        });
        return converted && (!m_rows || m_rows(m_image, first, band.height));
    }
    QRgb* pixels = reinterpret_cast<QRgb*>(m_image.bits());
    return ParallelBands::runRows(m_width, band.height, [&](int from, int rows) {
        QImage piece = takeBuffer();
        if (keepsInks()) {
            for (int r = 0; r < rows; ++r)
                band.rowAt8Bits(from + r, piece.scanLine(r));
        } else {
            const Image whole = pixelsOf(piece);
            const Image out = whole ? ParallelBands::band(*whole, 0, rows) : nullptr;
            const Image in = ParallelBands::band(*source, from, rows);
            std::fill_n(reinterpret_cast<QRgb*>(piece.bits()), qsizetype(rows) * (piece.bytesPerLine() / 4),
                        kOpaqueBlack);
            if (!in || !out || !m_imageMatch->matchImage(*in, *out))
                return false;
        }
        place(piece, first + from, rows, pixels);
        giveBack(std::move(piece));
        return true;
    });
}

QImage CmykPicture::takeBuffer() {
    {
        const std::lock_guard<std::mutex> lock(m_buffersLock);
        if (!m_buffers.empty()) {
            QImage buffer = std::move(m_buffers.back());
            m_buffers.pop_back();
            return buffer;
        }
    }
    QImage buffer(m_width, ParallelBands::bandRows(m_width), m_image.format());
    if (buffer.isNull())
        throw std::bad_alloc();
    return buffer;
}

void CmykPicture::giveBack(QImage buffer) {
    const std::lock_guard<std::mutex> lock(m_buffersLock);
    m_buffers.push_back(std::move(buffer));
}

void CmykPicture::place(const QImage& converted, int first, int rows, QRgb* target) const {
    const qsizetype stride = m_image.bytesPerLine() / 4;
    for (int r = 0; r < rows; ++r)
        ImageOrientation::placeRow(reinterpret_cast<const QRgb*>(converted.constScanLine(r)), m_width, m_height,
                                   first + r, m_turn, target, stride);
}
