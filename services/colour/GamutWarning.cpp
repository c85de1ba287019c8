#include "GamutWarning.h"

#include "CmykGamutTable.h"
#include "ParallelBands.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_GamutCheckIF.h"
#include "tCM_ImageMatchIF.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using CS = tCM_ColorProfileIF;
using Colorimetry = tCM_ColorimetryIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;

// A 16-bit L*a*b* working image of `width` pixels on `rows` rows.
Image labImage(int width, int rows) {
    return Image(tCM_ColorImageIF::createColorImage(width, rows, CS::cs_Lab, 16, 3, 0, false));
}

// A 16-bit L*a*b* sample as the warning reads it: three samples `step` bytes apart.
Colorimetry::LabColor decodeLab(const unsigned char* first, long long step) {
    std::uint16_t s[3];
    for (int c = 0; c < 3; ++c)
        std::memcpy(&s[c], first + c * step, sizeof s[c]);
    return {s[0] / 65535.0 * 100.0, (s[1] / 32768.0 - 1.0) * 128.0, (s[2] / 32768.0 - 1.0) * 128.0};
}

// Pixels copied one after another into a one-row image laid out as the image they come from (column and channel
// offsets alike), so that a conversion made for that image converts them as it would in place.
class Gathered {
public:
    Gathered(const tCM_ColorImageIF& like, int capacity)
        : m_column(like.columnOffset()) {
        const long long channel = like.channelOffset();
        const long long span = (like.channels() - 1) * channel;
        m_lowest = std::min(0LL, span);
        m_span = (span < 0 ? -span : span) + like.bytesPerChannel();
        if (m_column < m_span || capacity < 1)
            return;
        m_bytes.reset(new (std::nothrow) unsigned char[std::size_t(m_column) * std::size_t(capacity)]);
        if (m_bytes)
            m_image.reset(tCM_ColorImageIF::createColorImage(m_bytes.get() - m_lowest, capacity, 1, like.colorSpace(),
                                                             like.bitsPerChannel(), like.channels(),
                                                             m_column * capacity, m_column, channel));
    }
    bool isValid() const { return m_image != nullptr; }
    void add(const tCM_ColorImageIF& from, int x, int y) {
        std::memcpy(m_bytes.get() + std::size_t(m_column) * std::size_t(m_count),
                    static_cast<const unsigned char*>(from.data(y, x, 0)) + m_lowest, std::size_t(m_span));
        ++m_count;
    }
    const tCM_ColorImageIF* image() const { return m_image.get(); }

private:
    long long m_column;
    long long m_lowest = 0;
    long long m_span = 0;
    int m_count = 0;
    std::unique_ptr<unsigned char[]> m_bytes;
    Image m_image;
};

} // namespace

// The edge pixels of one band of rows, copied out for the two L*a*b* conversions.
struct GamutWarning::Edges {
    int first = 0;
    int rows = 0;
    // Positions within the band, y * width + x.
    std::vector<int> at;
    std::unique_ptr<Gathered> device;
    // Null when the source's L*a*b* is a whole image already.
    std::unique_ptr<Gathered> source;
};

GamutWarning::Marks GamutWarning::Marks::painting(QImage& rgb32, unsigned int color) {
    Marks marks;
    marks.m_bits = rgb32.bits();
    marks.m_line = rgb32.bytesPerLine();
    marks.m_color = color;
    return marks;
}

GamutWarning::Marks GamutWarning::Marks::mapping(QImage& monoLsb) {
    Marks marks;
    marks.m_bits = monoLsb.bits();
    marks.m_line = monoLsb.bytesPerLine();
    marks.m_map = true;
    return marks;
}

void GamutWarning::Marks::mark(int x, int y) const {
    uchar* line = m_bits + std::ptrdiff_t(y) * m_line;
    if (m_map)
        line[x >> 3] |= uchar(1u << (x & 7));
    else
        reinterpret_cast<QRgb*>(line)[x] = m_color;
}

