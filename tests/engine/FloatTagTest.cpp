// Float tags (D2Bx, B2Dx): which ones the engine keeps, and what a conversion through a profile does with a float
// tag it keeps and with one it drops (its intent then served by the profile's other tags).
#include "../services/ReadingBudget.h"
#include "FloatTagProfiles.h"
#include "IccTestSupport.h"
#include "tCM_ColorMatchIF.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorWorldIF.h"
#include "tCM_IccBytes.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace FloatTagProfiles;

namespace {

using CS = tCM_ColorProfileIF;
using M = tCM_ColorMatchIF;

// sRGB's encoding of linear 0.5, and the linear light of sRGB 0.5: what a linear float tag makes of mid grey, one
// way and the other.
constexpr double kEncodedHalf = 0.735357;
constexpr double kLinearOfHalf = 0.214041;

// Mid grey through `from` to `to`, relative colorimetric; NaN when the conversion fails.
double midGrey(const CS& from, const CS& to) {
    std::unique_ptr<M> match(M::createColorMatch(from, to, tCM_ColorWorldIF::ri_RelativeColorimetric,
                                                 M::c_blackPointComp_auto, M::c_blackPointComp_auto));
    tCM_ColorimetryIF::rgbColor in{0.5, 0.5, 0.5}, out{};
    if (!match || !match->matchColors(&in, &out, 1))
        return std::nan("");
    return out.g;
}

// The tag with the 32-bit field at `at` replaced.
QByteArray patched(QByteArray tag, qsizetype at, quint32 value) {
    qToBigEndian(value, tag.data() + at);
    return tag;
}

TEST(FloatTags, WhichTheEngineKeeps) {
    const QByteArray sound = linearSrgbFloatTag();
    const QByteArray curve = threeSegmentCurve(sampledSegment(16, 16));
    const QByteArray matrix = matrixElement(3, 3, linearSrgbToXyz());
    QList<float> breaks;
    QList<QByteArray> segments;
    for (int i = 0; i < 64; ++i) {
        if (i)
            breaks.append(i / 64.0f);
        segments.append(formulaSegment());
    }
    const QByteArray sixtyFourSegments = segmentedCurve(breaks, segments);
    const struct {
        const char* what;
        QByteArray tag;
        bool kept;
    } cases[] = {
        {"curves and a matrix", sound, true},
        {"a curve of 64 segments on every channel", manySegmentTag(64), true},
        {"a table of 17^3 points holding every entry",
         floatTag(3, 3, {tableElement(3, {17, 17, 17}, 3 * 17 * 17 * 17)}), true},
        {"the start and end elements, passed over",
         floatTag(3, 3, {QByteArray("bACS", 4) + be32(0) + be32(0), matrix, QByteArray("eACS", 4) + be32(0) + be32(0)}),
         true},
        {"a sampled segment declaring 2^27 - 1 points", hugeSampledSegmentTag(), false},
        {"a sampled segment one point short",
         floatTag(3, 3, {curveSet(3, {threeSegmentCurve(sampledSegment(16, 15))})}), false},
        {"a curve of 257 segments", manySegmentTag(257), false},
        {"64 segments on each of 5 channels", floatTag(5, 5, {curveSet(5, {sixtyFourSegments})}), false},
        {"a table of 255^3 points without data", emptyHugeTableTag(), false},
        {"a table holding one entry less than 2^3 x 3", floatTag(3, 3, {tableElement(3, {2, 2, 2}, 23)}), false},
        {"a table of one grid point an input", floatTag(3, 3, {tableElement(3, {1, 2, 2}, 12)}), false},
        {"a matrix without its offsets", floatTag(3, 3, {matrixElement(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1})}), false},
        {"an element past the end of the tag", patched(sound, 16, quint32(sound.size())), false},
        {"an element reaching past the end", patched(sound, 20, quint32(sound.size())), false},
        {"an element of a kind not known", floatTag(3, 3, {QByteArray("xyzw", 4) + be32(0) + be16(3) + be16(3)}),
         false},
        {"a curve outside its curve set", floatTag(3, 3, {patched(curveSet(3, {curve}), 12, 4096)}), false},
        {"a curve set of other input and output counts", floatTag(3, 3, {patched(curveSet(3, {curve}), 8, 0x00030004)}),
         false},
        {"a curve that is not a segmented curve",
         floatTag(3, 3, {curveSet(3, {QByteArray("curv", 4) + be32(0) + be32(0)})}), false},
        {"a formula of a type not known",
         floatTag(3, 3, {curveSet(3, {segmentedCurve({}, {patched(formulaSegment(), 8, 0x00030000)})})}), false},
        {"one matrix named 33 times", floatTag(3, 3, {matrix}, QList<int>(33, 0)), false},
        {"no input channels", patched(sound, 8, 0x00000003), false},
        {"16 output channels", patched(sound, 8, 0x00030010), false},
        {"a lookup table under a float tag's name", QByteArray("mft2", 4) + QByteArray(60, '\0'), false},
    };
    for (const auto& c : cases) {
        const QByteArray profile = srgbWithTags({{"D2B0", c.tag}, {"B2D1", c.tag}});
        ASSERT_TRUE(tCM_IccBytes::readHeader(profile)) << c.what;
        EXPECT_EQ(tCM_IccBytes::floatTagFits(c.tag.constData(), std::uint64_t(c.tag.size())), c.kept) << c.what;
        EXPECT_EQ(tCM_IccBytes::unusableFloatTags(profile).size(), c.kept ? 0 : 2) << c.what;
        const QByteArray linked = srgbWithFloatTags(c.tag, c.tag);
        EXPECT_EQ(tCM_IccBytes::unusableFloatTags(linked).size(), c.kept ? 0 : 8) << c.what;
    }
    // The sound tag one byte short: its last element no longer lies inside it.
    EXPECT_FALSE(tCM_IccBytes::floatTagFits(sound.constData(), std::uint64_t(sound.size() - 1)));
}

