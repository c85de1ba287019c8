#include "DigestAside.h"

#include <system_error>

namespace C2pa {

DigestAside::DigestAside(Digest::Algorithm algorithm)
    : digest(algorithm) {
    try {
        hasher = std::thread([this] { hashBlocks(); });
    } catch (const std::system_error&) {
        // No thread to be had: addData hashes as it goes.
    }
}

DigestAside::~DigestAside() {
    stop();
}

void DigestAside::addData(const QByteArray& block) {
    if (!hasher.joinable()) {
        digest.addData(block);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return waiting.size() < kMaxWaiting; });
    waiting.push_back(block);
    changed.notify_all();
}

QByteArray DigestAside::result() {
    stop();
    return digest.result();
}

void DigestAside::hashBlocks() {
    for (;;) {
        QByteArray block;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return finished || !waiting.empty(); });
            if (waiting.empty())
                return;
            block = std::move(waiting.front());
            waiting.pop_front();
            changed.notify_all();
        }
        digest.addData(block);
    }
}

void DigestAside::stop() {
    if (!hasher.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    }
    hasher.join();
}

} // namespace C2pa
