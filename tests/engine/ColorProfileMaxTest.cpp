/*
 * Tests the ICC profile class built on LittleCMS and the registry of opened profiles. A profile
 * made from bytes answers with those bytes, while one made from a file reads the file again. A tag
 * set afterwards lives in the LittleCMS handle: buffer() and copies do not show it, transforms
 * built later do. The tests also fix what a failed call leaves behind, which differs between
 * methods: getTextTag and getMatrixTag keep the caller's values, getTRCs clears them. An object
 * can exist without being valid and then gives neutral answers.
 */
#include "IccTestSupport.h"
#include "tCM_ColorProfile.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorResource.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace IccTestSupport;
using P = tCM_ColorProfileIF;
using Profile = std::unique_ptr<tCM_ColorProfileIF>;

namespace {

TEST(IccProfile, BytesAndFileRoads) {
    const QString path = systemProfile("sRGB.icc");
    const QByteArray bytes = readFile(path);
    tCM_ColorProfile_MAX fromBytes(bytes);
    EXPECT_TRUE(fromBytes.isValid());
    EXPECT_TRUE(fromBytes.path().isEmpty());
    EXPECT_EQ(fromBytes.buffer(), bytes);

    // A file profile reads the file again on every call.
    QTemporaryDir dir;
    const QString copy = dir.filePath("p.icc");
    ASSERT_TRUE(writeFile(copy, bytes));
    tCM_ColorProfile_MAX fromFile(copy, false);
    EXPECT_TRUE(fromFile.isValid());
    EXPECT_EQ(fromFile.path(), copy);
    EXPECT_EQ(fromFile.buffer(), bytes);
    ASSERT_TRUE(writeFile(copy, QByteArray("changed")));
    EXPECT_EQ(fromFile.buffer(), QByteArray("changed"));

    // Even with true no file may be created for a path that does not exist. The object is built
    // all the same and answers with None values and empty strings, so callers have to ask
    // isValid().
    tCM_ColorProfile_MAX missing(dir.filePath("missing.icc"), true);
    EXPECT_FALSE(missing.isValid());
    EXPECT_TRUE(missing.path().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.icc")));
    EXPECT_EQ(missing.dataColorSpace(), P::cs_None);
    EXPECT_EQ(missing.profileClass(), P::pc_None);
    EXPECT_TRUE(missing.description().isEmpty());
}

TEST(IccProfile, RewriteAsVersion43) {
    QTemporaryDir dir;
    const QString path = dir.filePath("v2.icc");
    ASSERT_TRUE(writeFile(path, readFile(systemProfile("sRGB.icc"))));
    tCM_ColorProfile_MAX p(path, true);
    ASSERT_TRUE(p.isValid());
    // Read while p is still alive: the new version must be on disk once the constructor is done,
    // not only when the object goes.
    const QByteArray out = readFile(path);
    EXPECT_EQ(be32(out, 8), 0x04300000u);
    EXPECT_NE(out.mid(84, 16), QByteArray(16, '\0')) << "a version 4 file carries its profile ID";
    Profile again(P::createProfile(path, false));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->description(), QStringLiteral("sRGB"));
}

TEST(IccProfile, RealProfilesAnswerHeaderAndDescription) {
    const struct {
        const char* file;
        P::eProfileClass cls;
        P::eColorSpace data;
        P::eColorSpace pcs;
        const char* description; // exiftool -ProfileDescription
    } cases[] = {
        {"sRGB.icc", P::pc_mntr, P::cs_RGB, P::cs_XYZ, "sRGB"},
        {"compatibleWithAdobeRGB1998.icc", P::pc_mntr, P::cs_RGB, P::cs_XYZ, "Compatible with Adobe RGB (1998)"},
        {"Gray.icc", P::pc_mntr, P::cs_GRAY, P::cs_XYZ, "Gray"},
        {"ITULab.icc", P::pc_spac, P::cs_Lab, P::cs_Lab, "ITULab"},
        {"ghostscript/default_cmyk.icc", P::pc_prtr, P::cs_CMYK, P::cs_Lab, "Artifex CMYK SWOP Profile"},
        {"ghostscript/ps_rgb.icc", P::pc_mntr, P::cs_RGB, P::cs_XYZ, "Artifex PS RGB Profile"},
    };
    for (const auto& c : cases) {
        Profile p(P::createProfile(systemProfile(c.file), false));
        ASSERT_TRUE(p) << c.file;
        EXPECT_EQ(p->profileClass(), c.cls) << c.file;
        EXPECT_EQ(p->dataColorSpace(), c.data) << c.file;
        EXPECT_EQ(p->profileConnectionSpace(), c.pcs) << c.file;
        EXPECT_EQ(p->description().toStdString(), c.description) << c.file;
    }
}

// Damaged files from the corpus, and files that are no profile at all.
TEST(IccProfile, BrokenFilesGiveNull) {
    const QStringList names = QDir(dataFile("broken")).entryList({"*.icc", "*.png"}, QDir::Files);
    // Guards the loop below, which would pass without a single check if the folder were empty or
    // moved.
    ASSERT_GE(names.size(), 10);
    for (const QString& name : names) {
        if (name == "desc-count-huge.icc")
            continue; // structurally sound: see below
        const QString path = dataFile("broken/") + name;
        EXPECT_FALSE(Profile(P::createProfile(path, false))) << name.toStdString();
        EXPECT_FALSE(Profile(P::createProfile(readFile(path)))) << name.toStdString();
    }
    // /dev/zero has no end, so a loader that first read the whole file would never come back. The
    // next path is a folder, not a file.
    EXPECT_FALSE(Profile(P::createProfile(QStringLiteral("/dev/zero"), false)));
    EXPECT_FALSE(Profile(P::createProfile(QDir::tempPath(), false)));

    // An ASCII count far beyond the tag is clipped to the tag.
    Profile p(P::createProfile(dataFile("broken/desc-count-huge.icc"), false));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description(), QStringLiteral("Compatible with Adobe RGB (1998)"));
}

