#include "ParallelBands.h"

#include "tCM_ColorImageIF.h"

#include <QThread>
#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Below this a band's thread costs about as much as its conversion; it also keeps every band on the engine's
// integer path, which takes only images of a few thousand pixels and more, so the bands convert alike.
constexpr long long cMinBandPixels = 256 * 1024;

} // namespace

int ParallelBands::bandCount(int width, int height) {
    if (width < 1 || height < 1)
        return 1;
    const long long pixels = (long long)width * height;
    const long long byPixels = std::max(1LL, pixels / cMinBandPixels);
    const int threads = std::max(1, QThread::idealThreadCount());
    return int(std::min({byPixels, (long long)threads, (long long)height}));
}

bool ParallelBands::run(int width, int height, const std::function<bool(int, int)>& work) {
    if (height < 1)
        return work(0, 0);
    const int bands = bandCount(width, height);
    if (bands == 1)
        return work(0, height);
    std::vector<char> done(std::size_t(bands), 0);
    auto rowsOf = [&](int i, int& first, int& rows) {
        first = int((long long)height * i / bands);
        rows = int((long long)height * (i + 1) / bands) - first;
    };
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(bands - 1));
    for (int i = 1; i < bands; ++i)
        threads.emplace_back([&, i] {
            int first = 0, rows = 0;
            rowsOf(i, first, rows);
            done[std::size_t(i)] = work(first, rows) ? 1 : 0;
        });
    int first = 0, rows = 0;
    rowsOf(0, first, rows);
    done[0] = work(first, rows) ? 1 : 0;
    for (std::thread& t : threads)
        t.join();
    return std::all_of(done.begin(), done.end(), [](char ok) { return ok != 0; });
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