GamutWarning::GamutWarning(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& target,
                           std::unique_ptr<tCM_ColorImageIF> sourceRow, std::unique_ptr<tCM_ColorImageIF> deviceRow,
                           int width, int height, const Marks& marks)
    : m_source(source)
    , m_target(target)
    , m_sourceRow(std::move(sourceRow))
    , m_deviceRow(std::move(deviceRow))
    , m_width(width)
    , m_height(height)
    , m_marks(marks) {
    if (!m_sourceRow || !m_deviceRow || width < 1 || height < 1)
        return;
    const CS::eColorSpace space = m_deviceRow->colorSpace();
    const bool tables = space == CS::cs_RGB && tCM_GamutCheckIF::isTableBased(target);
    const bool edge = space == CS::cs_RGB && !tables;
    const bool device = tables || space == CS::cs_CMYK || CS::isMultiChannelSpace(space);
    if (!edge && !device)
        return;
    // The matches are made here on one thread: making one copies its profiles, whose lazily filled tables are not
    // for two threads at once.
    m_lab.reset(CS::createLabProfile());
    if (!m_lab)
        return;
    m_sourceToLab = ColorRoadPlan::sourceColour(source, *m_lab).makeMatch();
    if (edge) {
        m_targetToLab = ColorRoadPlan::targetColour(target, *m_lab).makeMatch();
        m_edgeRule = m_sourceToLab && m_targetToLab;
        return;
    }
    if (!m_sourceToLab)
        return;
    // A CMYK photograph's inks: the check is sampled over them.
    if (m_sourceRow->colorSpace() == CS::cs_CMYK && m_sourceRow->isByteEntry() && m_sourceRow->channels() >= 4) {
        m_gamutCheck.reset(
            tCM_GamutCheckIF::createGamutCheck(target, cDeviceGamutTolerance, cDeviceRenderingTolerance));
        if (m_gamutCheck)
            m_inksTable = std::make_unique<CmykGamutTable>(*m_gamutCheck, *m_sourceToLab);
        m_deviceRule = m_inksTable != nullptr;
        return;
    }
    // The device rule needs the source's L*a*b* only to look its gamut distance up. An 8-bit source's conversion
    // serves as a chain: a three-channel source's check is sampled over the source's own values and reads its
    // pixels, as LittleCMS's does, so that colours on the edges of the source's range are on the check's grid; a
    // gray source's L*a*b* comes from the chain's table. Other sources are converted to L*a*b* (a camera profile's
    // whole image first).
    if (!source.isDCP() && m_sourceRow->isByteEntry()) {
        const tCM_ColorMatchIF* list[1] = {m_sourceToLab.get()};
        m_labTable.reset(tCM_ColorChainIF::createColorChain(list, 1));
    }
    if (m_labTable && m_labTable->inputChannels() == 3)
        m_gamutCheck.reset(
            tCM_GamutCheckIF::createGamutCheck(target, cDeviceGamutTolerance, cDeviceRenderingTolerance, *m_labTable));
    m_checksSource = m_gamutCheck != nullptr;
    if (!m_gamutCheck)
        m_gamutCheck.reset(
            tCM_GamutCheckIF::createGamutCheck(target, cDeviceGamutTolerance, cDeviceRenderingTolerance));
    m_deviceRule = m_gamutCheck != nullptr;
}

GamutWarning::~GamutWarning() = default;

std::unique_ptr<tCM_ImageMatchIF> GamutWarning::labMatch(const tCM_ColorMatchIF& toLab,
                                                         const tCM_ColorImageIF& row) const {
    // Made for rows laid out as `row`, converted as a whole image of this size would be.
    Image to = labImage(m_width, 1);
    return std::unique_ptr<tCM_ImageMatchIF>(
        to ? tCM_ImageMatchIF::createImageMatch(toLab, row, *to, (long long)m_width * m_height) : nullptr);
}

std::vector<std::function<bool()>> GamutWarning::builds() {
    std::vector<std::function<bool()>> builds;
    if (!m_deviceRule)
        return builds;
    if (m_inksTable) {
        for (int part = 0; part < m_inksTable->parts(); ++part)
            builds.push_back([this, part] { return m_inksTable->fill(part); });
        return builds;
    }
    if (!m_labTable && !m_source.isDCP())
        builds.push_back([this] {
            m_sourceLab = labMatch(*m_sourceToLab, *m_sourceRow);
            return true;
        });
    // The tables are filled in parts, the slow gamut distances first.
    for (int part = 0; part < m_gamutCheck->tableParts(); ++part)
        builds.push_back([this, part] { return m_gamutCheck->fillTable(part, 1); });
    if (m_labTable && !m_checksSource)
        for (int part = 0; part < m_labTable->tableParts(); ++part)
            builds.push_back([this, part] { return m_labTable->fillTable(part, 1); });
    return builds;
}

std::vector<std::function<bool()>> GamutWarning::lateBuilds() {
    std::vector<std::function<bool()>> builds;
    if (!m_edgeRule)
        return builds;
    // Whether they were made shows when they are used: a warning whose conversions could not be made marks
    // nothing, as a missing map does.
    if (!m_source.isDCP())
        builds.push_back([this] {
            m_sourceLab = labMatch(*m_sourceToLab, *m_sourceRow);
            m_lateLeft.fetch_sub(1, std::memory_order_acq_rel);
            return true;
        });
    builds.push_back([this] {
        m_targetLab = labMatch(*m_targetToLab, *m_deviceRow);
        m_lateLeft.fetch_sub(1, std::memory_order_acq_rel);
        return true;
    });
    m_lateLeft.store(int(builds.size()), std::memory_order_relaxed);
    const int rowsPerBand = ParallelBands::bandRows(m_width);
    m_kept.resize(std::size_t((m_height + rowsPerBand - 1) / rowsPerBand));
    return builds;
}

