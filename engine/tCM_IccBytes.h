#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

// Reading and writing the raw layout of an ICC file: the big-endian fields, the header and the tag table. Every
// offset is checked in 64-bit arithmetic against the bytes it points into. This is the one place that decides
// whether bytes are an ICC profile: the engine parses only what passes, and the services embed, cache and
// describe only what passes.
class tCM_IccBytes {
public:
    tCM_IccBytes() = delete;

    struct TagEntry {
        std::uint32_t signature;
        std::uint64_t offset;
        std::uint64_t size;
    };

    // The header fields the program reads, each the signature as stored (big-endian characters).
    struct Header {
        std::uint64_t size = 0;
        std::uint32_t deviceClass = 0;
        std::uint32_t colorSpace = 0;
        std::uint32_t connectionSpace = 0;
    };

    static constexpr qsizetype kHeaderSize = 128;
    static constexpr qsizetype kTagTableStart = 132;
    static constexpr qsizetype kTagEntrySize = 12;
    static constexpr qsizetype kSignatureOffset = 36;
    // LittleCMS refuses profiles with more tags than this; so do we.
    static constexpr std::uint32_t kMaxTags = 100;

    static std::uint32_t be32(const char* p);
    static std::uint16_t be16(const char* p);
    static void putBe32(char* p, std::uint32_t v);
    static void putBe16(char* p, std::uint16_t v);
    // The value at pos, or false when the four bytes do not lie inside bytes.
    static bool readBe32(const QByteArray& bytes, std::uint64_t pos, std::uint32_t* value);
    // The four characters of a signature, as they stand in the file.
    static QByteArray signatureText(std::uint32_t signature);

    // The header of an ICC profile of `length` bytes at `data`, true only for an ICC profile: the file signature
    // 'acsp' at byte 36, a header size field within length, the tag table and every tag's data within that size
    // (at most kMaxTags tags), and every lookup-table tag (lut8, lut16, lutAtoB, lutBtoA) holding the tables its
    // own header declares.
    static bool readHeader(const char* data, std::uint64_t length, Header* header);
    static bool readHeader(const QByteArray& bytes, Header* header = nullptr);

    // The float tags (D2B0 to D2B3, B2D0 to B2D3): LittleCMS takes them before the lookup-table tags of the same
    // intent whenever they are there.
    static bool isFloatTag(std::uint32_t signature);
    // Whether the float tag of `size` bytes at `tag` is a multiProcessElement tag that holds what it declares, within
    // what any real profile needs: every element, curve and segment inside the tag, each
    // sampled segment's and colour lookup table's values there, and the work all its elements ask for (each time an
    // element or curve is named, as a table may name one more than once) within the caps below. LittleCMS allocates
    // a sampled segment or a table of the size declared before reading one value of it, and walks every segment of
    // a curve for each value it evaluates.
    static bool floatTagFits(const char* tag, std::uint64_t size);
    // The float tags of a profile (readHeader true) that floatTagFits refuses. The engine drops them, and LittleCMS
    // then reads the lookup-table tags of those intents, as it does for the many profiles without float tags.
    static QList<std::uint32_t> unusableFloatTags(const char* data, std::uint64_t length);
    static QList<std::uint32_t> unusableFloatTags(const QByteArray& bytes);

    // Elements a float tag may name: real ones chain a few curves, a matrix and a table.
    static constexpr std::uint32_t kMaxFloatElements = 32;
    // Segments of all the curves a float tag names: real curves have one to a few each.
    static constexpr std::uint64_t kMaxFloatCurveSegments = 256;
    // Sampled points of all its curves' sampled segments.
    static constexpr std::uint64_t kMaxFloatSampledPoints = std::uint64_t(1) << 20;
    // Entries of all its colour lookup tables: a CMYK table of 33^4 grid points has 3.6 million.
    static constexpr std::uint64_t kMaxFloatTableEntries = std::uint64_t(1) << 23;

    // The tag table of an ICC file of `length` bytes at `data`: true only when the header's size
    // field lies within length and the table and every tag's data lie within the header's size.
    static bool tagTable(const char* data, std::uint64_t length, QList<TagEntry>* entries,
                         std::uint64_t* declaredSize = nullptr);
    static bool tagTable(const QByteArray& bytes, QList<TagEntry>* entries, std::uint64_t* declaredSize = nullptr);
    // The index of the first entry with that signature, or -1.
    static qsizetype findTag(const QList<TagEntry>& entries, std::uint32_t signature);
    // True when any other entry's data overlap those of entry `index`.
    static bool isShared(const QList<TagEntry>& entries, qsizetype index);
};
