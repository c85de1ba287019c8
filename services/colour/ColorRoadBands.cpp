#include "ColorRoadBands.h"

#include "ParallelBands.h"
#include "tCM_ColorChainIF.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ImageMatchIF.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using CM = tCM_ColorMatchIF;
using Image = std::unique_ptr<tCM_ColorImageIF>;
using Step = ColorRoadPlan::Step;

// A step whose input is a camera profile renders through the profile's own tables, which are not for two threads
// at once: the whole image is converted in as many bands as make work worth a thread (a band of fewer pixels
// would also take another path than the whole image), each through a match of its own made here on one thread.
bool convertWhole(const Step& step, std::unique_ptr<CM> match, const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) {
    const int width = src.width();
    const int height = src.height();
    constexpr long long cMinBandPixels = 256 * 1024;
    const int bands = int(std::clamp((long long)width * height / cMinBandPixels, 1LL,
                                     (long long)std::min(ParallelBands::maxThreads(), height)));
    std::vector<std::unique_ptr<CM>> matches;
    matches.push_back(std::move(match));
    for (int i = 1; i < bands; ++i) {
        matches.push_back(step.makeMatch());
        if (!matches.back())
            return false;
    }
    return ParallelBands::run(bands, 1, [&](int band, int) {
        const int first = int((long long)height * band / bands);
        const int rows = int((long long)height * (band + 1) / bands) - first;
        Image from = ParallelBands::band(src, first, rows);
        Image to = ParallelBands::band(dst, first, rows);
        return rows == 0 || (from && to && matches[std::size_t(band)]->matchImage(*from, *to, step.cameraNeutral));
    });
}

// Everything one call makes, then its bands.
class Road {
public:
    Road(const ColorRoadPlan& plan, const tCM_ColorImageIF& source, tCM_ColorImageIF& result,
         tCM_ColorImageIF* simulated, const GamutWarning::Marks* marks)
        : m_plan(plan)
        , m_source(source)
        , m_result(result)
        , m_simulated(plan.targetStep() >= 0 ? simulated : nullptr)
        , m_marks(marks)
        , m_width(source.width())
        , m_height(source.height()) {}

    bool run() {
        if (!makeMatches())
            return false;
        ColorRoadBands::Phases phases;
        collectBuilds(phases);
        phases.wholeCount = [this] { return wholeCount(); };
        phases.whole = [this](int) { return whole(); };
        const int rowsPerBand = ParallelBands::bandRows(m_width);
        phases.bands = (m_height + rowsPerBand - 1) / rowsPerBand;
        phases.band = [this, rowsPerBand](int i) {
            const int first = i * rowsPerBand;
            return band(first, std::min(rowsPerBand, m_height - first), i);
        };
        if (m_warning && m_warning->needsDevice())
            phases.afterBands = [this](int i) {
                m_warning->markKept(i);
                return true;
            };
        return ColorRoadBands::runPhases(std::move(phases));
    }

private:
    const std::vector<Step>& steps() const { return m_plan.steps(); }
    int stepCount() const { return int(m_plan.steps().size()); }

    // The colour matches, made here on one thread: making one copies its profiles, whose lazily filled tables are
    // not for two threads at once.
    bool makeMatches() {
        for (const Step& step : steps()) {
            std::unique_ptr<CM> m = step.makeMatch();
            if (!m)
                return false;
            m_matches.push_back(std::move(m));
        }
        const CS* target = m_plan.target();
        if (!m_marks || !target)
            return true;
        Image deviceRow = ColorRoadPlan::workingImage(*target, m_width, 1);
        m_warning = std::make_unique<GamutWarning>(m_plan.source(), *target, ParallelBands::band(m_source, 0, 1),
                                                   std::move(deviceRow), m_width, m_height, *m_marks);
        if (!m_warning->isActive())
            m_warning.reset();
        return true;
    }

