#include "tCM_IccBytes.h"

#include <QtEndian>

std::uint32_t tCM_IccBytes::be32(const char* p) {
    return qFromBigEndian<std::uint32_t>(p);
}

std::uint16_t tCM_IccBytes::be16(const char* p) {
    return qFromBigEndian<std::uint16_t>(p);
}

void tCM_IccBytes::putBe32(char* p, std::uint32_t v) {
    qToBigEndian(v, p);
}

void tCM_IccBytes::putBe16(char* p, std::uint16_t v) {
    qToBigEndian(v, p);
}

QByteArray tCM_IccBytes::signatureText(std::uint32_t signature) {
    QByteArray text(4, Qt::Uninitialized);
    putBe32(text.data(), signature);
    return text;
}

bool tCM_IccBytes::readHeader(const char* data, std::uint64_t length, Header* header) {
    std::uint64_t size = 0;
    if (!tagTable(data, length, nullptr, &size) || be32(data + kSignatureOffset) != be32("acsp"))
        return false;
    if (header)
        *header = {size, be32(data + 12), be32(data + 16), be32(data + 20)};
    return true;
}

bool tCM_IccBytes::readHeader(const QByteArray& bytes, Header* header) {
    return readHeader(bytes.constData(), std::uint64_t(bytes.size()), header);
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
