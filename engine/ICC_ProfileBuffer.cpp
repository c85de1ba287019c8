#include "ICC_ProfileBuffer.h"

#include "tCM_IccBytes.h"
#include "tCM_SaveFileCommit.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

namespace {
// Profile files larger than this are not read.
constexpr qint64 kMaxFileSize = 256ll * 1024 * 1024;

short status(int* err, short code) {
    if (err)
        *err = code;
    return code;
}

// The tag bytes of `signature` in a profile of `length` bytes, bounded by both.
short loadTag(const char* profile, std::uint64_t length, unsigned signature, unsigned* tagLength, void* data) {
    QList<tCM_IccBytes::TagEntry> entries;
    if (!tCM_IccBytes::tagTable(profile, length, &entries) || entries.isEmpty())
        return ICC_PB_failed;
    const qsizetype i = tCM_IccBytes::findTag(entries, signature);
    if (i < 0 || !tagLength)
        return ICC_PB_failed;
    const auto& tag = entries[i];
    if (data) {
        if (tag.size > *tagLength)
            return ICC_PB_failed; // the caller's buffer is too small for the tag
        std::memcpy(data, profile + tag.offset, size_t(tag.size));
    } else {
        *tagLength = unsigned(tag.size);
    }
    return ICC_PB_noErr;
}

// The file at the record's path, and its tags.
short readAndLoad(ICS_PROFILE& record) {
    const short s = ICC_PB_Read_Profile(&record);
    return s != ICC_PB_noErr ? s : ICC_PB_Load_Profile(reinterpret_cast<char*>(record.buffer), &record);
}

std::uint64_t align4(std::uint64_t n) {
    return (n + 3) & ~std::uint64_t(3);
}
} // namespace

short ICC_PB_Read_Profile(ICS_PROFILE* record) {
    if (!record || record->buffer || !record->path)
        return ICC_PB_failed;
    const QString path = QString::fromUtf8(record->path);
    // Devices, pipes and folders are refused: only a regular file is a profile file.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > kMaxFileSize)
        return ICC_PB_failed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ICC_PB_failed;
    const qint64 size = file.size();
    if (size <= 0 || size > kMaxFileSize)
        return ICC_PB_failed;
    auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(size), 1));
    if (!buffer)
        return ICC_PB_outOfMemory;
    if (file.read(reinterpret_cast<char*>(buffer), size) != size) {
        std::free(buffer);
        return ICC_PB_failed;
    }
    record->buffer = buffer;
    record->bufferSize = size;
    return ICC_PB_noErr;
}

short ICC_PB_Load_Profile(char* profile, ICS_PROFILE* record) {
    if (!profile || !record || record->tagCount != 0)
        return ICC_PB_failed;
    const bool own = reinterpret_cast<unsigned char*>(profile) == record->buffer;
    const std::uint64_t length = own ? std::uint64_t(record->bufferSize) : tCM_IccBytes::be32(profile);
    QList<tCM_IccBytes::TagEntry> entries;
    if (!tCM_IccBytes::tagTable(profile, length, &entries))
        return ICC_PB_failed;
    for (const auto& tag : entries) {
        auto* copy = static_cast<unsigned char*>(std::calloc(size_t(tag.size) + 1, 1));
        if (!copy)
            return ICC_PB_outOfMemory;
        std::memcpy(copy, profile + tag.offset, size_t(tag.size));
        const auto i = record->tagCount++;
        record->tagSignatures[i] = tag.signature;
        record->tagOffsets[i] = tag.offset;
        record->tagSizes[i] = tag.size;
        record->tagData[i] = copy;
    }
    return ICC_PB_noErr;
}

short ICC_PB_Load_Tag(char* profile, unsigned signature, unsigned* length, void* data) {
    if (!profile)
        return ICC_PB_failed;
    return loadTag(profile, tCM_IccBytes::be32(profile), signature, length, data);
}

short ICC_PB_DisposeProfileInMemory(ICS_PROFILE* record) {
    if (!record)
        return ICC_PB_noErr;
    std::free(record->buffer);
    record->buffer = nullptr;
    record->bufferSize = 0;
    for (long long i = 0; i < record->tagCount && i < ICC_PB_kMaxTags; ++i) {
        std::free(record->tagData[i]);
        record->tagData[i] = nullptr;
    }
    record->tagCount = 0;
    return ICC_PB_noErr;
}

bool ICC_PB_getProfileTag(char* path, unsigned signature, unsigned* length, void* data, int* err) {
    ICS_PROFILE record;
    record.path = path;
    short s = readAndLoad(record);
    if (s == ICC_PB_noErr)
        s = loadTag(reinterpret_cast<char*>(record.buffer), std::uint64_t(record.bufferSize), signature, length, data);
    ICC_PB_DisposeProfileInMemory(&record);
    return status(err, s) == ICC_PB_noErr;
}

