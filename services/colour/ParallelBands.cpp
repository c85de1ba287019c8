#include "ParallelBands.h"

#include "tCM_ColorImageIF.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

int ParallelBands::maxThreads() {
    return tCM_ParallelRun::maxThreads();
}

void ParallelBands::setMaxThreads(int threads) {
    tCM_ParallelRun::setMaxThreads(threads);
}

namespace {

// A piece that runs out of memory fails the run like a piece that returns false, wherever it ran; the calling
// thread then throws std::bad_alloc, as the work would have had it run there alone. An exception must not leave a
// pool thread (it would end the process) nor leave the run early (others may still be doing its pieces).
template <typename Result, typename Work>
auto guarded(const std::shared_ptr<std::atomic<bool>>& outOfMemory, Work work, Result failed) {
    return [outOfMemory, work = std::move(work), failed](auto... arguments) -> Result {
        try {
            return work(arguments...);
        } catch (const std::bad_alloc&) {
            outOfMemory->store(true);
            return failed;
        }
    };
}

bool finished(bool ok, const std::atomic<bool>& outOfMemory) {
    if (outOfMemory.load())
        throw std::bad_alloc();
    return ok;
}

} // namespace

bool ParallelBands::run(int total, int piece, const std::function<bool(int, int)>& work) {
    const auto outOfMemory = std::make_shared<std::atomic<bool>>(false);
    const std::function<bool(int, int)> guardedWork = guarded(outOfMemory, std::cref(work), false);
    return finished(tCM_ParallelRun::run(total, piece, guardedWork), *outOfMemory);
}

bool ParallelBands::run(std::vector<Phase> phases) {
    const auto outOfMemory = std::make_shared<std::atomic<bool>>(false);
    for (Phase& phase : phases) {
        if (phase.work)
            phase.work = guarded(outOfMemory, std::move(phase.work), false);
        // The count is asked under the run's lock on whichever thread finished the phase before.
        if (phase.count)
            phase.count = guarded(outOfMemory, std::move(phase.count), 0);
    }
    return finished(tCM_ParallelRun::run(std::move(phases)), *outOfMemory);
}

int ParallelBands::bandRows(int width) {
    return std::max(1, cBandPixels / std::max(1, width));
}

bool ParallelBands::runRows(int width, int height, const std::function<bool(int, int)>& work) {
    return run(height, bandRows(width), work);
}

std::unique_ptr<tCM_ColorImageIF> ParallelBands::band(const tCM_ColorImageIF& image, int firstRow, int rows) {
    if (firstRow < 0 || rows < 1 || firstRow + rows > image.height() || image.width() < 1)
        return nullptr;
    // The wrapper only addresses the memory; whether it is written is up to the caller, as with the whole image.
    void* origin = const_cast<void*>(image.data(firstRow, 0, 0));
    return std::unique_ptr<tCM_ColorImageIF>(tCM_ColorImageIF::createColorImage(
        origin, image.width(), rows, image.colorSpace(), image.bitsPerChannel(), image.channels(), image.rowOffset(),
        image.columnOffset(), image.channelOffset()));
}
