#include "tCM_GamutCheckIF.h"

#include "tCM_ColorChainIF.h"
#include "tCM_ColorImageIF.h"
#include "tCM_ColorMatch.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorWorld_MAX.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using LabColor = tCM_ColorimetryIF::LabColor;

// Points a channel of the table (over the 16-bit L*a*b* encoding, or over a source's 8-bit values); a slice is the
// points of one value of the first channel.
constexpr int cPoints = 33;
constexpr int cPerSlice = cPoints * cPoints;
// Distances beyond the tolerance plus this are all alike to the check: the table keeps them at that, and the
// search does not refine colours its first guess already puts that far out (a table cell spans less than this,
// so no cell across the gamut's edge holds such a point).
constexpr double cFar = 20.0;
// A first guess this close is a reproducible colour.
constexpr double cClose = 0.05;
constexpr int cIterations = 12;
// Forward-difference step on the normalised device values.
constexpr float cStep = 1.0f / 256.0f;

inline float clamp01(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// L*a*b* on the float transforms' normalised encoding and back.
void encodeLab(const LabColor& lab, float* v) {
    v[0] = float(lab.L / 100.0);
    v[1] = float((lab.a + 128.0) / 255.0);
    v[2] = float((lab.b + 128.0) / 255.0);
}
LabColor decodeLab(const float* v) {
    return {double(v[0]) * 100.0, double(v[1]) * 255.0 - 128.0, double(v[2]) * 255.0 - 128.0};
}

// Solves the n x n system a x = b in place (a row-major, n at most 15) by Gaussian elimination with partial
// pivoting; a zero pivot leaves that unknown at 0.
void solve(double* a, double* b, double* x, int n) {
    for (int i = 0; i < n; ++i) {
        int pivot = i;
        for (int r = i + 1; r < n; ++r)
            if (std::fabs(a[r * n + i]) > std::fabs(a[pivot * n + i]))
                pivot = r;
        if (pivot != i) {
            for (int c = 0; c < n; ++c)
                std::swap(a[i * n + c], a[pivot * n + c]);
            std::swap(b[i], b[pivot]);
        }
        const double p = a[i * n + i];
        if (std::fabs(p) < 1e-12)
            continue;
        for (int r = i + 1; r < n; ++r) {
            const double f = a[r * n + i] / p;
            for (int c = i; c < n; ++c)
                a[r * n + c] -= f * a[i * n + c];
            b[r] -= f * b[i];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        const double p = a[i * n + i];
        double s = b[i];
        for (int c = i + 1; c < n; ++c)
            s -= a[i * n + c] * x[c];
        x[i] = std::fabs(p) < 1e-12 ? 0.0 : s / p;
    }
}

class tCM_GamutCheck : public tCM_GamutCheckIF {
public:
    tCM_GamutCheck(std::unique_ptr<tCM_ColorMatchIF> toDevice, std::unique_ptr<tCM_ColorMatchIF> toLab,
                   const tCM_ColorWorld_MAX& forward, const tCM_ColorWorld_MAX& backward, double tolerance,
                   double renderingTolerance, const tCM_ColorChainIF* source)
        : m_source(source)
        , m_toDevice(std::move(toDevice))
        , m_toLab(std::move(toLab))
        , m_forward(forward)
        , m_backward(backward)
        , m_channels(forward.outputChannels())
        , m_channelCount(static_cast<std::size_t>(m_channels))
        , m_tolerance(tolerance)
        , m_renderingTolerance(renderingTolerance)
        , m_table(std::size_t(cPoints) * cPerSlice, 0.0f)
        , m_lab(m_table.size() * 3)
        , m_device(m_table.size() * m_channelCount)
        , m_first(m_table.size())
        , m_sliceOnce(new std::once_flag[cPoints])
        , m_sliceMade(cPoints, 0)
        , m_filled(new std::atomic<bool>[cPoints]) {
        for (int i = 0; i < cPoints; ++i)
            m_filled[std::size_t(i)].store(false, std::memory_order_relaxed);
    }

    double tolerance() const override { return m_tolerance; }
    double renderingTolerance() const override { return m_renderingTolerance; }

    double distance(const LabColor& lab) const override {
        std::vector<float> device(m_channelCount);
        const double first = roundTrip(lab, device.data());
        return first < 0.0 ? first : refine(lab, device.data(), first);
    }

    double renderingError(const LabColor& lab) const override {
        std::vector<float> device(m_channelCount);
        return roundTrip(lab, device.data());
    }

    int tableParts() const override { return cPoints; }

    bool fillTable(int firstPart, int parts) override {
        if (firstPart < 0 || parts < 0 || firstPart + parts > cPoints)
            return false;
        for (int part = firstPart; part < firstPart + parts; ++part) {
            // A part's points are corners of cells shared with the neighbouring parts: their round trips decide
            // which of its points need the search.
            for (int slice = std::max(0, part - 1); slice <= std::min(cPoints - 1, part + 1); ++slice)
                if (!roundTrips(slice))
                    return false;
            float* cell = m_table.data() + std::size_t(part) * cPerSlice;
            for (int j = 0; j < cPoints; ++j)
                for (int k = 0; k < cPoints; ++k) {
                    const std::size_t at = index(part, j, k);
                    const double first = m_first[at];
                    double beyond;
                    if (nearTheLimit(part, j, k)) {
                        // How far beyond the nearer of the two limits, so that the check is one interpolation.
                        std::vector<float> device(m_device.begin() + std::ptrdiff_t(at * m_channelCount),
                                                  m_device.begin() + std::ptrdiff_t((at + 1) * m_channelCount));
                        const double d = refine(decodeLab(&m_lab[at * 3]), device.data(), first);
                        beyond = std::max(d - m_tolerance, first - m_renderingTolerance);
                    } else {
                        // Every cell around it lies wholly on one side: only the side counts, which the round trip
                        // tells (a distance never exceeds it).
                        beyond =
                            side(at) > 0 ? first - std::min(m_tolerance, m_renderingTolerance) : first - m_tolerance;
                    }
                    cell[std::size_t(j) * cPoints + std::size_t(k)] = float(std::clamp(beyond, -m_tolerance, cFar));
                }
            m_filled[std::size_t(part)].store(true, std::memory_order_release);
        }
        return true;
    }

    bool checkImage(const tCM_ColorImageIF& image, tCM_ColorImageIF& outside) const override {
        const bool fits = m_source ? image.isByteEntry() && image.bitsPerChannel() == 8
                                   : image.isWordEntry() && image.bitsPerChannel() == 16;
        if (!fits || image.width() != outside.width() || image.height() != outside.height() || image.channels() < 3 ||
            !outside.isByteEntry() || outside.channels() < 1)
            return false;
        for (int i = 0; i < cPoints; ++i)
            if (!m_filled[std::size_t(i)].load(std::memory_order_acquire))
                return false;
        if (m_source)
            check<std::uint8_t>(image, outside);
        else
            check<std::uint16_t>(image, outside);
        return true;
    }

private:
    static std::size_t index(int slice, int j, int k) {
        return std::size_t(slice) * cPerSlice + std::size_t(j) * cPoints + std::size_t(k);
    }

    // The round trip of every point of one slice of the table, made once by whichever part needs it first: the
    // points' colours, their device values and how far the tables move them.
    bool roundTrips(int slice) {
        std::call_once(m_sliceOnce[std::size_t(slice)], [this, slice] {
            std::vector<float> points(std::size_t(cPerSlice) * 3), back(points.size());
            float* lab = &m_lab[index(slice, 0, 0) * 3];
            float* device = &m_device[index(slice, 0, 0) * m_channelCount];
            // The points are the encodings i * 65535 / 32 (16-bit L*a*b*) or i * 255 / 32 (the source's 8-bit
            // values), which are the normalised values i / 32.
            float* p = points.data();
            for (int j = 0; j < cPoints; ++j)
                for (int k = 0; k < cPoints; ++k) {
                    *p++ = float(slice) / float(cPoints - 1);
                    *p++ = float(j) / float(cPoints - 1);
                    *p++ = float(k) / float(cPoints - 1);
                }
            if (!m_source)
                std::copy(points.begin(), points.end(), lab);
            else if (!m_source->matchNormalized(points.data(), lab, cPerSlice))
                return;
            if (!m_forward.matchNormalized(lab, device, cPerSlice))
                return;
            for (std::size_t i = 0; i < std::size_t(cPerSlice) * m_channelCount; ++i)
                device[i] = clamp01(device[i]);
            if (!m_backward.matchNormalized(device, back.data(), cPerSlice))
                return;
            for (std::size_t i = 0; i < std::size_t(cPerSlice); ++i)
                m_first[index(slice, 0, 0) + i] =
                    tCM_ColorimetryIF::deltaE76(decodeLab(lab + i * 3), decodeLab(back.data() + i * 3));
            m_sliceMade[std::size_t(slice)] = 1;
        });
        return m_sliceMade[std::size_t(slice)] != 0;
    }

    // Which side of the limits a point lies on by its round trip alone: outside (1) when the tables move it
    // beyond the rendering tolerance or too far for the search to matter, inside (-1) when they move it no further
    // than the tolerance (its distance is no larger), else undecided (0).
    int side(std::size_t at) const {
        const double first = m_first[at];
        if (first > m_renderingTolerance || first >= m_tolerance + cFar)
            return 1;
        return first <= m_tolerance ? -1 : 0;
    }

    // Whether a point is a corner of a cell whose corners are not all known to lie on one side: there its value
    // decides the interpolation, and the search must find its distance.
    bool nearTheLimit(int slice, int j, int k) const {
        for (int s = std::max(0, slice - 1); s <= std::min(cPoints - 2, slice); ++s)
            for (int a = std::max(0, j - 1); a <= std::min(cPoints - 2, j); ++a)
                for (int b = std::max(0, k - 1); b <= std::min(cPoints - 2, k); ++b) {
                    const int first = side(index(s, a, b));
                    if (first == 0)
                        return true;
                    for (int corner = 1; corner < 8; ++corner)
                        if (side(index(s + (corner >> 2), a + ((corner >> 1) & 1), b + (corner & 1))) != first)
                            return true;
                }
        return false;
    }

    // The table's answer for every pixel of an image of Sample values.
    template <typename Sample>
    void check(const tCM_ColorImageIF& image, tCM_ColorImageIF& outside) const {
        const long long column = image.columnOffset();
        const long long channel = image.channelOffset();
        const long long outColumn = outside.columnOffset();
        const float* table = m_table.data();
        constexpr std::ptrdiff_t sx = cPoints * cPoints, sy = cPoints;
        constexpr float scale = float(cPoints - 1) / float(std::numeric_limits<Sample>::max());
        for (int y = 0; y < image.height(); ++y) {
            const auto* s = static_cast<const unsigned char*>(image.data(y));
            auto* o = static_cast<unsigned char*>(outside.data(y));
            for (int x = 0; x < image.width(); ++x, s += column, o += outColumn) {
                Sample w[3];
                for (int c = 0; c < 3; ++c)
                    std::memcpy(&w[c], s + c * channel, sizeof(Sample));
                float f[3];
                int i[3];
                for (int c = 0; c < 3; ++c) {
                    const float p = float(w[c]) * scale;
                    i[c] = std::min(int(p), cPoints - 2);
                    f[c] = p - float(i[c]);
                }
                // Trilinear between the eight points of the cell.
                const float* n = table + i[0] * sx + i[1] * sy + i[2];
                const float c00 = n[0] + (n[1] - n[0]) * f[2];
                const float c01 = n[sy] + (n[sy + 1] - n[sy]) * f[2];
                const float c10 = n[sx] + (n[sx + 1] - n[sx]) * f[2];
                const float c11 = n[sx + sy] + (n[sx + sy + 1] - n[sx + sy]) * f[2];
                const float c0 = c00 + (c01 - c00) * f[1];
                const float c1 = c10 + (c11 - c10) * f[1];
                *o = c0 + (c1 - c0) * f[0] > 0.0f ? 255 : 0;
            }
        }
    }

    // The colour to the device and back through the tables (the device values clamped to their range, left in
    // device): how far it moved, or -1 when the tables refuse.
    double roundTrip(const LabColor& lab, float* device) const {
        float v[3], back[3];
        encodeLab(lab, v);
        if (!m_forward.matchNormalized(v, device, 1))
            return -1.0;
        for (std::size_t c = 0; c < m_channelCount; ++c)
            device[c] = clamp01(device[c]);
        if (!m_backward.matchNormalized(device, back, 1))
            return -1.0;
        return tCM_ColorimetryIF::deltaE76(lab, decodeLab(back));
    }

    // The smallest distance from lab to a colour of the device-to-PCS tables, starting from device (the
    // inverse tables' answer, whose colour lies `first` away); damped Gauss-Newton with the device values kept
    // in range.
    double refine(const LabColor& lab, float* device, double first) const {
        if (first <= cClose || first >= m_tolerance + cFar)
            return first;
        const int n = m_channels;
        const std::size_t un = static_cast<std::size_t>(n);
        std::vector<float> probes((un + 1) * un), colours((un + 1) * 3), trial(un);
        std::vector<double> jacobian(3 * un), normal(un * un), rhs(un), step(un);
        double best = first;
        double lambda = 1e-3;
        for (int iteration = 0; iteration < cIterations && best > cClose; ++iteration) {
            // The colour here and one step along each device channel (inwards at the top of the range).
            for (int p = 0; p <= n; ++p)
                for (int c = 0; c < n; ++c) {
                    float v = device[c];
                    if (p == c + 1)
                        v += v + cStep <= 1.0f ? cStep : -cStep;
                    probes[std::size_t(p) * n + c] = v;
                }
            if (!m_backward.matchNormalized(probes.data(), colours.data(), n + 1))
                return best;
            const LabColor here = decodeLab(colours.data());
            for (int c = 0; c < n; ++c) {
                const LabColor moved = decodeLab(colours.data() + std::size_t(c + 1) * 3);
                const double h = double(probes[std::size_t(c + 1) * n + c] - device[c]);
                jacobian[std::size_t(c)] = (moved.L - here.L) / h;
                jacobian[std::size_t(n + c)] = (moved.a - here.a) / h;
                jacobian[std::size_t(2 * n + c)] = (moved.b - here.b) / h;
            }
            const double r[3] = {lab.L - here.L, lab.a - here.a, lab.b - here.b};
            bool improved = false;
            for (int attempt = 0; attempt < 6 && !improved; ++attempt) {
                for (int i = 0; i < n; ++i) {
                    for (int j = 0; j < n; ++j) {
                        double s = 0.0;
                        for (int k = 0; k < 3; ++k)
                            s += jacobian[std::size_t(k * n + i)] * jacobian[std::size_t(k * n + j)];
                        normal[std::size_t(i * n + j)] = s;
                    }
                    double s = 0.0;
                    for (int k = 0; k < 3; ++k)
                        s += jacobian[std::size_t(k * n + i)] * r[k];
                    rhs[std::size_t(i)] = s;
                    normal[std::size_t(i * n + i)] += lambda * (normal[std::size_t(i * n + i)] + 1e-6);
                }
                solve(normal.data(), rhs.data(), step.data(), n);
                for (int c = 0; c < n; ++c)
                    trial[std::size_t(c)] = clamp01(device[c] + float(step[std::size_t(c)]));
                float colour[3];
                if (!m_backward.matchNormalized(trial.data(), colour, 1))
                    return best;
                const double e = tCM_ColorimetryIF::deltaE76(lab, decodeLab(colour));
                if (e < best - 1e-4) {
                    best = e;
                    std::copy(trial.begin(), trial.end(), device);
                    improved = true;
                    lambda = std::max(lambda * 0.3, 1e-6);
                } else {
                    lambda *= 10.0;
                }
            }
            if (!improved)
                break;
        }
        return best;
    }

    // The source's space the table is sampled over, or null for L*a*b*; the caller's.
    const tCM_ColorChainIF* const m_source;
    // The matches own the worlds below.
    const std::unique_ptr<tCM_ColorMatchIF> m_toDevice;
    const std::unique_ptr<tCM_ColorMatchIF> m_toLab;
    const tCM_ColorWorld_MAX& m_forward;
    const tCM_ColorWorld_MAX& m_backward;
    const int m_channels;
    const std::size_t m_channelCount;
    const double m_tolerance;
    const double m_renderingTolerance;
    std::vector<float> m_table;
    // What the table is filled from: each point's colour (normalised L*a*b*), device values and round trip, made a
    // slice at a time.
    std::vector<float> m_lab;
    std::vector<float> m_device;
    std::vector<double> m_first;
    std::unique_ptr<std::once_flag[]> m_sliceOnce;
    // One byte a slice: set by the part that made it, read by the others after its once-flag.
    std::vector<char> m_sliceMade;
    std::unique_ptr<std::atomic<bool>[]> m_filled;
};

} // namespace

namespace {

tCM_GamutCheckIF* makeGamutCheck(const tCM_ColorProfileIF& device, double tolerance, double renderingTolerance,
                                 const tCM_ColorChainIF* source) {
    const CS::eColorSpace space = device.dataColorSpace();
    if (space == CS::cs_Lab || space == CS::cs_XYZ || device.isDCP() || !(tolerance >= 0.0) ||
        !(renderingTolerance >= 0.0))
        return nullptr;
    std::unique_ptr<CS> lab(CS::createLabProfile());
    if (!lab)
        return nullptr;
    const auto relative = tCM_ColorWorldIF::ri_RelativeColorimetric;
    std::unique_ptr<tCM_ColorMatchIF> toDevice(tCM_ColorMatchIF::createColorMatch(
        *lab, device, relative, tCM_ColorMatchIF::c_blackPointComp_auto, tCM_ColorMatchIF::c_blackPointComp_auto));
    std::unique_ptr<tCM_ColorMatchIF> toLab(tCM_ColorMatchIF::createColorMatch(
        device, *lab, relative, tCM_ColorMatchIF::c_blackPointComp_auto, tCM_ColorMatchIF::c_blackPointComp_auto));
    const auto* forwardMatch = dynamic_cast<const tCM_ColorMatch*>(toDevice.get());
    const auto* backwardMatch = dynamic_cast<const tCM_ColorMatch*>(toLab.get());
    if (!forwardMatch || !backwardMatch)
        return nullptr;
    const auto* forward = dynamic_cast<const tCM_ColorWorld_MAX*>(forwardMatch->directWorld());
    const auto* backward = dynamic_cast<const tCM_ColorWorld_MAX*>(backwardMatch->directWorld());
    if (!forward || !backward || !tCM_ColorWorld_MAX::buildFloatTransforms({forward, backward}) ||
        forward->inputChannels() != 3 || backward->outputChannels() != 3 ||
        forward->outputChannels() != backward->inputChannels() || forward->outputChannels() < 1 ||
        forward->outputChannels() > 15)
        return nullptr;
    return new (std::nothrow) tCM_GamutCheck(std::move(toDevice), std::move(toLab), *forward, *backward, tolerance,
                                             renderingTolerance, source);
}

} // namespace

tCM_GamutCheckIF* tCM_GamutCheckIF::createGamutCheck(const tCM_ColorProfileIF& device, double tolerance,
                                                     double renderingTolerance) {
    return makeGamutCheck(device, tolerance, renderingTolerance, nullptr);
}

tCM_GamutCheckIF* tCM_GamutCheckIF::createGamutCheck(const tCM_ColorProfileIF& device, double tolerance,
                                                     double renderingTolerance, const tCM_ColorChainIF& sourceToLab) {
    if (sourceToLab.inputChannels() != 3 || sourceToLab.outputChannels() != 3)
        return nullptr;
    return makeGamutCheck(device, tolerance, renderingTolerance, &sourceToLab);
}

bool tCM_GamutCheckIF::isTableBased(const tCM_ColorProfileIF& device) {
    const auto* icc = dynamic_cast<const tCM_ColorProfile_MAX*>(&device);
    const cmsHPROFILE h = icc ? icc->iccProfile() : nullptr;
    if (!h)
        return false;
    // LittleCMS takes a profile's way to the device from its PCS-to-device tags when it has any (falling back to
    // the perceptual one for a missing intent), and from the matrix and curves only without them.
    static const cmsTagSignature toDevice[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag, cmsSigBToD0Tag,
                                               cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag};
    return std::any_of(std::begin(toDevice), std::end(toDevice), [h](cmsTagSignature tag) { return cmsIsTag(h, tag); });
}
