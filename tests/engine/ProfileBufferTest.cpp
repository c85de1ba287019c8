#include "ICC_ProfileBuffer.h"
#include "IccTestSupport.h"
#include "tCM_ColorProfileIF.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <memory>

using namespace IccTestSupport;

namespace {

class ProfileBuffer : public ::testing::Test {
protected:
    // A private copy of a profile in a temporary folder, as a UTF-8 path.
    QByteArray copyOf(const QByteArray& bytes, const char* name = "p.icc") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeFile(path, bytes));
        return path.toUtf8();
    }
    QTemporaryDir dir;
};

TEST_F(ProfileBuffer, TwoCallTagRead) {
    const QByteArray bytes = readFile(systemProfile("compatibleWithAdobeRGB1998.icc"));
    QByteArray path = copyOf(bytes);
    unsigned length = 0;
    int err = 99;
    ASSERT_TRUE(ICC_PB_getProfileTag(path.data(), tCM_Signature("desc"), &length, nullptr, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(length, 123u); // iccdump: 'desc' size 123 at offset 252
    QByteArray data(length, '\0');
    ASSERT_TRUE(ICC_PB_getProfileTag(path.data(), tCM_Signature("desc"), &length, data.data(), &err));
    EXPECT_EQ(data, bytes.mid(252, 123));

    // Too little room: nothing is copied.
    unsigned small = 10;
    QByteArray guard(123, 'g');
    EXPECT_FALSE(ICC_PB_getProfileTag(path.data(), tCM_Signature("desc"), &small, guard.data(), &err));
    EXPECT_EQ(err, -1);
    EXPECT_EQ(guard, QByteArray(123, 'g'));

    unsigned untouched = 42;
    EXPECT_FALSE(ICC_PB_getProfileTag(path.data(), tCM_Signature("KX04"), &untouched, nullptr, &err));
    EXPECT_EQ(err, -1);
    EXPECT_EQ(untouched, 42u);
}

TEST_F(ProfileBuffer, UnreadableAndBrokenFilesAreRefused) {
    QByteArray paths[] = {QByteArray("/no/such/profile.icc"), QByteArray("/dev/zero"), dir.path().toUtf8()};
    for (QByteArray& p : paths) {
        unsigned length = 0;
        int err = 0;
        EXPECT_FALSE(ICC_PB_getProfileTag(p.data(), tCM_Signature("desc"), &length, nullptr, &err)) << p.data();
        EXPECT_EQ(err, -1);
    }
    for (const QString& name : QDir(dataFile("broken")).entryList({"*.icc", "*.png"}, QDir::Files)) {
        if (name == "desc-count-huge.icc" || name == "no-acsp.icc")
            continue; // sound layout: these functions do not judge the header's contents
        const QByteArray bytes = readFile(dataFile("broken/") + name);
        QByteArray path = copyOf(bytes, "broken.icc");
        unsigned length = 0;
        int err = 0;
        EXPECT_FALSE(ICC_PB_getProfileTag(path.data(), tCM_Signature("wtpt"), &length, nullptr, &err))
            << name.toStdString();
        unsigned n = 4;
        EXPECT_FALSE(ICC_PB_setProfileTag(path.data(), tCM_Signature("KX04"), &n, (void*)"abcd", &err))
            << name.toStdString();
        EXPECT_EQ(readFile(QString::fromUtf8(path)), bytes) << "a refused file is left as it was";
    }
}

// The profile ID as LittleCMS computes it over the same bytes.
QByteArray lcmsProfileID(const QByteArray& bytes) {
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!h)
        return QByteArray();
    cmsMD5computeID(h);
    QByteArray id(16, '\0');
    cmsGetHeaderProfileID(h, reinterpret_cast<cmsUInt8Number*>(id.data()));
    cmsCloseProfile(h);
    return id;
}

TEST_F(ProfileBuffer, ReplacingATagKeepsTheTableAlignedAndComputesTheID) {
    // A 10-byte private tag with another tag after it; the TRC tags share their data.
    const QByteArray base = withRawTags(readFile(systemProfile("compatibleWithAdobeRGB1998.icc")),
                                        {{"KX04", QByteArray("text\0\0\0\0ab", 10)}, {"targ", textTag("after")}});
    QByteArray path = copyOf(base);
    const quint32 count = be32(base, 128);
    unsigned n = 6;
    int err = 99;
    ASSERT_TRUE(ICC_PB_setProfileTag(path.data(), tCM_Signature("KX04"), &n, (void*)"text\0\0", &err));
    EXPECT_EQ(err, 0);

    const QByteArray out = readFile(QString::fromUtf8(path));
    EXPECT_EQ(be32(out, 128), count);
    EXPECT_EQ(be32(out, 0), quint32(out.size()));
    EXPECT_EQ(out.size() % 4, 0);
    quint32 kxOffset = 0;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = 132 + 12 * qsizetype(i);
        const quint32 offset = be32(out, at + 4);
        EXPECT_EQ(offset % 4, 0u) << "tag " << i;
        if (out.mid(at, 4) == "KX04") {
            kxOffset = offset;
            EXPECT_EQ(be32(out, at + 8), 6u);
            EXPECT_EQ(out.mid(offset, 6), QByteArray("text\0\0", 6));
            EXPECT_EQ(out.mid(132 + 12 * qsizetype(i + 1), 4), QByteArray("targ"));
            EXPECT_EQ(be32(out, at + 12 + 4), offset + 8) << "next tag at the next multiple of 4";
        }
    }
    EXPECT_NE(kxOffset, 0u);
    // Formerly shared TRC data: each tag has its own copy now.
    EXPECT_NE(be32(out, 132 + 12 * 5 + 4), be32(out, 132 + 12 * 6 + 4));

    // The ID: MD5 with flags, intent and ID zeroed; equal to LittleCMS's.
    QByteArray zeroed = out;
    zeroed.replace(44, 4, QByteArray(4, '\0'));
    zeroed.replace(64, 4, QByteArray(4, '\0'));
    zeroed.replace(84, 16, QByteArray(16, '\0'));
    EXPECT_EQ(out.mid(84, 16), QCryptographicHash::hash(zeroed, QCryptographicHash::Md5));
    EXPECT_EQ(out.mid(84, 16), lcmsProfileID(out));

    // The result is a profile the engine reads.
    std::unique_ptr<tCM_ColorProfileIF> p(tCM_ColorProfileIF::createProfile(QString::fromUtf8(path), false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), QStringLiteral("Compatible with Adobe RGB (1998)"));
}

