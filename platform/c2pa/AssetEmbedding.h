#pragma once

#include "AssetFormat.h"
#include "StreamReader.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>
#include <vector>

namespace C2pa {

// One stretch of the signed file: bytes copied from the source, bytes of our own, or the embedded store.
struct Piece {
    enum Kind { Source, Bytes, Store };
    Kind kind = Bytes;
    std::int64_t sourceOffset = 0; // Source: where the bytes start in the source
    std::int64_t length = 0;       // Source and Store: how many bytes
    QByteArray bytes;              // Bytes: the bytes themselves

    static Piece source(std::int64_t offset, std::int64_t length) { return {Source, offset, length, {}}; }
    static Piece own(const QByteArray& bytes) { return {Bytes, 0, bytes.size(), bytes}; }
    static Piece store(std::int64_t length) { return {Store, 0, length, {}}; }
};

// A stretch of a file.
struct ByteRange {
    std::int64_t start = 0;
    std::int64_t length = 0;
    bool operator==(const ByteRange&) const = default;
};

// A store as a file carries it: its bytes, and the stretches of the file that hold it with its containers (the
// APP11 segments, the caBX chunk, the tag's value), which are what a hard binding must exclude, in file order,
// adjacent ones joined.
struct FoundStore {
    QByteArray bytes; // empty when the file carries no store
    QList<ByteRange> ranges;

    // Adds a stretch, joined to the last when it follows it directly.
    void addRange(std::int64_t start, std::int64_t length);
};

// Where a manifest store goes in one file format and how it is found again. inspect() reads the source's structure
// (every length checked against what the file holds) and refuses a file that already carries a store.
class AssetEmbedding {
public:
    virtual ~AssetEmbedding() = default;

    // The most any road takes of a file's store (the reader, an ingredient's validation): a store beyond it is
    // refused before anything of it is allocated.
    static constexpr std::int64_t kMaxStore = 16 * 1024 * 1024;

    static std::unique_ptr<AssetEmbedding> inspect(AssetFormat format, const StreamReader& source);
    // The store's bytes as the file of `format` carries them; empty when there is none. Throws StoreFailure for a
    // store that is there but damaged, larger than limit bytes, or not the only one, C2paFailure for a file not of
    // that format.
    static QByteArray findStore(AssetFormat format, const StreamReader& file, std::int64_t limit = kMaxStore);
    // The same with where the file holds it.
    static FoundStore locateStore(AssetFormat format, const StreamReader& file, std::int64_t limit);

    // The signed file, for a store of storeSize bytes; exactly one piece is the Store piece.
    virtual std::vector<Piece> layout(std::int64_t storeSize) const = 0;
    // The store as the file carries it (APP11 segments, a chunk, or as it is) and that length.
    virtual QByteArray wrapStore(const QByteArray& store) const = 0;
    virtual std::int64_t wrappedSize(std::int64_t storeSize) const = 0;

protected:
    // Whether bytes begin with a JUMBF superbox whose description names a C2PA manifest store.
    static bool looksLikeStore(const QByteArray& bytes);
    // Throws StoreFailure when a store of size bytes is more than may be taken.
    static void checkStoreSize(std::int64_t size, std::int64_t limit);
};

} // namespace C2pa
