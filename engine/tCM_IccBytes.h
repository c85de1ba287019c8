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
