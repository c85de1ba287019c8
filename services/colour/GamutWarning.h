#pragma once

#include "ColorRoadPlan.h"

#include <QImage>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CmykGamutTable;
class tCM_ColorChainIF;
class tCM_ColorImageIF;
class tCM_ColorMatchIF;
class tCM_ColorProfileIF;
class tCM_GamutCheckIF;
class tCM_ImageMatchIF;

// Which pixels of a proof show a colour the output profile cannot reproduce, by one of two rules chosen by the
// output: its data colour space (that of the converted, device image) and how it reaches its device values:
//  - an RGB output of matrix and curves (the edge rule): a pixel with a channel at 0 or full scale after the
//    conversion whose colour moved by more than the threshold (CIE 1976, in L*a*b*) between the source and the
//    output. A matrix output clips what it cannot reproduce to the edge of its range, and nothing else;
//  - an output of tables, RGB (a printer's, a lab's) as much as CMYK or n-colour (the device rule): the source
//    colour lies further than the tolerance outside what the output's tables reproduce, or its tables send it
//    visibly elsewhere (tCM_GamutCheckIF). Tables rarely land exactly on the edge of the device's range for a
//    colour they cannot reproduce, and a printer that lays down no black for light and mid tones leaves a channel
//    at 0 nearly everywhere, so the edge rule would miss the first and mark colours well inside on the second.
//    The check is sampled over a three-channel or a CMYK (CmykGamutTable) 8-bit source's own values, else over
//    L*a*b*.
// Any other output (gray, L*a*b*, XYZ) shows no warning, nor does one whose L*a*b* conversions or gamut check
// cannot be made. The colours are taken to L*a*b* as the road tells colours (ColorRoadPlan::sourceColour and
// targetColour).
//
// The warning is made ready once for images of one size and layout, then marks them row band by row band from
// several threads at once, driven by the band runner (ColorRoadBands), of which it knows nothing. What it must
// build comes in two kinds: what the bands need (the device rule's tables and conversions) and what may finish
// while the bands run (the edge rule's two L*a*b* conversions, lcms2's slowest builds of a proof): the edge pixels
// of bands done before those exist are kept and marked afterwards.
class GamutWarning {
public:
    // Where the marks go: the warning colour into an RGB32 image, or the bits of a MonoLSB map. Rows of both are
    // whole bytes apart, so bands of rows mark disjoint bytes.
    class Marks {
    public:
        static Marks painting(QImage& rgb32, unsigned int color);
        static Marks mapping(QImage& monoLsb);
        void mark(int x, int y) const;

    private:
        uchar* m_bits = nullptr;
        qsizetype m_line = 0;
        bool m_map = false;
        unsigned int m_color = 0;
    };

    // For images converted from source (whose rows are laid out as sourceRow) to target (device rows laid out as
    // deviceRow, whose colour space chooses the rule), width x height pixels.
    GamutWarning(const tCM_ColorProfileIF& source, const tCM_ColorProfileIF& target,
                 std::unique_ptr<tCM_ColorImageIF> sourceRow, std::unique_ptr<tCM_ColorImageIF> deviceRow, int width,
                 int height, const Marks& marks);
    ~GamutWarning();
    GamutWarning(const GamutWarning&) = delete;
    GamutWarning& operator=(const GamutWarning&) = delete;

    // False when this output shows no warning: nothing is built and nothing marked.
    bool isActive() const { return m_edgeRule || m_deviceRule; }
    // The edge rule looks at the converted pixels: markBand needs the device band.
    bool needsDevice() const { return m_edgeRule; }

    // What the bands need, and what may be built while they run; each piece true unless it failed for good.
    std::vector<std::function<bool()>> builds();
    std::vector<std::function<bool()>> lateBuilds();
    // A camera-profile source converts to L*a*b* through its own tables, not in bands of a shared conversion: its
    // whole image is converted between the builds and the bands, by the runner, along sourceLabPlan() into
    // wholeSourceLabImage(), and handed back with takeWholeSourceLab().
    bool needsWholeSourceLab() const;
    ColorRoadPlan sourceLabPlan() const;
    std::unique_ptr<tCM_ColorImageIF> wholeSourceLabImage() const;
    void takeWholeSourceLab(std::unique_ptr<tCM_ColorImageIF> lab);