bool GamutWarning::needsWholeSourceLab() const {
    return isActive() && m_source.isDCP();
}

ColorRoadPlan GamutWarning::sourceLabPlan() const {
    return ColorRoadPlan::of(ColorRoadPlan::sourceColour(m_source, *m_lab));
}

std::unique_ptr<tCM_ColorImageIF> GamutWarning::wholeSourceLabImage() const {
    return labImage(m_width, m_height);
}

void GamutWarning::takeWholeSourceLab(std::unique_ptr<tCM_ColorImageIF> lab) {
    m_wholeSourceLab = std::move(lab);
}

void GamutWarning::markBand(int band, const tCM_ColorImageIF& source, const tCM_ColorImageIF* device, int first,
                            int rows) {
    if (rows < 1)
        return;
    if (m_deviceRule) {
        markOutside(source, first, rows);
        return;
    }
    if (!m_edgeRule || !device)
        return;
    std::unique_ptr<Edges> edges = gatherEdges(source, *device, first, rows);
    if (!edges)
        return;
    if (m_lateLeft.load(std::memory_order_acquire) == 0 || band < 0 || std::size_t(band) >= m_kept.size()) {
        markEdges(*edges);
        return;
    }
    m_kept[std::size_t(band)] = std::move(edges);
}

void GamutWarning::markKept(int band) {
    if (band >= 0 && std::size_t(band) < m_kept.size() && m_kept[std::size_t(band)]) {
        markEdges(*m_kept[std::size_t(band)]);
        m_kept[std::size_t(band)].reset();
    }
}

bool GamutWarning::wasReady() const {
    if (m_inksTable)
        return m_inksTable->isFilled();
    const bool sourceLab = m_sourceLab || m_wholeSourceLab || m_labTable;
    return sourceLab && (m_deviceRule || m_targetLab);
}

// The pixels of a band at the edge of the target's gamut, with their source pixels (unless the source's L*a*b* is
// a whole image already); null when there are none or no room for them.
std::unique_ptr<GamutWarning::Edges>
GamutWarning::gatherEdges(const tCM_ColorImageIF& source, const tCM_ColorImageIF& device, int first, int rows) const {
    auto edges = std::make_unique<Edges>();
    edges->first = first;
    edges->rows = rows;
    std::vector<int>& at = edges->at;
    const int channels = device.channels();
    const long long column = device.columnOffset(), channel = device.channelOffset();
    const bool word = device.isWordEntry();
    for (int y = 0; y < rows; ++y) {
        const auto* p = static_cast<const unsigned char*>(device.data(y, 0, 0));
        for (int x = 0; x < m_width; ++x, p += column)
            if (atGamutEdge(p, channels, channel, word))
                at.push_back(y * m_width + x);
    }
    if (at.empty())
        return nullptr;
    const int n = int(at.size());
    edges->device = std::make_unique<Gathered>(device, n);
    if (!m_wholeSourceLab)
        edges->source = std::make_unique<Gathered>(source, n);
    if (!edges->device->isValid() || (edges->source && !edges->source->isValid()))
        return nullptr;
    for (int e : at) {
        edges->device->add(device, e % m_width, e / m_width);
        if (edges->source)
            edges->source->add(source, e % m_width, e / m_width);
    }
    return edges;
}

// Marks the edge pixels whose colour moved by more than the threshold between the source and the target.
void GamutWarning::markEdges(const Edges& edges) const {
    if (!m_targetLab || (!m_wholeSourceLab && !m_sourceLab))
        return; // no warning without the L*a*b* conversions, as without a map
    const int n = int(edges.at.size());
    Image targetLab = labImage(n, 1);
    Image wholeLab = m_wholeSourceLab ? ParallelBands::band(*m_wholeSourceLab, edges.first, edges.rows) : nullptr;
    Image sourceLab = wholeLab ? nullptr : labImage(n, 1);
    if (!targetLab || (!wholeLab && (!sourceLab || !edges.source)))
        return;
    if (!m_targetLab->matchImage(*edges.device->image(), *targetLab))
        return;
    if (!wholeLab && !m_sourceLab->matchImage(*edges.source->image(), *sourceLab))
        return;
    const auto* target = static_cast<const unsigned char*>(targetLab->data(0, 0, 0));
    const long long targetColumn = targetLab->columnOffset(), targetChannel = targetLab->channelOffset();
    const tCM_ColorImageIF& from = wholeLab ? *wholeLab : *sourceLab;
    for (int k = 0; k < n; ++k, target += targetColumn) {
        const int x = edges.at[std::size_t(k)] % m_width, y = edges.at[std::size_t(k)] / m_width;
        const auto* origin = static_cast<const unsigned char*>(wholeLab ? from.data(y, x, 0) : from.data(0, k, 0));
        if (movedBeyond(origin, from.channelOffset(), target, targetChannel, cDeltaEThreshold))
            m_marks.mark(x, edges.first + y);
    }
}

