#pragma once

#include <QByteArray>
#include <QHashFunctions>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

// What the engine builds once from the bytes of its profiles and keeps for the next call that asks for the same:
// LittleCMS's transforms and the tables of chained conversions. A built thing is immutable, so the calls of any
// number of threads may share it; it is kept as long as one of them holds it, and in the cache until less recently
// used things push it out. The cache is bounded in entries and in bytes (the things' own size and the bytes of
// their keys, which hold the profiles' serialised bytes: equal keys are equal profiles, byte for byte).
//
// Callers never see it: a conversion made from a kept thing is the conversion they would have built. It is the one
// place of the engine that several threads share; its lock is held only to look up, insert and drop entries, never
// while anything is built.
class tCM_ColorWorldCacheKey {
public:
    void add(const QByteArray& bytes) {
        m_bytes.push_back(bytes);
        m_hash = qHashMulti(m_hash, bytes);
        m_size += std::size_t(bytes.size());
    }
    void add(std::uint32_t number) {
        m_numbers.push_back(number);
        m_hash = qHashMulti(m_hash, number);
    }
    // Another key's parts after this one's, without hashing its bytes again.
    void add(const tCM_ColorWorldCacheKey& part) {
        m_bytes.insert(m_bytes.end(), part.m_bytes.begin(), part.m_bytes.end());
        m_numbers.push_back(std::uint32_t(part.m_bytes.size()));
        m_numbers.push_back(std::uint32_t(part.m_numbers.size()));
        m_numbers.insert(m_numbers.end(), part.m_numbers.begin(), part.m_numbers.end());
        m_hash = qHashMulti(m_hash, part.m_hash);
        m_size += part.m_size;
    }
    // The bytes the key holds (its profiles'), for the cache's bound.
    std::size_t size() const { return m_size; }
    bool operator==(const tCM_ColorWorldCacheKey& o) const {
        return m_hash == o.m_hash && m_numbers == o.m_numbers && m_bytes == o.m_bytes;
    }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<std::uint32_t> m_numbers;
    std::size_t m_hash = 0;
    std::size_t m_size = 0;
};

template <typename Value>
class tCM_ColorWorldCache {
public:
    tCM_ColorWorldCache(std::size_t maxEntries, std::size_t maxBytes)
        : m_maxEntries(maxEntries)
        , m_maxBytes(maxBytes) {}
    tCM_ColorWorldCache(const tCM_ColorWorldCache&) = delete;
    tCM_ColorWorldCache& operator=(const tCM_ColorWorldCache&) = delete;

    // The thing kept under key, or null; a thing found becomes the most recently used.
    std::shared_ptr<const Value> find(const tCM_ColorWorldCacheKey& key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->key == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return m_entries.front().value;
            }
        return nullptr;
    }

    // Keeps value (of `bytes` bytes of its own) under key, unless something is kept there already (two calls built
    // the same at once): then that one is returned, and the caller may use either. Things beyond the bounds go,
    // the least recently used first; a thing larger than the bound alone is not kept.
    std::shared_ptr<const Value> insert(tCM_ColorWorldCacheKey key, std::shared_ptr<const Value> value,
                                        std::size_t bytes) {
        const std::size_t total = bytes + key.size();
        // Entries pushed out are released after the lock: releasing a transform frees LittleCMS's memory.
        std::list<Entry> dropped;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->key == key) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return m_entries.front().value;
            }
        if (!value || total > m_maxBytes || m_maxEntries == 0)
            return value;
        while (!m_entries.empty() && (m_entries.size() >= m_maxEntries || m_bytes + total > m_maxBytes)) {
            m_bytes -= m_entries.back().bytes;
            dropped.splice(dropped.begin(), m_entries, std::prev(m_entries.end()));
        }
        m_entries.push_front({std::move(key), value, total});
        m_bytes += total;
        return value;
    }

    void clear() {
        std::list<Entry> dropped;
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_entries);
        m_bytes = 0;
    }
    std::size_t entries() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries.size();
    }
    std::size_t bytes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    std::size_t maxEntries() const { return m_maxEntries; }
    std::size_t maxBytes() const { return m_maxBytes; }

private:
    struct Entry {
        tCM_ColorWorldCacheKey key;
        std::shared_ptr<const Value> value;
        std::size_t bytes;
    };

    const std::size_t m_maxEntries;
    const std::size_t m_maxBytes;
    std::mutex m_mutex;
    // Most recently used first.
    std::list<Entry> m_entries;
    std::size_t m_bytes = 0;
};