    // What is made before the bands: the conversions (each built as a piece of its own) and the tables (filled
    // in parts). The gamut warning's L*a*b* conversions come first, so that they start first.
    void collectBuilds(ColorRoadBands::Phases& phases) {
        if (m_warning)
            phases.late = m_warning->lateBuilds();
        // One conversion through the chain's table from an 8-bit source to the RGB display, when no simulated
        // image is asked for and the steps are tables: to a target that is not RGB, or from a CMYK source (its
        // proof as much as its original half), unless the warning looks at the target's own values.
        const CS* target = m_plan.target();
        const bool fromInks = m_plan.source().dataColorSpace() == CS::cs_CMYK;
        const bool tables = (target && target->dataColorSpace() != CS::cs_RGB) || fromInks;
        const bool chained = tables && m_plan.toDisplay() && m_plan.writesResult() && !m_simulated &&
                             !m_plan.source().isDCP() && m_source.isByteEntry() &&
                             !(m_warning && m_warning->needsDevice());
        if (chained) {
            std::vector<const CM*> list;
            for (const std::unique_ptr<CM>& m : m_matches)
                list.push_back(m.get());
            m_chain.reset(tCM_ColorChainIF::createColorChain(list.data(), int(list.size())));
        }
        if (!m_chain) {
            m_imageMatches.resize(std::size_t(stepCount()));
            for (int i = 0; i < stepCount(); ++i)
                phases.builds.push_back([this, i] {
                    // Layouts only: one row of the images the bands will convert.
                    Image from = i == 0 ? ParallelBands::band(m_source, 0, 1)
                                        : ColorRoadPlan::workingImage(*steps()[std::size_t(i - 1)].to, m_width, 1);
                    Image to = intoResult(i) ? ParallelBands::band(m_result, 0, 1)
                                             : ColorRoadPlan::workingImage(*steps()[std::size_t(i)].to, m_width, 1);
                    if (!from || !to)
                        return false;
                    m_imageMatches[std::size_t(i)].reset(tCM_ImageMatchIF::createImageMatch(
                        *m_matches[std::size_t(i)], *from, *to, (long long)m_width * m_height));
                    // Only the first step may start from a camera profile: it converts the whole image first.
                    return m_imageMatches[std::size_t(i)] != nullptr || i == 0;
                });
        }
        if (m_warning) {
            std::vector<std::function<bool()>> warningBuilds = m_warning->builds();
            phases.builds.insert(phases.builds.begin(), warningBuilds.begin(), warningBuilds.end());
        }
        // A chain of the same steps as an earlier call's comes with its table filled.
        if (m_chain && !m_chain->isFilled())
            for (int part = 0; part < m_chain->tableParts(); ++part)
                phases.builds.push_back([this, part] { return m_chain->fillTable(part, 1); });
    }

    bool intoResult(int step) const { return step == stepCount() - 1 && m_plan.writesResult(); }
    bool firstStepWhole() const { return !m_chain && !m_imageMatches.empty() && !m_imageMatches.front(); }

    // Asked once the builds are done: the first step over the whole image when it cannot run in bands, and the
    // warning's L*a*b* of a camera-profile source. One piece for both, one after the other: each is a run of its
    // own over all the threads, and both make matches from the same source profile.
    int wholeCount() const { return firstStepWhole() || (m_warning && m_warning->needsWholeSourceLab()) ? 1 : 0; }

    bool whole() {
        if (m_warning && m_warning->needsWholeSourceLab())
            ColorRoadBands::makeWholeSourceLab(*m_warning, m_source);
        if (!firstStepWhole())
            return true;
        const Step& step = steps().front();
        if (!intoResult(0)) {
            m_wholeFirst = ColorRoadPlan::workingImage(*step.to, m_width, m_height);
            if (!m_wholeFirst)
                return false;
        }
        return convertWhole(step, step.makeMatch(), m_source, intoResult(0) ? m_result : *m_wholeFirst);
    }

    // Rows first to first + rows - 1: every step, the copies and the warning.
    bool band(int first, int rows, int index) {
        if (rows < 1)
            return true;
        Image source = ParallelBands::band(m_source, first, rows);
        Image result = ParallelBands::band(m_result, first, rows);
        if (!source || !result)
            return false;
        if (m_chain) {
            if (!m_chain->matchImage(*source, *result))
                return false;
            if (m_warning)
                m_warning->markBand(index, *source, nullptr, first, rows);
            return true;
        }
        std::vector<Image> owned;
        const tCM_ColorImageIF* current = source.get();
        const tCM_ColorImageIF* simulated = nullptr;
        int firstStep = 0;
        if (m_wholeFirst) {
            owned.push_back(ParallelBands::band(*m_wholeFirst, first, rows));
            current = owned.back().get();
            firstStep = 1;
            if (m_plan.targetStep() == 0)
                simulated = current;
        } else if (firstStepWhole()) {
            // The first and only step already wrote the result.
            return true;
        }
        bool inResult = false;
        for (int i = firstStep; i < stepCount(); ++i) {
            Image to = intoResult(i) ? ParallelBands::band(m_result, first, rows)
                                     : ColorRoadPlan::workingImage(*steps()[std::size_t(i)].to, m_width, rows);
            if (!to || !current || !m_imageMatches[std::size_t(i)]->matchImage(*current, *to))
                return false;
            owned.push_back(std::move(to));
            current = owned.back().get();
            inResult = intoResult(i);
            if (i == m_plan.targetStep())
                simulated = current;
        }
        if (!inResult && !result->copyFrom_fillChannels(*current))
            return false;
        if (m_simulated && simulated) {
            Image out = ParallelBands::band(*m_simulated, first, rows);
            if (!out || !out->copyFrom_fillChannels(*simulated))
                return false;
        }
        if (m_warning)
            m_warning->markBand(index, *source, simulated, first, rows);
        return true;
    }