TEST_F(ProfileBuffer, NewTagGoesLastAndOversizedResultsAreNotWritten) {
    const QByteArray base = readFile(systemProfile("sRGB.icc"));
    QByteArray path = copyOf(base);
    const quint32 count = be32(base, 128);
    const QByteArray tag = textTag("Phone");
    unsigned n = unsigned(tag.size());
    int err = 0;
    ASSERT_TRUE(ICC_PB_setProfileTag(path.data(), tCM_Signature("KX04"), &n, (void*)tag.constData(), &err));
    const QByteArray out = readFile(QString::fromUtf8(path));
    EXPECT_EQ(be32(out, 128), count + 1);
    EXPECT_EQ(out.mid(132 + 12 * qsizetype(count), 4), QByteArray("KX04"));

    // Read back through the profile's own slots.
    std::unique_ptr<tCM_ColorProfileIF> p(tCM_ColorProfileIF::createProfile(QString::fromUtf8(path), false));
    ASSERT_TRUE(p);
    QString text;
    EXPECT_TRUE(p->getTextTag(tCM_ColorProfileIF::eTagID(tCM_Signature("KX04")), text));
    EXPECT_EQ(text, "Phone");
    unsigned length = 0;
    EXPECT_TRUE(p->getProfileTag(tCM_Signature("KX04"), &length, nullptr, &err));
    EXPECT_EQ(length, unsigned(tag.size()));

    QByteArray huge(1000000, 'x');
    unsigned hugeLength = unsigned(huge.size());
    EXPECT_FALSE(ICC_PB_setProfileTag(path.data(), tCM_Signature("huge"), &hugeLength, huge.data(), &err));
    EXPECT_EQ(readFile(QString::fromUtf8(path)), out);

    // A profile made from bytes has no file to work on.
    std::unique_ptr<tCM_ColorProfileIF> fromBytes(tCM_ColorProfileIF::createProfile(base));
    EXPECT_FALSE(fromBytes->setProfileTag(tCM_Signature("KX04"), &n, (void*)tag.constData(), &err));
    EXPECT_EQ(err, -1);
}

