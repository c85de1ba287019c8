#include "ParallelBands.h"

#include "tCM_ColorImageIF.h"

#include <algorithm>

int ParallelBands::maxThreads() {
    return tCM_ParallelRun::maxThreads();
}

void ParallelBands::setMaxThreads(int threads) {
    tCM_ParallelRun::setMaxThreads(threads);
}

bool ParallelBands::run(int total, int piece, const std::function<bool(int, int)>& work) {
    return tCM_ParallelRun::run(total, piece, work);
}

bool ParallelBands::run(std::vector<Phase> phases) {
    return tCM_ParallelRun::run(std::move(phases));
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
