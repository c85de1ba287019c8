#pragma once

#include "Digest.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace C2pa {

// A running hash made on a thread of its own while the caller goes on with the same bytes (writing them out):
// blocks handed over are hashed in the order given, a few at most waiting at a time. On this thread when no other
// can be started. Used by one thread at a time.
class DigestAside {
public:
    explicit DigestAside(Digest::Algorithm algorithm);
    // Stops the hashing thread, whatever it was given.
    ~DigestAside();
    DigestAside(const DigestAside&) = delete;
    DigestAside& operator=(const DigestAside&) = delete;

    // The block is shared, not copied: the caller keeps no way to change it.
    void addData(const QByteArray& block);
    // The hash of every block, once all are hashed; a C2paFailure as Digest's.
    QByteArray result();

private:
    void hashBlocks();
    void stop();

    // Blocks waiting at most: enough that neither side waits for the other while both run, few enough to hold
    // a few megabytes.
    static constexpr std::size_t kMaxWaiting = 4;

    Digest digest;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> waiting;
    bool finished = false;
    std::thread hasher;
};

} // namespace C2pa
