/*
 * Checks the functions that work on raw ICC bytes: replacing a profile's description, testing for
 * an A2B0 tag and finding the curve tables inside a LUT tag. The tests feed them byte arrays from
 * the compiled-in set, the system profiles, the broken-file corpus or LittleCMS. They then look
 * tags up with a small table walker of their own, so that a layout error cannot hide behind the
 * code under test. Several rewritten profiles are also parsed again to show that the text comes
 * back. Where setDescription refuses, the bytes must stay as they were.
 */
#include "IccTestSupport.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorResource.h"

#include <gtest/gtest.h>
#include <memory>

using namespace IccTestSupport;
using P = tCM_ColorProfileIF;
using Profile = std::unique_ptr<tCM_ColorProfileIF>;

namespace {

struct Entry {
    quint32 offset = 0;
    quint32 size = 0;
    qsizetype at = -1; // position of the table entry
};

// The table holds a count at byte 128 and then 12-byte entries from 132: signature, data offset,
// size. Only these slots are compared, so the same four letters elsewhere do not match. A missing
// tag gives offset 0, size 0 and position -1. sig must have at least four characters.
Entry entryOf(const QByteArray& b, const char* sig) {
    const quint32 n = be32(b, 128);
    for (quint32 i = 0; i < n; ++i) {
        const qsizetype at = 132 + 12 * qsizetype(i);
        if (b.mid(at, 4) == QByteArray(sig, 4))
            return {be32(b, at + 4), be32(b, at + 8), at};
    }
    return {};
}

QByteArray compiledIn(const char* name) {
    return tCM_ColorResource::ICCProfileBuffer(QStringLiteral(":/ICC Profiles/") + QLatin1String(name));
}

TEST(SetDescription, LastTagOfAVersion2ProfileGrowsOrShrinksInPlace) {
    // Our Adobe RGB profile stores 'desc' last; cut the final padding so that the tag ends the file.
    QByteArray b = compiledIn("AdobeRGB1998.icc");
    const Entry old = entryOf(b, "desc");
    // Entry 9 counted from 0, at byte 240. If the tag were missing, offset and size would both be
    // 0 and the cut below would empty the buffer.
    ASSERT_EQ(old.at, 132 + 12 * 9);
    b.truncate(old.offset + old.size);
    putBe32(b, 0, quint32(b.size()));

    ASSERT_TRUE(P::setDescription(b, QStringLiteral("abc")));
    const Entry now = entryOf(b, "desc");
    EXPECT_EQ(now.offset, old.offset);
    // A version 2 'desc' tag takes 91 bytes plus the text: 12 before the text, its closing zero
    // and 78 for the empty Unicode and script parts. Three letters give 94, with no padding after
    // them at the file end.
    EXPECT_EQ(now.size, 94u);
    EXPECT_EQ(b.size(), qsizetype(old.offset) + 94);
    EXPECT_EQ(be32(b, 0), quint32(b.size()));
    Profile p(P::createProfile(b));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), QStringLiteral("abc"));
}

TEST(SetDescription, InnerTagStaysWhenItFitsAndMovesWhenItGrows) {
    // compatibleWithAdobeRGB1998.icc: 'desc' is the first tag, 123 bytes at 252.
    const QByteArray original = readFile(systemProfile("compatibleWithAdobeRGB1998.icc"));
    QByteArray small = original;
    ASSERT_TRUE(P::setDescription(small, QStringLiteral("Short")));
    EXPECT_EQ(entryOf(small, "desc").offset, 252u);
    // 5 + 91 = 96 bytes fit in the old 123, so the tag keeps its place. The 27 bytes left over,
    // 348 to 374, are zeroed; the old tag ends at 375, and the next data starts at 376, the
    // following 4-byte boundary.
    EXPECT_EQ(entryOf(small, "desc").size, 96u);
    EXPECT_EQ(small.size(), original.size());
    EXPECT_EQ(small.mid(252 + 96, 123 - 96), QByteArray(123 - 96, '\0')) << "the rest of the old tag is zeroed";
    EXPECT_EQ(small.mid(376), original.mid(376)) << "the following tags are untouched";

    QByteArray big = original;
    const QString text = QStringLiteral("A description much longer than the old tag could hold");
    ASSERT_TRUE(P::setDescription(big, text));
    const Entry moved = entryOf(big, "desc");
    EXPECT_EQ(moved.offset, quint32(original.size())) << "580 is already on a 4-byte boundary";
    // The 53 characters need 144 bytes, more than the old 123, so the tag moves to the end of the
    // file.
    EXPECT_EQ(moved.size, quint32(text.size() + 91));
    EXPECT_EQ(be32(big, 0), quint32(big.size()));
    Profile p(P::createProfile(big));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), text);
}