TEST(IccProfile, HostileMlucRecordsGiveEmptyDescription) {
    const QByteArray base = lcmsSRGB(4.3);
    QByteArray tag = mlucTag({{"enUS", QStringLiteral("abc")}});
    // The first record starts at byte 16 and has its string offset 8 bytes in. The profile still
    // opens; just the description is lost.
    putBe32(tag, 24, 0xfffffff0); // string offset far outside the tag
    Profile p(P::createProfile(withRawTags(base, {{"desc", tag}})));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->description().isEmpty());

    QByteArray many = mlucTag({{"enUS", QStringLiteral("abc")}});
    // 2^31 - 1 records of 12 bytes do not fit in a 32-bit product, so the count cannot be used for
    // a size check in that width.
    putBe32(many, 8, 0x7fffffff); // record count far beyond the tag: the first record still counts
    Profile q(P::createProfile(withRawTags(base, {{"desc", many}})));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->description(), QStringLiteral("abc"));
}

TEST(IccProfile, DescriptionTakesOnlyAnExactEnUSEntry) {
    const QByteArray base = lcmsSRGB(4.3);
    // No other language stands in for enUS, not even enGB, but the entry may come second. A zero
    // character stored at the end is part of the text and stays. A 'text' tag is accepted as a
    // description; an 'XYZ ' tag gives an empty string while the profile remains usable.
    const struct {
        QByteArray tag;
        QString expected;
    } cases[] = {
        {mlucTag({{"deDE", QStringLiteral("Deutsch")}}), QString()},
        {mlucTag({{"enGB", QStringLiteral("British")}}), QString()},
        {mlucTag({{"deDE", QStringLiteral("Deutsch")}, {"enUS", QStringLiteral("English")}}), "English"},
        {mlucTag({{"enUS", QStringLiteral("Nine char") + QChar(0)}}), QStringLiteral("Nine char") + QChar(0)},
        {textTag("plain text"), "plain text"},
        {QByteArray("XYZ \0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), QString()},
    };
    for (const auto& c : cases) {
        Profile p(P::createProfile(withRawTags(base, {{"desc", c.tag}})));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->description(), c.expected) << c.expected.toStdString();
    }
}

TEST(IccProfile, TextTagsAndPrivateData) {
    const QByteArray base = lcmsSRGB(2.1);
    Profile device(P::createProfile(withRawTags(base, {{"KX04", textTag("Tablet")}})));
    ASSERT_TRUE(device);
    // The marker text shows whether a failing call writes to its output; it must not, for a wrong
    // tag type as for a missing tag.
    QString text = "untouched";
    EXPECT_TRUE(device->getTextTag(P::eTagID(tCM_Signature("KX04")), text));
    EXPECT_EQ(text, "Tablet");
    text = "untouched";
    EXPECT_FALSE(device->getTextTag(P::tag_desc, text)) << "'desc' is not a 'text' tag";
    EXPECT_FALSE(device->getTextTag(P::tag_targ, text));
    EXPECT_EQ(text, "untouched");
    EXPECT_TRUE(device->privateData().isEmpty());

    Profile targ(P::createProfile(withRawTags(base, {{"targ", textTag("abc")}})));
    ASSERT_TRUE(targ);
    EXPECT_EQ(targ->privateData(), QByteArray("Tornell\0targ\0abc", 16));

    Profile all(P::createProfile(
        withRawTags(base, {{"targ", textTag("t")}, {"Exif", textTag("e")}, {"wofl", textTag("w\xc3\xa9")}})));
    ASSERT_TRUE(all);
    // The order is fixed and not that of the tags passed in: 'targ' was given first and comes
    // last. Prefix and pairs make 8 + 7 + 9 + 6 = 30 bytes, with zeros between the parts but none
    // at the end. The two bytes of the UTF-8 letter pass through unchanged.
    EXPECT_EQ(all->privateData(), QByteArray("Tornell\0Exif\0e\0wofl\0w\xc3\xa9\0targ\0t", 30));
}

TEST(IccProfile, CameraSideDefaults) {
    Profile p(P::createSRGBProfile());
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isDCP());
    EXPECT_FALSE(p->isTwoIlluminant());
    EXPECT_EQ(p->lightSource1(), 0);
    EXPECT_EQ(p->lightSource2(), 0);
    p->setTemperature(5000);
    EXPECT_EQ(p->temperature(), 0.0);
    p->setD65_10degree(true);
    EXPECT_FALSE(p->isD65_10degree());
    EXPECT_TRUE(p->uniqueCameraModel().isEmpty());
    EXPECT_FALSE(p->update());
    EXPECT_FALSE(p->setTRCTag(P::tag_rTRC, 2.2));

    // Filled with other values first, so that the clearing shows. A caller that reuses its arrays
    // loses their contents even though the call returns false.
    std::vector<int> curves[3] = {{1}, {2}, {3}};
    double gammas[3] = {1, 2, 3};
    bool f1[3] = {true, true, true}, f2[3] = {true, true, true};
    EXPECT_FALSE(p->getTRCs(curves, gammas, f1, f2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(curves[i].empty());
        EXPECT_EQ(gammas[i], 0.0);
        EXPECT_FALSE(f1[i] || f2[i]);
    }
}

namespace {
// White (1, 1, 1) of the profile in absolute colorimetric XYZ: follows the media white point.
cmsCIEXYZ absoluteWhite(tCM_ColorProfile_MAX& p) {
    // Built anew on each call, because LittleCMS takes the white point when the transform is
    // created; an older transform would not see a change.
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(p.iccProfile(), TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    const double white[3] = {1, 1, 1};
    cmsCIEXYZ out{0, 0, 0};
    if (t)
        cmsDoTransform(t, white, &out, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    return out;
}
} // namespace

TEST(IccProfile, SetXYZTagRoundsAndReachesLaterTransforms) {
    tCM_ColorProfile_MAX p(readFile(systemProfile("sRGB.icc")));
    ASSERT_TRUE(p.isValid());
    const tCM_ColorimetryIF::xyzColor d50{0.96422, 1.0, 0.82521};
    EXPECT_TRUE(p.setXYZTag(P::tag_wtpt, d50, nullptr));
    tCM_ColorimetryIF::xyzColor read{};
    ASSERT_TRUE(p.getXYZTag(P::tag_wtpt, read, nullptr));
    // Values are stored as s15Fixed16, in steps of 1/65536. 0.82521 * 65536 = 54080.96 is rounded
    // to 54081; cutting off the fraction would give 54080 and fail the Z check. 1.0 is exact.
    EXPECT_EQ(read.X, std::round(0.96422 * 65536) / 65536);
    EXPECT_EQ(read.Y, 1.0);
    EXPECT_EQ(read.Z, std::round(0.82521 * 65536) / 65536);

    // The stored bytes and copies keep the file's value (D65).
    EXPECT_EQ(p.buffer(), readFile(systemProfile("sRGB.icc")));
    Profile copy(P::createProfile(p));
    ASSERT_TRUE(copy);
    tCM_ColorimetryIF::xyzColor copied{};
    ASSERT_TRUE(copy->getXYZTag(P::tag_wtpt, copied, nullptr));
    EXPECT_NEAR(copied.Z, 1.088, 2e-3);

    // No tag is ever added.
    EXPECT_FALSE(p.setXYZTag(P::tag_lumi, d50, nullptr));
    EXPECT_FALSE(p.getXYZTag(P::tag_lumi, read, nullptr));
    EXPECT_FALSE(p.setXYZTag(P::tag_desc, d50, nullptr)) << "not an XYZ tag";
}

// LittleCMS takes the media white point of version 4 profiles for absolute colorimetry: a changed
// 'wtpt' must show in a transform built afterwards.
TEST(IccProfile, SetXYZTagReachesLaterTransforms) {
    tCM_ColorProfile_MAX p(tCM_ColorResource::ICCProfileBuffer(QStringLiteral(":/ICC Profiles/P3D65.icc")));
    ASSERT_TRUE(p.isValid());
    const cmsCIEXYZ before = absoluteWhite(p);
    // This version 4 profile stores D50 as its media white, although the display's own white is
    // D65.
    EXPECT_NEAR(before.Z, 0.8249, 1e-3);
    const tCM_ColorimetryIF::xyzColor d65{0.95047, 1.0, 1.08883};
    ASSERT_TRUE(p.setXYZTag(P::tag_wtpt, d65, nullptr));
    const cmsCIEXYZ after = absoluteWhite(p);
    EXPECT_NEAR(after.X, 0.95047, 2e-4);
    EXPECT_NEAR(after.Z, 1.08883, 2e-4);
}

TEST(IccProfile, MatrixTagAndColorants) {
    Profile v4(P::createProfile(QStringLiteral(":/ICC Profiles/P3D65.icc"), false));
    ASSERT_TRUE(v4);
    double chad[3][3] = {};
    ASSERT_TRUE(v4->getMatrixTag(P::tag_chad, chad));
    // Bradford D65 -> D50 (Lindbloom), as s15Fixed16 in the profile.
    const double bradford[3][3] = {
        {1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491}, {-0.0092345, 0.0150436, 0.7521316}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(chad[r][c], bradford[r][c], 1e-3); // LittleCMS's D50 and D65 differ slightly
    double untouched[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
    EXPECT_FALSE(v4->getMatrixTag(P::tag_wtpt, untouched));
    EXPECT_EQ(untouched[0][0], 7);

    // sRGB colorants as columns: the RGB -> XYZ (D50) matrix; iccdump -v3 sRGB.icc.
    Profile srgb(P::createProfile(systemProfile("sRGB.icc"), false));
    // Rows are X, Y, Z and columns red, green, blue: m[1][0] is the Y of red, m[0][1] the X of
    // green. The array of three turns this around, three[1] being the whole green colorant, hence
    // three[1].Y equals m[1][1].
    double m[3][3];
    ASSERT_TRUE(srgb->getColorants(m));
    EXPECT_NEAR(m[0][0], 0.43585, 1e-4);
    EXPECT_NEAR(m[1][0], 0.22238, 1e-4);
    EXPECT_NEAR(m[0][1], 0.38533, 1e-4);
    EXPECT_NEAR(m[2][2], 0.71384, 1e-4);
    tCM_ColorimetryIF::xyzColor three[3];
    EXPECT_TRUE(srgb->getColorants(three));
    EXPECT_EQ(three[1].Y, m[1][1]);
    // The cast picks the array overload, since a bare nullptr would fit the matrix version as
    // well. A null array is refused, while the version with three pointers accepts null for all of
    // them and still returns true.
    EXPECT_FALSE(srgb->getColorants(static_cast<tCM_ColorimetryIF::xyzColor*>(nullptr)));
    EXPECT_TRUE(srgb->getColorants(nullptr, nullptr, nullptr));

    Profile cmyk(P::createProfile(systemProfile("ghostscript/default_cmyk.icc"), false));
    ASSERT_TRUE(cmyk);
    double keep[3][3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    EXPECT_FALSE(cmyk->getColorants(keep));
    EXPECT_EQ(keep[2][2], 5);
}

TEST(IccProfile, SaveWritesTheProfileAndNeverLosesTheOldFile) {
    QTemporaryDir dir;
    Profile fromBytes(P::createAdobeRGBProfile());
    const QString target = dir.filePath("out.icc");
    ASSERT_TRUE(writeFile(target, QByteArray("old")));
    EXPECT_TRUE(fromBytes->save(target));
    EXPECT_EQ(readFile(target), fromBytes->buffer());

    // From a file: a copy of that file; onto its own path: nothing changes.
    Profile fromFile(P::createProfile(target, false));
    ASSERT_TRUE(fromFile);
    const QString second = dir.filePath("second.icc");
    EXPECT_TRUE(fromFile->save(second));
    EXPECT_EQ(readFile(second), readFile(target));
    // Source and target are the same file here, so emptying the target before reading the source
    // would destroy the profile.
    EXPECT_TRUE(fromFile->save(target));
    EXPECT_EQ(readFile(target), fromBytes->buffer());

    // A folder that cannot be written: false, and the old file is still there.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString lockedFile = locked + "/p.icc";
    ASSERT_TRUE(writeFile(lockedFile, QByteArray("keep me")));
    // Only the folder loses its write permission, the old file keeps its own. Overwriting that
    // file directly would still work, so the refusal also shows that save does not write straight
    // into the target.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(locked).isWritable()) { // root may write anyway
        EXPECT_FALSE(fromBytes->save(lockedFile));
        EXPECT_EQ(readFile(lockedFile), QByteArray("keep me"));
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(fromBytes->save(QString()));
}

TEST(IccProfile, SignatureTranslation) {
    using M = tCM_ColorProfile_MAX;
    // tag_ncol goes out as 'nmcl' and comes back from it, while KX04 passes to LittleCMS
    // unchanged. The way back is stricter: a signature without a counterpart becomes tag_None, so
    // KX04 does not survive a round trip.
    EXPECT_EQ(quint32(M::TagID(P::tag_ncol)), tCM_Signature("nmcl"));
    EXPECT_EQ(quint32(M::TagID(P::eTagID(tCM_Signature("KX04")))), tCM_Signature("KX04"));
    EXPECT_EQ(M::TagID(cmsTagSignature(tCM_Signature("nmcl"))), P::tag_ncol);
    EXPECT_EQ(M::TagID(cmsSigMediaWhitePointTag), P::tag_wtpt);
    EXPECT_EQ(M::TagID(cmsTagSignature(tCM_Signature("KX04"))), P::tag_None);
    EXPECT_EQ(M::ColorSpace(cmsSigRgbData), P::cs_RGB);
    // MCH6 works in one direction only: cs_MCH6 goes out as 6CLR, but LittleCMS's own MCH6
    // signature comes back as cs_None.
    EXPECT_EQ(M::ColorSpace(cmsSigMCH6Data), P::cs_None);
    EXPECT_EQ(M::ColorSpace(cmsColorSpaceSignature(tCM_Signature("nmcl"))), P::cs_NAME);
    EXPECT_EQ(quint32(M::ColorSpace(P::cs_MCH6)), tCM_Signature("6CLR"));
    EXPECT_EQ(quint32(M::ColorSpace(P::cs_NAME)), tCM_Signature("nmcl"));
    EXPECT_EQ(quint32(M::ColorSpace(P::cs_None)), 0u);
    EXPECT_EQ(quint32(M::ColorSpace(P::cs_1CLR)), tCM_Signature("1CLR"));
    // The overloads differ: the one for the enum passes 1CLR through, the one for plain numbers
    // gives 0 for it. The unsigned ProfileClass below likewise gives 0 for mvis but lets prtr
    // through.
    EXPECT_EQ(quint32(M::ColorSpace(unsigned(P::cs_1CLR))), 0u);
    EXPECT_EQ(M::ProfileClass(cmsSigColorSpaceClass), P::pc_spac);
    EXPECT_EQ(M::ProfileClass(cmsProfileClassSignature(tCM_Signature("cenc"))), P::pc_enc3);
    EXPECT_EQ(quint32(M::ProfileClass(P::pc_enc3)), tCM_Signature("cenc"));
    EXPECT_EQ(quint32(M::ProfileClass(unsigned(P::pc_mvis))), 0u);
    EXPECT_EQ(quint32(M::ProfileClass(unsigned(P::pc_prtr))), tCM_Signature("prtr"));
    // An unknown class is kept as pc_None, not dropped from the set.
    EXPECT_EQ(M::ProfileClasses(M::ProfileClassSigSet{cmsSigDisplayClass, cmsProfileClassSignature(1)}),
              (P::ProfileClassSet{P::pc_mntr, P::pc_None}));
    EXPECT_EQ(M::ColorSpaces(P::ColorSpaceSet{P::cs_RGB, P::cs_MCH5}),
              (M::ColorSpaceSigSet{cmsSigRgbData, cmsSig5colorData}));
}

} // namespace

namespace {
QStringList gDebugLines;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg) {
    gDebugLines << msg;
}
} // namespace

TEST(OpenProfileRegistry, AddRemoveAndDump) {
    // Only the addresses count: they stand for two owners, and the first owner registers under two
    // paths. The expected numbers assume that no other profile is registered at this moment.
    int a = 0, b = 0;
    tCM_ColorProfile::addOpenProfile("/x/one.icc", &a, true);
    tCM_ColorProfile::addOpenProfile("/x/one.icc", &b, false);
    tCM_ColorProfile::addOpenProfile("/x/two.icc", &a, false);
    gDebugLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    tCM_ColorProfile::dumpOpenProfiles();
    // One removal drops the owner from both paths, and two.icc, left without an instance,
    // disappears from the next dump.
    tCM_ColorProfile::removeOpenProfile(&a);
    tCM_ColorProfile::dumpOpenProfiles();
    tCM_ColorProfile::removeOpenProfile(&b);
    // Put back before the first assertion, which may leave the test early and would otherwise keep
    // the handler installed for later tests.
    qInstallMessageHandler(previous);
    // The first dump prints 1 + (1 + 2) + (1 + 1) = 6 lines and the second 1 + (1 + 1) = 3, so the
    // second one starts at index 6.
    ASSERT_EQ(gDebugLines.size(), 9);
    EXPECT_EQ(gDebugLines[0], "tCM_ColorProfile::dumpOpenProfiles - number of different profile paths: 2");
    EXPECT_EQ(gDebugLines[1], "- 2 instance(s) for profile filePath '/x/one.icc'");
    EXPECT_TRUE(gDebugLines[2].endsWith(" READ ONLY"));
    EXPECT_TRUE(gDebugLines[3].endsWith(" READ/WRITE"));
    EXPECT_EQ(gDebugLines[4], "- 1 instance(s) for profile filePath '/x/two.icc'");
    EXPECT_EQ(gDebugLines[6], "tCM_ColorProfile::dumpOpenProfiles - number of different profile paths: 1");
    EXPECT_EQ(gDebugLines[7], "- 1 instance(s) for profile filePath '/x/one.icc'");
    EXPECT_TRUE(gDebugLines[8].endsWith(" READ/WRITE"));
}
