#pragma once

#include <cstddef>

class tCM_ColorImageIF;
class tCM_ColorMatchIF;

// Several colour matches converted as one: each match's result, clipped to the range of its colour space, is the
// next one's input; every step runs in floating point and the result is rounded once. Images are converted
// through a table of the chain sampled over the first match's input space (every value of a one-channel 8-bit
// input; a 33-point grid for three channels, interpolated tetrahedrally; a 17-point grid for four, the first three
// interpolated tetrahedrally and the fourth, black, linearly), so a colour converts to the same value whatever the
// size of its image, and the cost per pixel does not grow with the number of steps.
//
// The table is filled in parts, which the caller may hand to several threads at once; the matches the chain was
// made from must live until every part is filled, and must not be used elsewhere meanwhile. Once filled, the
// chain converts images from any number of threads at once.
//
// A filled table is kept (a few, the least recently used going first) for the next chain of the same steps: the
// same profiles, byte for byte, with the same intents. That chain is made filled: it converts at once, and its
// steps' transforms are built only if its values are asked for.
class tCM_ColorChainIF {
public:
    virtual ~tCM_ColorChainIF() = default;

    virtual int inputChannels() const = 0;
    virtual int outputChannels() const = 0;

    // The chain on n colours given on the matches' normalised encodings (0..1 for every channel of every space:
    // device values, L/100 and (a + 128)/255 for L*a*b*), without the table; each step's result clipped to 0..1.
    virtual bool matchNormalized(const float* in, float* out, int n) const = 0;

    // Parts 0 to tableParts() - 1; disjoint ranges may be filled at once from several threads.
    virtual int tableParts() const = 0;
    // Fills the parts not yet filled; a part another thread is filling is left to it.
    virtual bool fillTable(int firstPart, int parts) = 0;
    // Every part is filled: made so from a kept table, or filled since.
    virtual bool isFilled() const = 0;
    // Converts an 8-bit image in the first match's input space into an 8- or 16-bit image in the last match's
    // output space (channels beyond that space's colorants receive 0). False until every part was filled, or
    // when the images do not fit.
    virtual bool matchImage(const tCM_ColorImageIF& src, tCM_ColorImageIF& dst) const = 0;

    // Null when a match cannot take part (no valid profiles, a camera-profile input, relative colorimetric with
    // black-point compensation), when the spaces of neighbouring matches differ, or when the first input has
    // other than one, three or four channels.
    static tCM_ColorChainIF* createColorChain(const tCM_ColorMatchIF* const* matches, int count);

    // The tables kept, and the bytes they and their keys hold. For measuring the first conversion of a kind, and
    // checking the bound: forgetKeptTables lets them go (chains using one keep it).
    static std::size_t keptTableCount(std::size_t* bytes = nullptr);
    static void forgetKeptTables();
};
