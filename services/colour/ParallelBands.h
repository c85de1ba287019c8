#pragma once

#include "tCM_ParallelRun.h"

#include <functional>
#include <memory>
#include <vector>

class tCM_ColorImageIF;

// Work on many independent pieces at once: the rows of an image in cache-sized bands, the parts of a table, the
// phases of a conversion (what must be built before the bands, the bands, what is done once both are). The
// threads are those of tCM_ParallelRun: the calling thread and a pool shared by every caller in the process,
// sized to the machine's cores. Pieces are handed out one at a time, so a core that another program keeps busy
// simply takes fewer. No thread waits for a piece that has not started: a pool thread that finds no piece ready
// goes back to the pool, a caller waits only for the pieces of its own call that others are doing, and a caller
// that finds every pool thread busy (other conversions running on other worker threads) does its pieces itself.
// So callers never wait for each other, and never run more threads than there are cores.
class ParallelBands {
public:
    // Calls work(first, count) for consecutive pieces of at most `piece` items covering 0 to total - 1, and
    // returns once every call has returned: true when every one did. A failed piece stops the others from
    // starting. A piece that throws std::bad_alloc, on whichever thread, fails the run, and the call then throws
    // std::bad_alloc on the calling thread once every piece has returned; no other exception may leave a piece.
    static bool run(int total, int piece, const std::function<bool(int first, int count)>& work);
    // Phases of pieces, each opening once the phases it waits for have finished (tCM_ParallelRun::run).
    using Phase = tCM_ParallelRun::Phase;
    static bool run(std::vector<Phase> phases);
    // The same over the rows of an image: bands of about cBandPixels pixels.
    static bool runRows(int width, int height, const std::function<bool(int firstRow, int rows)>& work);
    // Rows of one band of an image of that width.
    static int bandRows(int width);

    // The most threads a call uses, the calling one included; 1 keeps every piece on the calling thread.
    static int maxThreads();
    // 0 (the default) means one per core. For measuring: the same work on one thread and on all of them.
    static void setMaxThreads(int threads);

    // A wrapper addressing rows firstRow to firstRow + rows - 1 of image in place, with its layout; null when
    // the rows are not all inside the image. The image must outlive the wrapper.
    static std::unique_ptr<tCM_ColorImageIF> band(const tCM_ColorImageIF& image, int firstRow, int rows);

    // Pixels of one band: its source, intermediate and result rows stay in a core's own cache between the steps.
    static constexpr int cBandPixels = 32 * 1024;
};