TEST(SetDescription, MlucTagsAndLatin1Replacement) {
    QByteArray b = compiledIn("P3D65.icc");
    const QString text = QStringLiteral("Caf\u00e9 \u2713");
    ASSERT_TRUE(P::setDescription(b, text));
    // 'mluc' needs 16 bytes of header, 12 for its one record and 2 per UTF-16 unit: six units make
    // 40.
    EXPECT_EQ(entryOf(b, "desc").size, quint32(2 * text.size() + 28));
    Profile p(P::createProfile(b));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), text) << "'mluc' keeps UTF-16";

    // 'desc' stores Latin-1, with '?' for what Latin-1 lacks.
    QByteArray v2 = compiledIn("sRGB_Profile.icc");
    ASSERT_TRUE(P::setDescription(v2, text));
    const Entry desc = entryOf(v2, "desc");
    EXPECT_EQ(be32(v2, desc.offset + 8), 7u) << "ASCII count with the terminating zero";
    EXPECT_EQ(v2.mid(desc.offset + 12, 7), QByteArray("Caf\xe9 ?\0", 7));
}

TEST(SetDescription, FindsTheTagThroughTheTableAndSparesSharedData) {
    // "desc" bytes in the header's manufacturer field must not be taken for the tag entry.
    QByteArray b = readFile(systemProfile("compatibleWithAdobeRGB1998.icc"));
    // A plain search for the letters would stop at byte 48, before the table at 132.
    b.replace(48, 4, "desc");
    ASSERT_TRUE(P::setDescription(b, QStringLiteral("Table")));
    EXPECT_EQ(b.mid(48, 4), QByteArray("desc"));
    Profile p(P::createProfile(b));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), QStringLiteral("Table"));

    // 'cprt' pointed at the same data as 'desc': its bytes stay, the new 'desc' goes to the end.
    QByteArray shared = readFile(systemProfile("compatibleWithAdobeRGB1998.icc"));
    const Entry desc = entryOf(shared, "desc");
    const Entry cprt = entryOf(shared, "cprt");
    putBe32(shared, cprt.at + 4, desc.offset);
    putBe32(shared, cprt.at + 8, desc.size);
    const QByteArray sharedBytes = shared.mid(desc.offset, desc.size);
    // One letter needs 92 bytes and would fit in the old 123, so it is only the shared data that
    // forces the move. Writing in place would damage what 'cprt' points to.
    ASSERT_TRUE(P::setDescription(shared, QStringLiteral("x")));
    EXPECT_EQ(shared.mid(desc.offset, desc.size), sharedBytes);
    EXPECT_EQ(entryOf(shared, "desc").offset % 4, 0u);
    EXPECT_GE(entryOf(shared, "desc").offset, 580u);
}

TEST(SetDescription, RefusesWithoutChanging) {
    const QByteArray base = lcmsSRGB(2.1);
    const QByteArray cases[] = {
        QByteArray(),
        withRawTags(base, {{"desc", textTag("text type")}}),
        readFile(dataFile("broken/tag-past-end.icc")),
        readFile(dataFile("broken/truncated.icc")),
        readFile(dataFile("broken/tag-offset-wraps.icc")),
    };
    for (const QByteArray& c : cases) {
        QByteArray b = c;
        EXPECT_FALSE(P::setDescription(b, QStringLiteral("new")));
        EXPECT_EQ(b, c);
    }
}

TEST(IsLutType, LooksForAnA2B0Tag) {
    QByteArray matrix = readFile(systemProfile("sRGB.icc"));
    EXPECT_FALSE(P::isLutType(matrix));
    QByteArray lut = readFile(systemProfile("ghostscript/default_cmyk.icc"));
    EXPECT_TRUE(P::isLutType(lut));
    QByteArray mentions = withRawTags(lcmsSRGB(2.1), {{"targ", textTag("A2B0")}});
    EXPECT_FALSE(P::isLutType(mentions)) << "the bytes A2B0 inside a text are no tag";
    QByteArray empty;
    EXPECT_FALSE(P::isLutType(empty));
}

