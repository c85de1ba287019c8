#include "ColorServicesRoad.h"

#include "ColorServices.h"
#include "ParallelBands.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_GamutCheckIF.h"
#include "tCM_ImageMatchIF.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using CM = tCM_ColorMatchIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using Match = std::unique_ptr<CM>;
using ImageMatch = std::unique_ptr<tCM_ImageMatchIF>;
using Step = ColorServicesRoad::Step;

const tCM_ColorimetryIF::xyzColor cD50White{0.96422, 1.0, 0.82521};
const double cCameraNeutral[3] = {1.0, 1.0, 1.0};
constexpr double cCameraTemperature = 5000.0;

int engineIntent(RenderingIntent intent) {
    return ColorServices::getRenderingIntentFromString(renderingIntentName(intent));
}

Match makeMatch(const CS& from, const CS& to, int intent, double temperature, bool forceD50White) {
    Match match(CM::createColorMatch(from, to, tCM_ColorWorldIF::eRenderingIntent(intent), CM::c_blackPointComp_auto,
                                     CM::c_blackPointComp_auto));
    if (match && temperature > 0.0)
        match->setTemperature(temperature);
    if (match && forceD50White)
        match->setOutputXYZTag(CS::tag_wtpt, cD50White);
    return match;
}

// A step's result in its profile's data colour space: 16 bits a channel (8 for the n-colour spaces), interleaved.
struct Layout {
    CS::eColorSpace space;
    int bits;
    int channels;
};

Layout workingLayout(CS::eColorSpace space) {
    const int bits = space == CS::cs_Lab ? 16 : (CS::isMultiChannelSpace(space) ? 8 : 16);
    return {space, bits, CS::colorChannelsFromSpace(space)};
}