// The device rule for a band: the source colours the target cannot reproduce.
void GamutWarning::markOutside(const tCM_ColorImageIF& source, int first, int rows) const {
    Image outside(tCM_ColorImageIF::createColorImage(m_width, rows, CS::cs_GRAY, 8, 1, 0, false));
    if (!outside)
        return;
    if (m_inksTable) {
        if (!m_inksTable->check(source, *outside))
            return;
    } else if (m_checksSource) {
        if (!m_gamutCheck->checkImage(source, *outside))
            return;
    } else {
        Image lab = m_wholeSourceLab ? ParallelBands::band(*m_wholeSourceLab, first, rows) : labImage(m_width, rows);
        if (!lab)
            return;
        if (!m_wholeSourceLab &&
            !(m_labTable ? m_labTable->matchImage(source, *lab) : m_sourceLab && m_sourceLab->matchImage(source, *lab)))
            return;
        if (!m_gamutCheck->checkImage(*lab, *outside))
            return;
    }
    for (int y = 0; y < rows; ++y) {
        const auto* marks = static_cast<const unsigned char*>(outside->data(y));
        for (int x = 0; x < m_width; ++x)
            if (marks[x])
                m_marks.mark(x, first + y);
    }
}

bool GamutWarning::atGamutEdge(const unsigned char* first, int channels, long long step, bool word) {
    for (int c = 0; c < channels; ++c, first += step) {
        if (word) {
            std::uint16_t v;
            std::memcpy(&v, first, sizeof v);
            if (v == 0 || v == 65535)
                return true;
        } else if (*first == 0 || *first == 255) {
            return true;
        }
    }
    return false;
}

bool GamutWarning::movedBeyond(const unsigned char* sourceLab, long long sourceStep, const unsigned char* targetLab,
                               long long targetStep, double threshold) {
    const float dE = float(
        Colorimetry::deltaE(decodeLab(sourceLab, sourceStep), decodeLab(targetLab, targetStep), Colorimetry::dE_76));
    return dE > threshold;
}

QImage GamutWarning::edgeMap(const tCM_ColorImageIF& sourceLab, const tCM_ColorImageIF& targetLab,
                             const tCM_ColorImageIF& device, double threshold) {
    const int width = device.width();
    const int height = device.height();
    const auto isLab16 = [](const tCM_ColorImageIF& image) {
        return image.colorSpace() == CS::cs_Lab && image.bitsPerChannel() == 16 && image.channels() == 3;
    };
    if (sourceLab.width() != width || targetLab.width() != width || sourceLab.height() != height ||
        targetLab.height() != height || !isLab16(sourceLab) || !isLab16(targetLab) ||
        sourceLab.columnOffset() != targetLab.columnOffset() || sourceLab.channelOffset() != targetLab.channelOffset())
        return QImage();
    const CS::eColorSpace space = device.colorSpace();
    const int bits = device.bitsPerChannel();
    if ((space != CS::cs_RGB && space != CS::cs_CMYK) || (bits != 8 && bits != 16))
        return QImage();
    QImage map(width, height, QImage::Format_MonoLSB);
    if (map.isNull())
        return map;
    map.fill(0);
    const Marks marks = Marks::mapping(map);
    const bool done = ParallelBands::runRows(width, height, [&](int firstRow, int rows) {
        for (int y = firstRow; y < firstRow + rows; ++y)
            for (int x = 0; x < width; ++x)
                if (atGamutEdge(static_cast<const unsigned char*>(device.data(y, x, 0)), device.channels(),
                                device.channelOffset(), device.isWordEntry()) &&
                    movedBeyond(static_cast<const unsigned char*>(sourceLab.data(y, x, 0)), sourceLab.channelOffset(),
                                static_cast<const unsigned char*>(targetLab.data(y, x, 0)), targetLab.channelOffset(),
                                threshold))
                    marks.mark(x, y);
        return true;
    });
    return done ? map : QImage();
}