    // Marks the pixels of rows first to first + rows - 1, band number `band` of the bands of
    // ParallelBands::bandRows rows; source and device are those rows.
    void markBand(int band, const tCM_ColorImageIF& source, const tCM_ColorImageIF* device, int first, int rows);
    // Marks the edge pixels that markBand kept for band `band` because the late builds had not finished.
    void markKept(int band);
    // Once every build has run: whether the warning's conversions and tables were made, so that it marked what it
    // should.
    bool wasReady() const;

    // The edge rule on two 16-bit L*a*b* images already converted and the device image (RGB or CMYK, 8 or 16
    // bits), as a map; null when the images do not fit.
    static QImage edgeMap(const tCM_ColorImageIF& sourceLab, const tCM_ColorImageIF& targetLab,
                          const tCM_ColorImageIF& device, double threshold);
    // Whether a device channel of a pixel's `channels` samples, `step` bytes apart from `first`, sits at 0 or full
    // scale (8- or 16-bit samples).
    static bool atGamutEdge(const unsigned char* first, int channels, long long step, bool word);
    // Whether the colour moved by more than threshold between two pixels' 16-bit L*a*b* samples, each `step` bytes
    // apart from the first: CIE 1976 difference, rounded to single precision.
    static bool movedBeyond(const unsigned char* sourceLab, long long sourceStep, const unsigned char* targetLab,
                            long long targetStep, double threshold);

    // The edge rule's threshold.
    static constexpr double cDeltaEThreshold = 0.1;
    // How far (CIE 1976) a colour may lie outside a table output's gamut before the device rule marks it: about
    // what a viewer begins to see side by side, and above the tables' own interpolation error.
    static constexpr double cDeviceGamutTolerance = 2.0;
    // How far a table output's own tables may move a colour, to the device and back, before the device rule marks
    // it although the device could show it: a shift plain to see, above what fine tables' interpolation moves
    // colours inside the gamut, and where LittleCMS's gamut check marks a table profile's colours (5, rounded).
    static constexpr double cDeviceRenderingTolerance = 5.5;

private:
    struct Edges;
    std::unique_ptr<tCM_ImageMatchIF> labMatch(const tCM_ColorMatchIF& toLab, const tCM_ColorImageIF& row) const;
    std::unique_ptr<Edges> gatherEdges(const tCM_ColorImageIF& source, const tCM_ColorImageIF& device, int first,
                                       int rows) const;
    void markEdges(const Edges& edges) const;
    void markOutside(const tCM_ColorImageIF& source, int first, int rows) const;

    const tCM_ColorProfileIF& m_source;
    const tCM_ColorProfileIF& m_target;
    const std::unique_ptr<tCM_ColorImageIF> m_sourceRow;
    const std::unique_ptr<tCM_ColorImageIF> m_deviceRow;
    const int m_width;
    const int m_height;
    const Marks m_marks;
    bool m_edgeRule = false;
    bool m_deviceRule = false;
    std::unique_ptr<tCM_ColorProfileIF> m_lab;
    std::unique_ptr<tCM_ColorMatchIF> m_sourceToLab;
    std::unique_ptr<tCM_ColorMatchIF> m_targetToLab;
    // The source's L*a*b* through a chain of its conversion (the device rule, 8-bit sources: the check's own
    // samples for three channels, a table for one), through a conversion made ready for bands, or as a whole image
    // (a camera profile).
    std::unique_ptr<tCM_ColorChainIF> m_labTable;
    // The device rule's check reads the source's own pixels.
    bool m_checksSource = false;
    std::unique_ptr<tCM_ImageMatchIF> m_sourceLab;
    std::unique_ptr<tCM_ColorImageIF> m_wholeSourceLab;
    std::unique_ptr<tCM_ImageMatchIF> m_targetLab;
    std::unique_ptr<tCM_GamutCheckIF> m_gamutCheck;
    // The device rule for an 8-bit CMYK source: its check sampled over the inks.
    std::unique_ptr<CmykGamutTable> m_inksTable;
    // The late builds not yet finished, and the edge pixels kept meanwhile, one slot a band.
    std::atomic<int> m_lateLeft{0};
    std::vector<std::unique_ptr<Edges>> m_kept;
};
