#pragma once

#include <functional>
#include <vector>

// Work shared out between the calling thread and a pool of threads of the process's own (one fewer than the
// cores, the calling thread being the last), for everything the colour road does on several cores: building
// transforms, filling tables, converting the rows of an image in bands.
//
// A run is a list of phases, each a number of independent pieces. A phase opens once every phase it waits for
// has finished (a phase that waits for none is open from the start); pieces of open phases are handed out one at
// a time, the earlier phase first, so a core that another program keeps busy simply takes fewer. No thread waits
// for a piece that has not started: a pool thread that finds no open piece goes back to the pool, and the thread
// that finishes a phase asks idle pool threads to help with what that opens. Only the calling thread waits (a
// pool thread too, when a piece it does starts a run of its own), and only while pieces of its own run are being
// done by others. So a run completes even when every pool thread is busy with other runs (it then does all its
// pieces itself), and runs nest.
class tCM_ParallelRun {
public:
    tCM_ParallelRun() = delete;

    struct Phase {
        // Pieces of the phase, used when count is not given.
        int pieces = 0;
        // Asked once, when the phase opens, under the run's lock, for pieces whose number is known only once
        // the phases before have finished; it must only read what those left.
        std::function<int()> count;
        // Does piece `index`; false stops the run: pieces not yet started are skipped.
        std::function<bool(int index)> work;
        // Earlier phases (their positions in the run) that must have finished first.
        std::vector<int> after;
    };

    // Returns once every piece has returned or was skipped: true when every piece was done and returned true.
    // A phase may wait only for phases before it in the list.
    static bool run(std::vector<Phase> phases);
    // One phase: work(first, count) for consecutive pieces of at most `piece` items covering 0 to total - 1;
    // total below 1 is a single call work(0, 0).
    static bool run(int total, int piece, const std::function<bool(int first, int count)>& work);

    // The most threads a run uses, the calling one included; 1 keeps every piece on the calling thread.
    static int maxThreads();
    // 0 (the default) means one per core. For measuring: the same work on one thread and on all of them.
    static void setMaxThreads(int threads);
};