TEST(DataA2BxCurve, Lut16InputTables) {
    QByteArray b = readFile(systemProfile("ghostscript/default_cmyk.icc"));
    int channels = 0, entries = 0, bits = 0;
    bool flag = false;
    // Four input channels are reported, but there are only three pointers for their tables.
    void* c[3] = {};
    ASSERT_TRUE(P::dataA2BxCurve(b, P::tag_A2B0, &channels, &entries, &bits, &flag, &c[0], &c[1], &c[2]));
    EXPECT_EQ(channels, 4);
    EXPECT_EQ(entries, 256);
    EXPECT_EQ(bits, 16);
    EXPECT_TRUE(flag);
    // iccdump -v3 -t A2B0: input table row 1 is 0.0083619440 0.0074464027 0.0078889143 (x 65535).
    const quint16 expected[3] = {548, 488, 517};
    for (int i = 0; i < 3; ++i) {
        // Entries are big-endian 16-bit words, so entry 1 starts at byte 2.
        const auto* e = static_cast<const uchar*>(c[i]);
        EXPECT_EQ(qFromBigEndian<quint16>(e + 2), expected[i]) << i;
    }
    EXPECT_FALSE(P::dataA2BxCurve(b, P::eTagID(tCM_Signature("zzzz")), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr))
        << "no such tag";
}

// An 'mAB ' tag with three 'curv' A curves of three entries each; each curve is padded to 4 bytes.
QByteArray mABWithCurves(int entriesCount) {
    QByteArray t("mAB ", 4);
    t.append(4, '\0');
    t.append(char(3));
    t.append(char(3));
    t.append(2, '\0');
    // Five 4-byte offsets complete the 32-byte header. Only the last one, at byte 28, gets a
    // value; the zeros say that the other elements are absent.
    t.append(20, '\0');
    putBe32(t, 28, 32); // A curves right after the 32-byte header
    for (int k = 0; k < 3; ++k) {
        QByteArray curve("curv", 4);
        curve.append(8, '\0');
        putBe32(curve, 8, quint32(entriesCount));
        for (int i = 0; i < entriesCount; ++i) {
            // The value names its curve and entry: k = 1, i = 2 gives 2002, stored as the bytes 07
            // d2.
            const quint16 v = quint16((k + 1) * 1000 + i);
            curve.append(char(v >> 8));
            curve.append(char(v & 0xff));
        }
        // Three entries make 12 + 6 = 18 bytes, padded to 20, so the curves start at 32, 52 and
        // 72. A reader that steps by 18 would miss the second one.
        while (curve.size() % 4)
            curve.append('\0');
        t.append(curve);
    }
    return t;
}

TEST(DataA2BxCurve, MabCurvesFollowTheirPadding) {
    QByteArray b = withRawTags(lcmsSRGB(4.3), {{"A2B1", mABWithCurves(3)}});
    int channels = 0, entries = 0;
    void* c[3] = {};
    ASSERT_TRUE(P::dataA2BxCurve(b, P::tag_A2B1, &channels, &entries, nullptr, nullptr, &c[0], &c[1], &c[2]));
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(entries, 3);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qFromBigEndian<quint16>(static_cast<const uchar*>(c[k]) + 2 * i), quint16((k + 1) * 1000 + i))
                << k << "," << i;
    // The pointers address the caller's bytes: a change through them is a change of the profile.
    *static_cast<uchar*>(c[0]) = 0x7f;
    // The pointer holds only as long as b keeps its buffer. constData() never detaches the array,
    // so taking the start address cannot move the bytes.
    EXPECT_EQ(uchar(b.at(static_cast<const char*>(c[0]) - b.constData())), 0x7f);
}

TEST(DataA2BxCurve, CurvesOutsideTheTagAreRefused) {
    QByteArray tag = mABWithCurves(3);
    putBe32(tag, 32 + 8, 0x40000000); // first curve claims 2^30 entries
    QByteArray b = withRawTags(lcmsSRGB(4.3), {{"A2B1", tag}});
    const QByteArray before = b;
    EXPECT_FALSE(P::dataA2BxCurve(b, P::tag_A2B1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    QByteArray far = mABWithCurves(3);
    // Added in 32 bits, 0xfffffff0 + 16 is 0 again, so a bounds check in that width could be
    // fooled by this offset.
    putBe32(far, 28, 0xfffffff0);
    QByteArray c = withRawTags(lcmsSRGB(4.3), {{"A2B1", far}});
    EXPECT_FALSE(P::dataA2BxCurve(c, P::tag_A2B1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    // Matrix profiles have no LUT; a 'para' A curve is no 'curv'.
    QByteArray matrix = readFile(systemProfile("sRGB.icc"));
    EXPECT_FALSE(P::dataA2BxCurve(matrix, P::tag_rXYZ, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    QByteArray para = compiledIn("sRGB_v4_ICC_preference.icc");
    EXPECT_FALSE(P::dataA2BxCurve(para, P::tag_A2B0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(b, before);
}

} // namespace