namespace {
short rewriteProfile(ICS_PROFILE& record, unsigned signature, const unsigned char* newData, std::uint64_t newSize) {
    bool present = false;
    for (long long i = 0; i < record.tagCount; ++i)
        present = present || record.tagSignatures[i] == signature;
    const long long count = record.tagCount + (present ? 0 : 1);
    if (count > ICC_PB_kMaxTags)
        return ICC_PB_failed;

    std::uint64_t total = tCM_IccBytes::kTagTableStart + std::uint64_t(count) * tCM_IccBytes::kTagEntrySize;
    for (long long i = 0; i < record.tagCount; ++i)
        total += align4(record.tagSignatures[i] == signature ? newSize : record.tagSizes[i]);
    if (!present)
        total += align4(newSize);
    if (total > std::uint64_t(ICC_PB_kWorkAreaSize))
        return ICC_PB_failed; // would not fit the work area: nothing is written

    auto* out = static_cast<char*>(std::calloc(size_t(total), 1));
    if (!out)
        return ICC_PB_outOfMemory;
    std::memcpy(out, record.buffer, tCM_IccBytes::kHeaderSize);
    tCM_IccBytes::putBe32(out + tCM_IccBytes::kHeaderSize, std::uint32_t(count));
    std::uint64_t position = tCM_IccBytes::kTagTableStart + std::uint64_t(count) * tCM_IccBytes::kTagEntrySize;
    auto place = [&](long long index, std::uint32_t sig, const unsigned char* bytes, std::uint64_t size) {
        char* entry = out + tCM_IccBytes::kTagTableStart + index * tCM_IccBytes::kTagEntrySize;
        tCM_IccBytes::putBe32(entry, sig);
        tCM_IccBytes::putBe32(entry + 4, std::uint32_t(position));
        tCM_IccBytes::putBe32(entry + 8, std::uint32_t(size));
        if (size)
            std::memcpy(out + position, bytes, size_t(size));
        position += align4(size);
    };
    for (long long i = 0; i < record.tagCount; ++i) {
        const auto sig = std::uint32_t(record.tagSignatures[i]);
        if (sig == signature)
            place(i, sig, newData, newSize);
        else
            place(i, sig, record.tagData[i], record.tagSizes[i]);
    }
    if (!present)
        place(record.tagCount, signature, newData, newSize);
    tCM_IccBytes::putBe32(out, std::uint32_t(total));

    // Profile ID: MD5 of the whole profile with flags, rendering intent and the ID itself zeroed.
    std::memset(out + 84, 0, 16);
    char flags[4], intent[4];
    std::memcpy(flags, out + 44, 4);
    std::memcpy(intent, out + 64, 4);
    std::memset(out + 44, 0, 4);
    std::memset(out + 64, 0, 4);
    ICC_MD5_CTX md5;
    MD5Init(&md5);
    MD5Update(&md5, out, unsigned(total));
    MD5Final(&md5);
    std::memcpy(out + 44, flags, 4);
    std::memcpy(out + 64, intent, 4);
    std::memcpy(out + 84, md5.digest, 16);

    // Written beside the old file and renamed over it: a failed write leaves the old file intact.
    short result = ICC_PB_failed;
    QSaveFile file(QString::fromUtf8(record.path));
    if (file.open(QIODevice::WriteOnly) && file.write(out, qint64(total)) == qint64(total) && tCM_commitSaveFile(file))
        result = ICC_PB_noErr;
    std::free(out);
    return result;
}
} // namespace

bool ICC_PB_setProfileTag(char* path, unsigned signature, unsigned* length, void* data, int* err) {
    if (!length || (!data && *length > 0))
        return status(err, ICC_PB_failed) == ICC_PB_noErr;
    ICS_PROFILE record;
    record.path = path;
    short s = readAndLoad(record);
    if (s == ICC_PB_noErr)
        s = rewriteProfile(record, signature, static_cast<const unsigned char*>(data), *length);
    ICC_PB_DisposeProfileInMemory(&record);
    return status(err, s) == ICC_PB_noErr;
}

int FlipLong(int value) {
    return int(qbswap(std::uint32_t(value)));
}

int FlipShort(int value) {
    return std::int16_t(qbswap(std::uint16_t(value)));
}

float FlipFloat(float value) {
    return qbswap(value);
}

void FlipBuffer(void* buffer, long byteCount, short itemSize) {
    if (!buffer || byteCount <= 0)
        return;
    // In place, whole items only: the bytes after the last whole item are left alone.
    if (itemSize == 2)
        qbswap<2>(buffer, byteCount / 2, buffer);
    else if (itemSize == 4)
        qbswap<4>(buffer, byteCount / 4, buffer);
}

void MD5Init(ICC_MD5_CTX* context) {
    context->hash.reset();
    context->bitCount = 0;
    std::memset(context->digest, 0, sizeof context->digest);
}

void MD5Update(ICC_MD5_CTX* context, const char* data, unsigned length) {
    if (!data || length == 0)
        return;
    context->hash.addData(QByteArrayView(data, qsizetype(length)));
    context->bitCount += std::uint64_t(length) * 8;
}

void MD5Final(ICC_MD5_CTX* context) {
    const QByteArray digest = context->hash.result();
    std::memcpy(context->digest, digest.constData(), sizeof context->digest);
}
