#pragma once

#include <QCryptographicHash>

// Plain functions on an ICC profile file as raw bytes: read one tag's data out of a profile file, and
// rewrite a profile file with one tag replaced or added under a fresh profile ID. Status codes are
// 0 (success), -1 (failure) and -108 (out of memory).

constexpr int ICC_PB_kMaxTags = 100;
constexpr short ICC_PB_noErr = 0;
constexpr short ICC_PB_failed = -1;
constexpr short ICC_PB_outOfMemory = -108;
// A rewritten profile must fit in this many bytes.
constexpr long long ICC_PB_kWorkAreaSize = 1000000;

// A profile file loaded into memory with copies of its tags.
struct ICS_PROFILE {
    char* path = nullptr;            // NUL-terminated, not owned
    unsigned char* buffer = nullptr; // the whole file; null when not loaded
    long long bufferSize = 0;        // bytes held in buffer
    long long tagCount = 0;
    unsigned long long tagSignatures[ICC_PB_kMaxTags] = {};
    unsigned long long tagOffsets[ICC_PB_kMaxTags] = {};
    unsigned long long tagSizes[ICC_PB_kMaxTags] = {};
    unsigned char* tagData[ICC_PB_kMaxTags] = {};
};

short ICC_PB_Read_Profile(ICS_PROFILE* record);
// Takes the tag table of profile into the record. When profile is the record's own buffer it is
// bounded by the bytes read; otherwise by the size the profile's header declares.
short ICC_PB_Load_Profile(char* profile, ICS_PROFILE* record);
// With data null the tag's size goes to *length; otherwise *length must hold the room at data, and
// the tag's bytes are copied there only when they fit.
short ICC_PB_Load_Tag(char* profile, unsigned signature, unsigned* length, void* data);
short ICC_PB_DisposeProfileInMemory(ICS_PROFILE* record);
bool ICC_PB_getProfileTag(char* path, unsigned signature, unsigned* length, void* data, int* err);
bool ICC_PB_setProfileTag(char* path, unsigned signature, unsigned* length, void* data, int* err);

int FlipLong(int value);
int FlipShort(int value);
float FlipFloat(float value);
void FlipBuffer(void* buffer, long byteCount, short itemSize);

// MD5 (RFC 1321) of the bytes passed to the updates; the digest is in the context after MD5Final.
struct ICC_MD5_CTX {
    QCryptographicHash hash{QCryptographicHash::Md5};
    unsigned long long bitCount = 0;
    unsigned char digest[16] = {};
};

void MD5Init(ICC_MD5_CTX* context);
void MD5Update(ICC_MD5_CTX* context, const char* data, unsigned length);
void MD5Final(ICC_MD5_CTX* context);
