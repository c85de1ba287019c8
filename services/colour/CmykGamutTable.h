#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class tCM_ColorImageIF;
class tCM_ColorMatchIF;
class tCM_GamutCheckIF;

// The device rule of a gamut check, sampled over an 8-bit CMYK source's own values: for a CMYK photograph, whose
// colours would otherwise be looked up in the check's table over L*a*b*. That table's cells are coarse where the
// gamut narrows (towards the paper and in the shadows), and a colour inside the gamut next to points far outside
// it comes out marked. Sampled over the inks, the extremes of the source's range (paper, solids, overprints) are
// points of the table, and a photograph proofed to the press its inks were made for is judged on that press's own
// colours.
//
// Each point holds how far its colour lies beyond the nearer of the check's two limits (the gamut's distance over
// the tolerance, the tables' rendering error over the rendering tolerance), found as the check finds it: the round
// trip through the output's tables for every point, the search for the distance only where a cell around the
// point does not lie wholly on one side. A pixel is outside where the value interpolated between the 16 points
// of its cell is above 0. The table is filled in parts that several threads may fill at once; once filled, any
// number of threads may check images with it.
class CmykGamutTable {
public:
    // Points a channel, every 8-bit value between two of them.
    static constexpr int cPoints = 17;

    // sourceToLab leads from the source's CMYK to L*a*b*; both must outlive the table.
    CmykGamutTable(const tCM_GamutCheckIF& check, const tCM_ColorMatchIF& sourceToLab);
    ~CmykGamutTable();
    CmykGamutTable(const CmykGamutTable&) = delete;
    CmykGamutTable& operator=(const CmykGamutTable&) = delete;

    // Parts 0 to parts() - 1 (a value of cyan and one of magenta each, enough parts to keep every core busy);
    // false when the conversions refuse.
    int parts() const { return cPoints * cPoints; }
    bool fill(int part);
    bool isFilled() const;

    // For every pixel of an 8-bit CMYK image: 255 into the 8-bit first channel of `outside` when its colour is
    // outside, else 0. False until the table is filled, or when the images do not fit.
    bool check(const tCM_ColorImageIF& cmyk, tCM_ColorImageIF& outside) const;

private:
    static std::size_t index(int c, int m, int y, int k);
    // The round trips of the points of one row (a value of cyan and one of magenta), once.
    bool roundTrips(int row);
    int side(std::size_t at) const;
    bool nearTheLimit(int c, int m, int y, int k) const;

    const tCM_GamutCheckIF& m_check;
    const tCM_ColorMatchIF& m_sourceToLab;
    // Per point: its colour (L*, a*, b*), how far the round trip moved it, and its value.
    std::vector<double> m_lab;
    std::vector<double> m_first;
    std::vector<float> m_table;
    std::unique_ptr<std::once_flag[]> m_rowOnce;
    std::unique_ptr<std::atomic<bool>[]> m_rowMade;
    std::unique_ptr<std::atomic<bool>[]> m_filled;
};
