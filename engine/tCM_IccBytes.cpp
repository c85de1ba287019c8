#include "tCM_IccBytes.h"

std::uint32_t tCM_IccBytes::be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) | u[3];
}

std::uint16_t tCM_IccBytes::be16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t((u[0] << 8) | u[1]);
}

void tCM_IccBytes::putBe32(char* p, std::uint32_t v) {
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

void tCM_IccBytes::putBe16(char* p, std::uint16_t v) {
    p[0] = char(v >> 8);
    p[1] = char(v);
}

bool tCM_IccBytes::readBe32(const QByteArray& bytes, std::uint64_t pos, std::uint32_t* value) {
    if (pos > std::uint64_t(bytes.size()) || std::uint64_t(bytes.size()) - pos < 4)
        return false;
    *value = be32(bytes.constData() + pos);
    return true;
}

bool tCM_IccBytes::tagTable(const char* data, std::uint64_t length, QList<TagEntry>* entries,
                            std::uint64_t* declaredSize) {
    if (!data || length < std::uint64_t(kTagTableStart))
        return false;
    const std::uint64_t size = be32(data);
    if (size < std::uint64_t(kTagTableStart) || size > length)
        return false;
    const std::uint32_t count = be32(data + kHeaderSize);
    if (count > kMaxTags || std::uint64_t(kTagTableStart) + std::uint64_t(count) * kTagEntrySize > size)
        return false;
    QList<TagEntry> table;
    table.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* e = data + kTagTableStart + qsizetype(i) * kTagEntrySize;
        TagEntry entry{be32(e), be32(e + 4), be32(e + 8)};
        if (entry.offset + entry.size > size)
            return false;
        table.append(entry);
    }
    if (entries)
        *entries = std::move(table);
    if (declaredSize)
        *declaredSize = size;
    return true;
}

bool tCM_IccBytes::tagTable(const QByteArray& bytes, QList<TagEntry>* entries, std::uint64_t* declaredSize) {
    return tagTable(bytes.constData(), std::uint64_t(bytes.size()), entries, declaredSize);
}

qsizetype tCM_IccBytes::findTag(const QList<TagEntry>& entries, std::uint32_t signature) {
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].signature == signature)
            return i;
    return -1;
}

bool tCM_IccBytes::isShared(const QList<TagEntry>& entries, qsizetype index) {
    const TagEntry& t = entries[index];
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i == index)
            continue;
        const TagEntry& o = entries[i];
        if (o.offset < t.offset + t.size && t.offset < o.offset + o.size)
            return true;
    }
    return false;
}