Image workingImage(const Layout& layout, int width, int rows) {
    if (layout.channels < 1)
        return nullptr;
    return Image(tCM_ColorImageIF::createColorImage(width, rows, layout.space, layout.bits, layout.channels, 0, false));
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

// The edge pixels of one band of rows, copied out for the gamut warning's two L*a*b* conversions.
struct EdgePixels {
    int first = 0;
    int rows = 0;
    // Positions within the band, y * width + x.
    std::vector<int> at;
    std::unique_ptr<Gathered> device;
    // Null when the source's L*a*b* is a whole image already.
    std::unique_ptr<Gathered> source;
};

// A 16-bit L*a*b* working image of `width` pixels on `rows` rows.
Image labImage(int width, int rows) {
    return Image(tCM_ColorImageIF::createColorImage(width, rows, CS::cs_Lab, 16, 3, 0, false));
}

// Everything one call makes, then its bands.
class Road {
public:
    Road(const tCM_ColorImageIF& source, QImage& result, const ColorServicesRoad::Request& request)
        : m_source(source)
        , m_result(result)
        , m_request(request)
        , m_width(source.width())
        , m_height(source.height()) {}

    bool run() {
        m_resultView.reset(tCM_ColorImageIF::createColorImage(m_result, CS::cs_RGB));
        m_resultBits = m_result.bits();
        m_resultLine = m_result.bytesPerLine();
        if (!m_resultView || !m_resultBits || m_width != m_result.width() || m_height != m_result.height())
            return false;
        if (m_request.simulatedOut && m_request.targetStep >= 0) {
            *m_request.simulatedOut = QImage(m_width, m_height, QImage::Format_RGB32);
            m_simulatedView.reset(m_request.simulatedOut->isNull()
                                      ? nullptr
                                      : tCM_ColorImageIF::createColorImage(*m_request.simulatedOut, CS::cs_RGB));
            if (!m_simulatedView)
                return false;
        }
        if (!makeMatches() || !collectBuilds())
            return false;
        if (m_labBuilds > 0)
            return runTogether();
        return runBuilds() && prepareWholeSteps() && prepareWholeSourceLab() && runBands();
    }

private:
    const std::vector<Step>& steps() const { return m_request.steps; }
    int stepCount() const { return int(m_request.steps.size()); }
    bool lastStepToResult() const {
        return m_request.toDisplay && !steps().empty() && steps().back().to->dataColorSpace() == CS::cs_RGB;
    }
    const CS* targetProfile() const {
        return m_request.targetStep >= 0 ? steps()[std::size_t(m_request.targetStep)].to : nullptr;
    }

    // The colour matches, made here on one thread: making one copies its profiles, whose lazily filled tables are
    // not for two threads at once.
    bool makeMatches() {
        for (const Step& step : steps()) {
            Match m = makeMatch(*step.from, *step.to, engineIntent(step.intent), step.temperature, step.forceD50White);
            if (!m)
                return false;
            m_matches.push_back(std::move(m));
        }
        const CS* target = targetProfile();
        if (!m_request.gamutWarning || !target || !m_request.sourceProfile)
            return true;
        const CS::eColorSpace space = target->dataColorSpace();
        m_rgbRule = space == CS::cs_RGB;
        m_deviceRule = space == CS::cs_CMYK || CS::isMultiChannelSpace(space);
        if (!m_rgbRule && !m_deviceRule)
            return true; // a gray, L*a*b* or XYZ target shows no warning
        m_lab.reset(CS::createLabProfile());
        if (!m_lab)
            return true; // no warning without the L*a*b* profile, as without a map
        const CS& source = *m_request.sourceProfile;
        m_sourceToLab = makeMatch(source, *m_lab, tCM_ColorWorldIF::ri_RelativeColorimetric,
                                  source.isDCP() ? cCameraTemperature : 0.0, false);
        if (m_rgbRule)
            m_targetToLab = makeMatch(*target, *m_lab, tCM_ColorWorldIF::ri_RelativeColorimetric, 0.0, false);
        // The device rule needs the source's L*a*b* only to look its gamut distance up: a table of the source's
        // conversion serves it (an 8-bit source; a camera profile converts the whole image first).
        if (m_deviceRule && m_sourceToLab && !source.isDCP() && m_source.isByteEntry()) {
            const CM* list[1] = {m_sourceToLab.get()};
            m_labChain.reset(tCM_ColorChainIF::createColorChain(list, 1));
        }
        return true;
    }

    // Collects what is to be made before the bands: the conversions (each built on a thread of its own) and the
    // tables (filled in parts on all of them). The RGB rule's two L*a*b* conversions come first, so that they
    // start first: lcms2 precalculates them on its fine 16-bit grid, the slowest builds of the road.
    bool collectBuilds() {
        const int count = stepCount();
        m_layouts.resize(std::size_t(count));
        for (int i = 0; i < count; ++i)
            m_layouts[std::size_t(i)] = workingLayout(steps()[std::size_t(i)].to->dataColorSpace());
        // One conversion through the chain's table from an 8-bit source to the RGB display, when the target is
        // not RGB and no simulated image is asked for.
        const CS* target = targetProfile();
        const bool chained = target && target->dataColorSpace() != CS::cs_RGB && lastStepToResult() &&
                             !m_simulatedView && m_request.sourceProfile && !m_request.sourceProfile->isDCP() &&
                             m_source.isByteEntry();
        std::vector<std::function<bool()>>& builds = m_builds;
        if (chained) {
            std::vector<const CM*> list;
            for (const Match& m : m_matches)
                list.push_back(m.get());
            m_chain.reset(tCM_ColorChainIF::createColorChain(list.data(), int(list.size())));
        }
        if (m_sourceToLab && !m_labChain)
            builds.push_back([this] {
                Image from = ParallelBands::band(m_source, 0, 1);
                Image to = labImage(m_width, 1);
                if (from && to)
                    m_sourceLabMatch.reset(
                        tCM_ImageMatchIF::createImageMatch(*m_sourceToLab, *from, *to, (long long)m_width * m_height));
                return true;
            });
        if (m_targetToLab)
            builds.push_back([this] {
                const int t = m_request.targetStep;
                Image from = workingImage(m_layouts[std::size_t(t)], m_width, 1);
                Image to = labImage(m_width, 1);
                if (from && to)
                    m_targetLabMatch.reset(
                        tCM_ImageMatchIF::createImageMatch(*m_targetToLab, *from, *to, (long long)m_width * m_height));
                return true;
            });
        // Built while the bands run: the edge pixels wait for them, the conversions do not. A camera-profile
        // source converts its whole image between the builds and the bands, so it waits for everything.
        if (m_rgbRule && !m_chain && !m_request.sourceProfile->isDCP())
            m_labBuilds = int(builds.size());
        // A step whose match cannot convert in bands (a camera-profile input) runs first over the whole image.
        if (!m_chain) {
            m_imageMatches.resize(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                builds.push_back([this, i] {
                    // Layouts only: one row of the images the bands will convert.
                    Image from = i == 0 ? ParallelBands::band(m_source, 0, 1)
                                        : workingImage(m_layouts[std::size_t(i - 1)], m_width, 1);
                    Image to = (i == stepCount() - 1 && lastStepToResult())
                                   ? ParallelBands::band(*m_resultView, 0, 1)
                                   : workingImage(m_layouts[std::size_t(i)], m_width, 1);
                    if (!from || !to)
                        return false;
                    m_imageMatches[std::size_t(i)].reset(tCM_ImageMatchIF::createImageMatch(
                        *m_matches[std::size_t(i)], *from, *to, (long long)m_width * m_height));
                    // Only the first step may start from a camera profile.
                    return m_imageMatches[std::size_t(i)] != nullptr || i == 0;
                });
            }
        }
        // The tables are filled in the same run as the conversions are built: the slow gamut parts first.
        std::vector<Table>& tables = m_tables;
        if (m_deviceRule) {
            m_gamutCheck.reset(
                tCM_GamutCheckIF::createGamutCheck(*targetProfile(), ColorServices::cDeviceGamutTolerance));
            if (m_gamutCheck)
                tables.push_back({[this](int first, int n) { return m_gamutCheck->fillTable(first, n); },
                                  m_gamutCheck->tableParts()});
        }
        if (m_chain)
            tables.push_back(
                {[this](int first, int n) { return m_chain->fillTable(first, n); }, m_chain->tableParts()});
        if (m_labChain)
            tables.push_back(
                {[this](int first, int n) { return m_labChain->fillTable(first, n); }, m_labChain->tableParts()});
        for (const Table& table : tables)
            for (int part = 0; part < table.parts; ++part)
                builds.push_back([&table, part] { return table.fill(part, 1); });
        return true;
    }

    bool runBuilds() {
        return ParallelBands::run(int(m_builds.size()), 1, [this](int first, int n) {
            for (int i = first; i < first + n; ++i)
                if (!m_builds[std::size_t(i)]())
                    return false;
            return true;
        });
    }

    bool runBands() {
        return ParallelBands::runRows(m_width, m_height, [this](int first, int rows) { return band(first, rows); });
    }

    // The builds and the bands in one run: a band starts once every build but the L*a*b* ones is done (they are
    // taken first, so the threads waiting here wait only for builds already running). The edge pixels of the
    // bands that finish before the L*a*b* conversions exist are marked afterwards.
    bool runTogether() {
        const int builds = int(m_builds.size());
        const int rowsPerBand = ParallelBands::bandRows(m_width);
        const int bands = (m_height + rowsPerBand - 1) / rowsPerBand;
        m_buildsLeft = builds - m_labBuilds;
        m_labBuildsLeft.store(m_labBuilds, std::memory_order_relaxed);
        const bool done = ParallelBands::run(builds + bands, 1, [&](int first, int n) {
            for (int i = first; i < first + n; ++i) {
                const bool ok = i < builds
                                    ? build(i)
                                    : bandAfterBuilds((i - builds) * rowsPerBand,
                                                      std::min(rowsPerBand, m_height - (i - builds) * rowsPerBand));
                if (!ok)
                    return false;
            }
            return true;
        });
        if (!done)
            return false;
        // A first step that could not be made for bands: the whole image first, then the bands, as without the
        // L*a*b* conversions running alongside.
        if (m_firstStepWhole)
            return prepareWholeSteps() && prepareWholeSourceLab() && runBands();
        ParallelBands::run(int(m_pendingEdges.size()), 1, [this](int first, int n) {
            for (int i = first; i < first + n; ++i)
                markEdges(*m_pendingEdges[std::size_t(i)]);
            return true;
        });
        return true;
    }

    bool build(int i) {
        const bool ok = m_builds[std::size_t(i)]();
        if (i < m_labBuilds) {
            m_labBuildsLeft.fetch_sub(1, std::memory_order_acq_rel);
            return ok;
        }
        std::lock_guard<std::mutex> lock(m_buildsMutex);
        --m_buildsLeft;
        m_buildFailed = m_buildFailed || !ok;
        m_buildsDone.notify_all();
        return ok;
    }

    bool bandAfterBuilds(int first, int rows) {
        {
            std::unique_lock<std::mutex> lock(m_buildsMutex);
            m_buildsDone.wait(lock, [this] { return m_buildsLeft == 0 || m_buildFailed; });
            if (m_buildFailed)
                return false;
        }
        if (!m_imageMatches.empty() && !m_imageMatches.front()) {
            m_firstStepWhole = true;
            return true;
        }
        return band(first, rows);
    }

    // A first step that cannot run in bands (a camera profile's own rendering first) converts the whole image,
    // its rows in bands of their own matches; the bands of the road then start from its result.
    bool prepareWholeSteps() {
        if (m_chain || m_imageMatches.empty() || m_imageMatches.front())
            return true;
        const Step& step = steps().front();
        const bool toResult = stepCount() == 1 && lastStepToResult();
        if (!toResult) {
            m_wholeFirst = workingImage(m_layouts.front(), m_width, m_height);
            if (!m_wholeFirst)
                return false;
        }
        tCM_ColorImageIF& to = toResult ? *m_resultView : *m_wholeFirst;
        return ColorServices::matchImageInBands(m_source, to, *step.from, *step.to, engineIntent(step.intent),
                                                step.temperature, step.forceD50White,
                                                step.cameraNeutral ? cCameraNeutral : nullptr);
    }

    // The source's L*a*b* of a camera-profile source, for the warning, likewise.
    bool prepareWholeSourceLab() {
        if (!m_sourceToLab || m_sourceLabMatch || m_labChain || !(m_targetLabMatch || m_gamutCheck))
            return true;
        m_wholeSourceLab = labImage(m_width, m_height);
        if (m_wholeSourceLab && !ColorServices::matchImageInBands(
                                    m_source, *m_wholeSourceLab, *m_request.sourceProfile, *m_lab,
                                    tCM_ColorWorldIF::ri_RelativeColorimetric,
                                    m_request.sourceProfile->isDCP() ? cCameraTemperature : 0.0, false, cCameraNeutral))
            m_wholeSourceLab.reset();
        return true;
    }

    // Rows first to first + rows - 1: every step, the copies and the warning.
    bool band(int first, int rows) {
        if (rows < 1)
            return true;
        Image source = ParallelBands::band(m_source, first, rows);
        Image result = ParallelBands::band(*m_resultView, first, rows);
        if (!source || !result)
            return false;
        if (m_chain) {
            if (!m_chain->matchImage(*source, *result))
                return false;
            return warn(*source, nullptr, first, rows);
        }
        std::vector<Image> owned;
        const tCM_ColorImageIF* current = source.get();
        const tCM_ColorImageIF* simulated = nullptr;
        int firstStep = 0;
        if (m_wholeFirst) {
            owned.push_back(ParallelBands::band(*m_wholeFirst, first, rows));
            current = owned.back().get();
            firstStep = 1;
            if (m_request.targetStep == 0)
                simulated = current;
        } else if (!m_imageMatches.empty() && !m_imageMatches.front()) {
            // The first and only step already wrote the result.
            return true;
        }
        bool inResult = false;
        for (int i = firstStep; i < stepCount(); ++i) {
            const bool toResult = i == stepCount() - 1 && lastStepToResult();
            Image to = toResult ? ParallelBands::band(*m_resultView, first, rows)
                                : workingImage(m_layouts[std::size_t(i)], m_width, rows);
            if (!to || !current || !m_imageMatches[std::size_t(i)]->matchImage(*current, *to))
                return false;
            owned.push_back(std::move(to));
            current = owned.back().get();
            inResult = toResult;
            if (i == m_request.targetStep)
                simulated = current;
        }
        if (!inResult && !result->copyFrom_fillChannels(*current))
            return false;
        if (m_simulatedView && simulated) {
            Image out = ParallelBands::band(*m_simulatedView, first, rows);
            if (!out || !out->copyFrom_fillChannels(*simulated))
                return false;
        }
        return warn(*source, simulated, first, rows);
    }

    void paint(int x, int y) {
        auto* line = reinterpret_cast<QRgb*>(m_resultBits + std::ptrdiff_t(y) * m_resultLine);
        line[x] = m_request.warningColor;
    }

    // The gamut warning of a band; what cannot be computed shows no warning, as a missing map does.
    bool warn(const tCM_ColorImageIF& source, const tCM_ColorImageIF* simulated, int first, int rows) {
        if (m_rgbRule && simulated && m_targetToLab)
            rgbWarning(source, *simulated, first, rows);
        else if (m_deviceRule && m_gamutCheck)
            deviceWarning(source, first, rows);
        return true;
    }

    // An RGB target: a pixel with a channel clipped to 0 or full scale whose colour moved (the rule of the map).
    // Its edge pixels are marked at once when the L*a*b* conversions are ready, else kept for afterwards.
    void rgbWarning(const tCM_ColorImageIF& source, const tCM_ColorImageIF& simulated, int first, int rows) {
        std::unique_ptr<EdgePixels> edges = gatherEdges(source, simulated, first, rows);
        if (!edges)
            return;
        if (m_labBuildsLeft.load(std::memory_order_acquire) == 0) {
            markEdges(*edges);
            return;
        }
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pendingEdges.push_back(std::move(edges));
    }

    // The pixels of a band at the edge of the target's gamut, with their source pixels (unless the source's
    // L*a*b* is a whole image already); null when there are none or no room for them.
    std::unique_ptr<EdgePixels> gatherEdges(const tCM_ColorImageIF& source, const tCM_ColorImageIF& simulated,
                                            int first, int rows) {
        auto edges = std::make_unique<EdgePixels>();
        edges->first = first;
        edges->rows = rows;
        std::vector<int>& at = edges->at;
        const int channels = simulated.channels();
        const long long column = simulated.columnOffset(), channel = simulated.channelOffset();
        const bool word = simulated.isWordEntry();
        for (int y = 0; y < rows; ++y) {
            const auto* p = static_cast<const unsigned char*>(simulated.data(y, 0, 0));
            for (int x = 0; x < m_width; ++x, p += column)
                if (ColorServices::atGamutEdge(p, channels, channel, word))
                    at.push_back(y * m_width + x);
        }
        if (at.empty())
            return nullptr;
        const int n = int(at.size());
        edges->device = std::make_unique<Gathered>(simulated, n);
        if (!m_wholeSourceLab)
            edges->source = std::make_unique<Gathered>(source, n);
        if (!edges->device->isValid() || (edges->source && !edges->source->isValid()))
            return nullptr;
        for (int e : at) {
            edges->device->add(simulated, e % m_width, e / m_width);
            if (edges->source)
                edges->source->add(source, e % m_width, e / m_width);
        }
        return edges;
    }

    // Paints the edge pixels whose colour moved by more than the threshold between the source and the target.
    void markEdges(const EdgePixels& edges) {
        if (!m_targetLabMatch || (!m_wholeSourceLab && !m_sourceLabMatch))
            return; // no warning without the L*a*b* conversions, as without a map
        const int n = int(edges.at.size());
        Image targetLab = labImage(n, 1);
        Image wholeLab = m_wholeSourceLab ? ParallelBands::band(*m_wholeSourceLab, edges.first, edges.rows) : nullptr;
        Image sourceLab = wholeLab ? nullptr : labImage(n, 1);
        if (!targetLab || (!wholeLab && (!sourceLab || !edges.source)))
            return;
        if (!m_targetLabMatch->matchImage(*edges.device->image(), *targetLab))
            return;
        if (!wholeLab && !m_sourceLabMatch->matchImage(*edges.source->image(), *sourceLab))
            return;
        const auto* target = static_cast<const unsigned char*>(targetLab->data(0, 0, 0));
        const long long targetColumn = targetLab->columnOffset(), targetChannel = targetLab->channelOffset();
        const tCM_ColorImageIF& from = wholeLab ? *wholeLab : *sourceLab;
        for (int k = 0; k < n; ++k, target += targetColumn) {
            const int x = edges.at[std::size_t(k)] % m_width, y = edges.at[std::size_t(k)] / m_width;
            const auto* origin = static_cast<const unsigned char*>(wholeLab ? from.data(y, x, 0) : from.data(0, k, 0));
            if (ColorServices::movedBeyond(origin, from.channelOffset(), target, targetChannel,
                                           ColorServices::cDeltaEThreshold))
                paint(x, edges.first + y);
        }
    }

    // A printer or other device target: the source colour lies outside the target's gamut.
    void deviceWarning(const tCM_ColorImageIF& source, int first, int rows) {
        Image lab = m_wholeSourceLab ? ParallelBands::band(*m_wholeSourceLab, first, rows) : labImage(m_width, rows);
        Image outside(tCM_ColorImageIF::createColorImage(m_width, rows, CS::cs_GRAY, 8, 1, 0, false));
        if (!lab || !outside)
            return;
        if (!m_wholeSourceLab && !(m_labChain ? m_labChain->matchImage(source, *lab)
                                              : m_sourceLabMatch && m_sourceLabMatch->matchImage(source, *lab)))
            return;
        if (!m_gamutCheck->checkImage(*lab, *outside))
            return;
        for (int y = 0; y < rows; ++y) {
            const auto* marks = static_cast<const unsigned char*>(outside->data(y));
            for (int x = 0; x < m_width; ++x)
                if (marks[x])
                    paint(x, first + y);
        }
    }

    const tCM_ColorImageIF& m_source;
    QImage& m_result;
    const ColorServicesRoad::Request& m_request;
    const int m_width;
    const int m_height;
    Image m_resultView;
    uchar* m_resultBits = nullptr;
    qsizetype m_resultLine = 0;
    Image m_simulatedView;
    std::vector<Match> m_matches;
    std::vector<Layout> m_layouts;
    std::vector<ImageMatch> m_imageMatches;
    std::unique_ptr<tCM_ColorChainIF> m_chain;
    Image m_wholeFirst;
    // The gamut warning.
    bool m_rgbRule = false;
    bool m_deviceRule = false;
    std::unique_ptr<CS> m_lab;
    Match m_sourceToLab;
    Match m_targetToLab;
    ImageMatch m_sourceLabMatch;
    std::unique_ptr<tCM_ColorChainIF> m_labChain;
    ImageMatch m_targetLabMatch;
    std::unique_ptr<tCM_GamutCheckIF> m_gamutCheck;
    Image m_wholeSourceLab;
    // What is made before the bands, the first m_labBuilds of them allowed to finish while the bands run.
    struct Table {
        std::function<bool(int, int)> fill;
        int parts;
    };
    std::vector<Table> m_tables;
    std::vector<std::function<bool()>> m_builds;
    int m_labBuilds = 0;
    std::atomic<int> m_labBuildsLeft{0};
    std::mutex m_buildsMutex;
    std::condition_variable m_buildsDone;
    int m_buildsLeft = 0;
    bool m_buildFailed = false;
    std::atomic<bool> m_firstStepWhole{false};
    std::mutex m_pendingMutex;
    std::vector<std::unique_ptr<EdgePixels>> m_pendingEdges;
};

} // namespace

bool ColorServicesRoad::run(const tCM_ColorImageIF& source, QImage& result, const Request& request) {
    if (source.width() < 1 || source.height() < 1)
        return false;
    for (const Step& step : request.steps)
        if (!step.from || !step.to)
            return false;
    if (request.steps.empty()) {
        // Nothing to convert: the source's red, green and blue (or its gray) as they are.
        Image view(tCM_ColorImageIF::createColorImage(result, tCM_ColorProfileIF::cs_RGB));
        return view && ParallelBands::runRows(source.width(), source.height(), [&](int first, int rows) {
                   Image from = ParallelBands::band(source, first, rows);
                   Image to = ParallelBands::band(*view, first, rows);
                   return from && to && to->copyFrom_fillChannels(*from);
               });
    }
    if (request.gamutWarning && !request.sourceProfile)
        return false;
    Road road(source, result, request);
    return road.run();
}
