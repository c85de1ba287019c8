#include "tCM_ParallelRun.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

std::atomic<int> gMaxThreads{0};

// The pool threads: one fewer than the cores, the calling thread being the last one.
QThreadPool& pool() {
    static QThreadPool threads;
    static const bool sized = [] {
        threads.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        threads.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(sized);
    return threads;
}

// One run's phases and what has been done of them. Pool threads asked to help hold the run alive themselves: one
// that starts after the last piece was taken finds nothing to do, so the caller may return as soon as every piece
// is done.
class Run : public std::enable_shared_from_this<Run> {
public:
    explicit Run(std::vector<tCM_ParallelRun::Phase> phases)
        : m_phases(std::move(phases))
        , m_state(m_phases.size())
        , m_helpersAllowed(tCM_ParallelRun::maxThreads() - 1) {}

    // On the calling thread: opens the phases that wait for nothing, then takes pieces, waiting only while no
    // piece is open and others are doing the last ones taken.
    bool runHere() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (std::size_t i = 0; i < m_phases.size(); ++i)
            m_state[i].waitingFor = int(m_phases[i].after.size());
        for (std::size_t i = 0; i < m_phases.size(); ++i)
            if (m_state[i].waitingFor == 0 && !m_state[i].opened)
                open(i);
        for (;;) {
            askForHelp(lock);
            if (takeAndDo(lock))
                continue;
            if (m_finished == m_phases.size())
                break;
            m_changed.wait(lock);
        }
        return !m_failed;
    }

    // On a pool thread: pieces while any is open, then back to the pool.
    void help() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            askForHelp(lock);
            if (!takeAndDo(lock))
                break;
        }
        --m_helpers;
    }

private:
    struct State {
        int waitingFor = 0;
        bool opened = false;
        int count = 0;
        int taken = 0;
        int done = 0;
    };

    class Helper : public QRunnable {
    public:
        explicit Helper(std::shared_ptr<Run> run)
            : m_run(std::move(run)) {
            setAutoDelete(true);
        }
        void run() override { m_run->help(); }

    private:
        const std::shared_ptr<Run> m_run;
    };

    // Takes a piece of the earliest open phase and does it with the lock released; false when none is open.
    // After a failure the pieces are taken and skipped.
    bool takeAndDo(std::unique_lock<std::mutex>& lock) {
        std::size_t phase = 0;
        while (phase < m_phases.size() && !(m_state[phase].opened && m_state[phase].taken < m_state[phase].count))
            ++phase;
        if (phase == m_phases.size())
            return false;
        const int index = m_state[phase].taken++;
        --m_available;
        if (!m_failed) {
            lock.unlock();
            const bool ok = m_phases[phase].work(index);
            lock.lock();
            m_failed = m_failed || !ok;
        }
        if (++m_state[phase].done == m_state[phase].count)
            finish(phase);
        return true;
    }

    // A phase whose predecessors have finished; one without pieces (or any after a failure) finishes at once.
    void open(std::size_t phase) {
        State& state = m_state[phase];
        state.opened = true;
        const tCM_ParallelRun::Phase& p = m_phases[phase];
        state.count = m_failed ? 0 : std::max(0, p.count ? p.count() : p.pieces);
        if (state.count == 0) {
            finish(phase);
            return;
        }
        m_available += state.count;
        m_changed.notify_all();
    }

    void finish(std::size_t phase) {
        ++m_finished;
        for (std::size_t i = phase + 1; i < m_phases.size(); ++i)
            for (int before : m_phases[i].after)
                if (std::size_t(before) == phase && --m_state[i].waitingFor == 0)
                    open(i);
        if (m_finished == m_phases.size())
            m_changed.notify_all();
    }

    // Asks idle pool threads to take the open pieces that no thread of the run is there for. Only idle threads
    // are asked: a busy pool means other runs are using the cores already.
    void askForHelp(std::unique_lock<std::mutex>& lock) {
        const int wanted = std::min(m_available - 1, m_helpersAllowed - m_helpers);
        if (wanted <= 0)
            return;
        m_helpers += wanted;
        lock.unlock();
        int started = 0;
        while (started < wanted) {
            auto* helper = new Helper(shared_from_this());
            if (!pool().tryStart(helper)) {
                delete helper;
                break;
            }
            ++started;
        }
        lock.lock();
        m_helpers -= wanted - started;
    }

    const std::vector<tCM_ParallelRun::Phase> m_phases;
    std::vector<State> m_state;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_finished = 0;
    // Pieces of open phases not yet taken.
    int m_available = 0;
    bool m_failed = false;
    const int m_helpersAllowed;
    // Pool threads asked and not yet back in the pool.
    int m_helpers = 0;
};

} // namespace

bool tCM_ParallelRun::run(std::vector<Phase> phases) {
    for (std::size_t i = 0; i < phases.size(); ++i)
        for (int before : phases[i].after)
            if (before < 0 || std::size_t(before) >= i)
                return false;
    if (phases.empty())
        return true;
    return std::make_shared<Run>(std::move(phases))->runHere();
}

bool tCM_ParallelRun::run(int total, int piece, const std::function<bool(int first, int count)>& work) {
    if (total < 1)
        return work(0, 0);
    piece = std::max(1, piece);
    Phase pieces;
    pieces.pieces = (total - 1) / piece + 1;
    pieces.work = [&work, total, piece](int index) {
        const int first = index * piece;
        return work(first, std::min(piece, total - first));
    };
    return run({std::move(pieces)});
}

int tCM_ParallelRun::maxThreads() {
    const int set = gMaxThreads.load(std::memory_order_relaxed);
    return set > 0 ? set : std::max(1, QThread::idealThreadCount());
}

void tCM_ParallelRun::setMaxThreads(int threads) {
    gMaxThreads.store(std::max(0, threads), std::memory_order_relaxed);
}