// A conversion from and to a profile whose float tag is sound follows the float tag; one whose float tag the engine
// drops follows the profile's tone curves and colorants, and costs what they cost, whichever way the profile was
// made (its bytes, its file, a copy). Before, the first crafted one had LittleCMS clear 512 MB for each transform,
// the second took the float tag's 257 segments, and the third cleared 200 MB.
TEST(FloatTags, AConversionFollowsTheFloatTagOrTheProfilesOtherTags) {
    const std::unique_ptr<CS> srgb(CS::createSRGBProfile());
    ASSERT_TRUE(srgb);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QByteArray profile;
        double fromProfile;
        double toProfile;
    } cases[] = {
        {"a linear float tag", srgbWithFloatTags(linearSrgbFloatTag(), linearSrgbFromPcsFloatTag()), kEncodedHalf,
         kLinearOfHalf},
        {"LittleCMS's own float tags", lcmsLinearSrgbWithFloatTags(), kEncodedHalf, kLinearOfHalf},
        {"a sampled segment declaring 2^27 - 1 points",
         srgbWithFloatTags(hugeSampledSegmentTag(), hugeSampledSegmentTag()), 0.5, 0.5},
        {"a curve of 257 segments", srgbWithFloatTags(manySegmentTag(257), manySegmentTag(257)), 0.5, 0.5},
        {"a table of 255^3 points without data", srgbWithFloatTags(emptyHugeTableTag(), emptyHugeTableTag()), 0.5, 0.5},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("float.icc"));
        ASSERT_TRUE(IccTestSupport::writeFile(path, c.profile)) << c.what;
        ReadingBudget budget(128ll << 20);
        const std::unique_ptr<CS> fromBytes(CS::createProfile(c.profile));
        const std::unique_ptr<CS> fromFile(CS::createProfile(path, false));
        ASSERT_TRUE(fromBytes && fromFile) << c.what;
        const std::unique_ptr<CS> copy(CS::createProfile(*fromFile));
        ASSERT_TRUE(copy) << c.what;
        for (const CS* profile : {fromBytes.get(), fromFile.get(), copy.get()}) {
            EXPECT_NEAR(midGrey(*profile, *srgb), c.fromProfile, 0.003) << c.what;
            EXPECT_NEAR(midGrey(*srgb, *profile), c.toProfile, 0.003) << c.what;
        }
        EXPECT_LT(budget.residentGrowth(), 64ll << 20) << c.what;
    }
}

// No real profile of the system has a float tag the engine drops (colord's and Argyll's among them).
TEST(FloatTags, RealProfilesKeepEveryTag) {
    int real = 0;
    for (QDirIterator it("/usr/share/color", {"*.icc", "*.icm", "*.ICC", "*.ICM"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QByteArray bytes = IccTestSupport::readFile(path);
        if (!tCM_IccBytes::readHeader(bytes))
            continue;
        EXPECT_TRUE(tCM_IccBytes::unusableFloatTags(bytes).isEmpty()) << path.toStdString();
        ++real;
    }
    EXPECT_GT(real, 30);
}

} // namespace