    const ColorRoadPlan& m_plan;
    const tCM_ColorImageIF& m_source;
    tCM_ColorImageIF& m_result;
    tCM_ColorImageIF* const m_simulated;
    const GamutWarning::Marks* const m_marks;
    const int m_width;
    const int m_height;
    std::vector<std::unique_ptr<CM>> m_matches;
    std::vector<std::unique_ptr<tCM_ImageMatchIF>> m_imageMatches;
    std::unique_ptr<tCM_ColorChainIF> m_chain;
    Image m_wholeFirst;
    std::unique_ptr<GamutWarning> m_warning;
};

} // namespace

bool ColorRoadBands::runPhases(Phases phases) {
    enum { Late, Builds, Whole, Bands, AfterBands };
    const auto pieces = [](std::vector<std::function<bool()>> list) {
        ParallelBands::Phase phase;
        phase.pieces = int(list.size());
        phase.work = [list = std::move(list)](int i) { return list[std::size_t(i)](); };
        return phase;
    };
    std::vector<ParallelBands::Phase> run(5);
    run[Late] = pieces(std::move(phases.late));
    run[Builds] = pieces(std::move(phases.builds));
    run[Whole].count = std::move(phases.wholeCount);
    run[Whole].work = std::move(phases.whole);
    run[Whole].after = {Builds};
    run[Bands].pieces = phases.bands;
    run[Bands].work = std::move(phases.band);
    run[Bands].after = {Builds, Whole};
    run[AfterBands].pieces = phases.afterBands ? phases.bands : 0;
    run[AfterBands].work = std::move(phases.afterBands);
    run[AfterBands].after = {Late, Bands};
    if (!run[Whole].count)
        run[Whole].count = [] { return 0; };
    return ParallelBands::run(std::move(run));
}

bool ColorRoadBands::run(const ColorRoadPlan& plan, const tCM_ColorImageIF& source, tCM_ColorImageIF& result,
                         tCM_ColorImageIF* simulated, const GamutWarning::Marks* marks) {
    const int width = source.width();
    const int height = source.height();
    if (width < 1 || height < 1 || result.width() != width || result.height() != height)
        return false;
    if (simulated && (simulated->width() != width || simulated->height() != height))
        return false;
    for (const Step& step : plan.steps())
        if (!step.from || !step.to)
            return false;
    if (plan.steps().empty()) {
        // Nothing to convert: the source's channels as they are.
        return ParallelBands::runRows(width, height, [&](int first, int rows) {
            Image from = ParallelBands::band(source, first, rows);
            Image to = ParallelBands::band(result, first, rows);
            return from && to && to->copyFrom_fillChannels(*from);
        });
    }
    Road road(plan, source, result, simulated, marks);
    return road.run();
}

void ColorRoadBands::makeWholeSourceLab(GamutWarning& warning, const tCM_ColorImageIF& source) {
    Image lab = warning.wholeSourceLabImage();
    // A warning without its source's L*a*b* marks nothing, as a missing map does.
    if (lab && run(warning.sourceLabPlan(), source, *lab))
        warning.takeWholeSourceLab(std::move(lab));
}

bool ColorRoadBands::markWarning(GamutWarning& warning, const tCM_ColorImageIF& source,
                                 const tCM_ColorImageIF& device) {
    const int width = device.width();
    const int height = device.height();
    if (!warning.isActive() || source.width() != width || source.height() != height)
        return false;
    Phases phases;
    phases.late = warning.lateBuilds();
    phases.builds = warning.builds();
    phases.wholeCount = [&warning] { return warning.needsWholeSourceLab() ? 1 : 0; };
    phases.whole = [&warning, &source](int) {
        makeWholeSourceLab(warning, source);
        return true;
    };
    const int rowsPerBand = ParallelBands::bandRows(width);
    phases.bands = (height + rowsPerBand - 1) / rowsPerBand;
    phases.band = [&, rowsPerBand](int i) {
        const int first = i * rowsPerBand;
        const int rows = std::min(rowsPerBand, height - first);
        Image from = ParallelBands::band(source, first, rows);
        Image converted = ParallelBands::band(device, first, rows);
        if (!from || !converted)
            return false;
        warning.markBand(i, *from, converted.get(), first, rows);
        return true;
    };
    if (warning.needsDevice())
        phases.afterBands = [&warning](int i) {
            warning.markKept(i);
            return true;
        };
    return runPhases(std::move(phases)) && warning.wasReady();
}