TEST(ProfileBufferLoad, LoadAndDisposeRecord) {
    QByteArray bytes = readFile(systemProfile("compatibleWithAdobeRGB1998.icc"));
    ICS_PROFILE record;
    ASSERT_EQ(ICC_PB_Load_Profile(bytes.data(), &record), 0);
    EXPECT_EQ(record.tagCount, 10);
    EXPECT_EQ(record.tagSignatures[0], tCM_Signature("desc"));
    EXPECT_EQ(record.tagSizes[0], 123u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(record.tagData[0]), 123), bytes.mid(252, 123));
    EXPECT_EQ(ICC_PB_Load_Profile(bytes.data(), &record), -1) << "already loaded";
    EXPECT_EQ(ICC_PB_DisposeProfileInMemory(&record), 0);
    EXPECT_EQ(record.tagCount, 0);
    EXPECT_EQ(record.buffer, nullptr);

    unsigned length = 0;
    EXPECT_EQ(ICC_PB_Load_Tag(bytes.data(), tCM_Signature("wtpt"), &length, nullptr), 0);
    EXPECT_EQ(length, 20u);
    putBe32(bytes, 128, 0);
    EXPECT_EQ(ICC_PB_Load_Tag(bytes.data(), tCM_Signature("wtpt"), &length, nullptr), -1);
}

TEST(ByteOrder, FlipFunctions) {
    EXPECT_EQ(FlipShort(128), -32768);
    EXPECT_EQ(FlipShort(0x1234), 0x3412);
    const unsigned char in[4] = {1, 2, 3, 4}, out[4] = {4, 3, 2, 1};
    int a, b;
    std::memcpy(&a, in, 4);
    std::memcpy(&b, out, 4);
    EXPECT_EQ(FlipLong(a), b);
    float f = 1.5f, g;
    unsigned char fb[4];
    std::memcpy(fb, &f, 4);
    std::swap(fb[0], fb[3]);
    std::swap(fb[1], fb[2]);
    std::memcpy(&g, fb, 4);
    EXPECT_EQ(FlipFloat(f), g);

    unsigned char buf[6] = {1, 2, 3, 4, 5, 6};
    FlipBuffer(buf, 6, 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 6), QByteArray("\4\3\2\1\5\6", 6));
    FlipBuffer(buf, 6, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 6), QByteArray("\4\3\2\1\5\6", 6));
    FlipBuffer(buf, 5, 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 6), QByteArray("\3\4\1\2\5\6", 6));
}

TEST(ByteOrder, MD5MatchesRfc1321) {
    const struct {
        const char* text;
        const char* digest;
    } vectors[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                   {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                   {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"}};
    for (const auto& v : vectors) {
        ICC_MD5_CTX ctx;
        MD5Init(&ctx);
        const size_t len = std::strlen(v.text);
        MD5Update(&ctx, v.text, unsigned(len / 2)); // in two pieces
        MD5Update(&ctx, v.text + len / 2, unsigned(len - len / 2));
        MD5Final(&ctx);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(ctx.digest), 16).toHex(), QByteArray(v.digest)) << v.text;
    }
}

} // namespace
