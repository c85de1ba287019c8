#include "ParallelBands.h"

#include "tCM_ColorImageIF.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<int> gMaxThreads{0};

// The band threads: one fewer than the cores, the calling thread being the last one.
QThreadPool& bandPool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// One call's pieces. Band threads that start after the last piece was taken find nothing to do; they hold the
// state alive themselves, so the caller may return as soon as every piece taken is done.
struct Pieces {
    Pieces(int total, int piece, const std::function<bool(int, int)>& work)
        : total(total)
        , piece(piece)
        , count((total + piece - 1) / piece)
        , work(&work) {}

    // Takes pieces until none is left; the work function is called only for a piece taken, while its caller
    // still waits for that piece.
    void take() {
        for (;;) {
            const int index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            bool ok = false;
            if (!failed.load(std::memory_order_relaxed)) {
                const int first = index * piece;
                ok = (*work)(first, std::min(piece, total - first));
            }
            if (!ok)
                failed.store(true, std::memory_order_relaxed);
            std::lock_guard<std::mutex> lock(mutex);
            if (++done == count)
                finished.notify_all();
        }
    }

    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return done == count; });
    }

    const int total;
    const int piece;
    const int count;
    const std::function<bool(int, int)>* work;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
};

class Helper : public QRunnable {
public:
    explicit Helper(std::shared_ptr<Pieces> pieces)
        : pieces(std::move(pieces)) {
        setAutoDelete(true);
    }
    void run() override { pieces->take(); }

private:
    const std::shared_ptr<Pieces> pieces;
};

} // namespace

int ParallelBands::maxThreads() {
    const int set = gMaxThreads.load(std::memory_order_relaxed);
    return set > 0 ? set : std::max(1, QThread::idealThreadCount());
}

void ParallelBands::setMaxThreads(int threads) {
    gMaxThreads.store(std::max(0, threads), std::memory_order_relaxed);
}

bool ParallelBands::run(int total, int piece, const std::function<bool(int, int)>& work) {
    if (total < 1)
        return work(0, 0);
    piece = std::max(1, piece);
    auto pieces = std::make_shared<Pieces>(total, piece, work);
    const int helpers = std::min(maxThreads() - 1, pieces->count - 1);
    QThreadPool& pool = bandPool();
    for (int i = 0; i < helpers; ++i) {
        // Only idle band threads are asked: a busy pool means other callers are using the cores already.
        auto* helper = new Helper(pieces);
        if (!pool.tryStart(helper)) {
            delete helper;
            break;
        }
    }
    pieces->take();
    pieces->wait();
    return !pieces->failed.load(std::memory_order_relaxed);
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
