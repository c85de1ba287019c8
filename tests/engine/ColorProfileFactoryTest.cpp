/*
 * Checks how profiles come into being: from compiled-in resources, file paths, bytes, enum
 * members, named factories and other profiles. One table of expected header values drives a
 * parameterised test, and the same rows are compared with what two external programs report, so
 * the expectations do not rest on one reader. Later tests check colorants, white point and tone
 * curve against system profiles and through LittleCMS. The factories return raw pointers that the
 * caller owns, and null on failure, hence the immediate wrapping in unique_ptr, even where null is
 * expected.
 */
#include "IccTestSupport.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorResource.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

using namespace IccTestSupport;
using P = tCM_ColorProfileIF;
using Profile = std::unique_ptr<tCM_ColorProfileIF>;

namespace {

// descType is listed apart from the version because one does not follow from the other: "ACESCG
// Linear.icc" has version 4.0 but a 'desc' type tag. description is a QString because several
// 'mluc' texts end in a zero character, which a C string would drop.
struct ResourceCase {
    const char* file;
    quint32 version; // header bytes 8..11
    P::eProfileClass cls;
    P::eColorSpace data;
    P::eColorSpace pcs;
    const char* descType;
    QString description;
};

// The compiled-in profile set: version, class, spaces and description tag type of every file.
const ResourceCase kResources[] = {
    {"sRGB_Profile.icc", 0x02100000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "sRGB IEC61966-2.1"},
    {"sRGB Profile.icc", 0x02100000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "sRGB IEC61966-2.1"},
    {"AdobeRGB1998.icc", 0x02100000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "Adobe RGB (1998)"},
    {"WideGamutRGB.icc", 0x02100000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "Wide Gamut RGB"},
    {"ProPhoto RGB.icc", 0x02100000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "ProPhoto RGB"},
    {"TelvaRGB.icc", 0x02100000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "TelvaRGB"},
    {"ACESCG Linear.icc", 0x04000000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "desc", "ACEScg Linear"},
    {"ACEScg.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc", "ACEScg"},
    {"ACES2065-1.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc", "ACES2065-1"},
    {"P3D60.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc", QStringLiteral("P3D60") + QChar(0)},
    {"P3D65.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc", QStringLiteral("P3D65") + QChar(0)},
    {"P3DCI.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc", QStringLiteral("Display P3") + QChar(0)},
    {"Rec709-Rec1886.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc",
     QStringLiteral("Rec. 709 (BT.1886)") + QChar(0)},
    {"Rec2020-Rec1886.icc", 0x04300000, P::pc_mntr, P::cs_RGB, P::cs_XYZ, "mluc",
     QStringLiteral("Rec. 2020 (BT.1886)") + QChar(0)},
    {"Generic Lab Profile.icc", 0x02200000, P::pc_spac, P::cs_Lab, P::cs_Lab, "desc", "Generic Lab Profile"},
    {"Generic XYZ Profile.icc", 0x02200000, P::pc_spac, P::cs_XYZ, P::cs_XYZ, "desc", "Generic XYZ Profile"},
    {"sRGB_v4_ICC_preference.icc", 0x04200000, P::pc_spac, P::cs_RGB, P::cs_Lab, "mluc", "sRGB v4 ICC preference"},
};

class CompiledInProfile : public ::testing::TestWithParam<ResourceCase> {};

TEST_P(CompiledInProfile, HeaderAndDescriptionMatchTheTable) {
    const ResourceCase& c = GetParam();
    const QString path = tCM_ColorResource::folder() + QLatin1String(c.file);
    const QByteArray bytes = tCM_ColorResource::ICCProfileBuffer(path);
    // Header (128 bytes) plus the tag count (4). The fixed reads at 0, 8 and 128 rely on this, so
    // the test stops here if the resource is missing.
    ASSERT_GE(bytes.size(), 132) << c.file;
    EXPECT_EQ(be32(bytes, 8), c.version);
    EXPECT_EQ(be32(bytes, 0), quint32(bytes.size())) << "header size";

    Profile p(P::createProfile(path, false));
    ASSERT_TRUE(p) << c.file;
    EXPECT_EQ(p->profileClass(), c.cls);
    EXPECT_EQ(p->dataColorSpace(), c.data);
    EXPECT_EQ(p->profileConnectionSpace(), c.pcs);
    EXPECT_EQ(p->description(), c.description);
    EXPECT_TRUE(p->path().isEmpty()) << "made from the compiled-in bytes";
    EXPECT_EQ(p->buffer(), bytes);

    // The description tag's own type, read straight from the tag table.
    const quint32 count = be32(bytes, 128);
    // Without this flag a profile with no 'desc' entry would pass, because the loop would then
    // compare nothing.
    bool found = false;
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = 132 + 12 * qsizetype(i);
        if (bytes.mid(entry, 4) == "desc") {
            found = true;
            EXPECT_EQ(bytes.mid(be32(bytes, entry + 4), 4), QByteArray(c.descType));
        }
    }
    EXPECT_TRUE(found);

    // LittleCMS itself reads the same header.
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    ASSERT_TRUE(h);
    // The casts compare plain numbers, which works because the enum values in the table are the
    // four-letter ICC signatures themselves.
    EXPECT_EQ(quint32(cmsGetDeviceClass(h)), quint32(c.cls));
    EXPECT_EQ(quint32(cmsGetColorSpace(h)), quint32(c.data));
    EXPECT_EQ(quint32(cmsGetPCS(h)), quint32(c.pcs));
    cmsCloseProfile(h);
}

INSTANTIATE_TEST_SUITE_P(Resources, CompiledInProfile, ::testing::ValuesIn(kResources));

// A second reader of the compiled-in files: ArgyllCMS's iccdump for version 2 (Debian builds it
// without version 4 support) and ExifTool for version 4.
TEST(CompiledInProfiles, SecondReaderAgreesOnTheHeader) {
    const QString iccdump = QStandardPaths::findExecutable("iccdump");
    const QString exiftool = QStandardPaths::findExecutable("exiftool");
    if (iccdump.isEmpty() || exiftool.isEmpty())
        GTEST_SKIP() << "iccdump or exiftool missing";
    QTemporaryDir dir;
    for (const ResourceCase& c : kResources) {
        const QString path = dir.filePath(QLatin1String(c.file));
        // The external programs cannot open Qt resource paths, so each profile is first written to
        // a temporary folder that goes away with dir.
        ASSERT_TRUE(writeFile(path, tCM_ColorResource::ICCProfileBuffer(tCM_ColorResource::folder() + c.file)));
        // The top byte is the major version, the next two half bytes are the minor ones:
        // 0x02100000 becomes "2.1.0", 0x04300000 becomes "4.3.0".
        const QString version =
            QStringLiteral("%1.%2.%3").arg(c.version >> 24).arg((c.version >> 20) & 0xf).arg((c.version >> 16) & 0xf);
        // Simple choices are enough for the table: its classes are display and colour space, its
        // spaces RGB, Lab and XYZ. A row with another space would be taken for XYZ and needs a new
        // branch here.
        const bool display = c.cls == P::pc_mntr;
        auto space = [](P::eColorSpace s) { return s == P::cs_RGB ? "RGB" : s == P::cs_Lab ? "Lab" : "XYZ"; };
        QProcess proc;
        QString expected, got;
        if (c.version < 0x04000000) {
            proc.start(iccdump, {"-v1", path});
            ASSERT_TRUE(proc.waitForFinished(20000));
            const QString out = QString::fromUtf8(proc.readAllStandardOutput());
            QStringList fields;
            for (const char* key : {"Version", "Device Class", "Color Space", "Conn. Space"}) {
                // The key is escaped because "Conn. Space" contains a dot, and multiline mode lets
                // ^ and $ match at line ends. A field that is not found gives an empty string,
                // which then fails the comparison.
                const QRegularExpression re(QStringLiteral("^  %1 *= (.*)$").arg(QRegularExpression::escape(key)),
                                            QRegularExpression::MultilineOption);
                fields << re.match(out).captured(1).trimmed();
            }
            got = fields.join('|');
            expected = QStringList{version, display ? "Display" : "Color Space", space(c.data), space(c.pcs)}.join('|');
        } else {
            proc.start(exiftool,
                       {"-s3", "-ProfileVersion", "-ProfileClass", "-ColorSpaceData", "-ProfileConnectionSpace", path});
            ASSERT_TRUE(proc.waitForFinished(20000));
            got = QString::fromUtf8(proc.readAllStandardOutput()).trimmed().split('\n').join('|');
            expected = QStringList{version, display ? "Display Device Profile" : "ColorSpace Conversion Profile",
                                   space(c.data), space(c.pcs)}
                           .join('|');
        }
        EXPECT_EQ(got.toStdString(), expected.toStdString()) << c.file;
    }
}

TEST(CompiledInProfiles, FolderHoldsSeventeenFilesAndBothSRGBNamesAreIdentical) {
    const QStringList files = QDir(tCM_ColorResource::folder()).entryList(QDir::Files);
    // Same number as the rows of kResources, so a file added to the folder without a row in the
    // table is noticed here.
    EXPECT_EQ(files.size(), 17) << files.join(", ").toStdString();
    const QByteArray a = tCM_ColorResource::ICCProfileBuffer(QStringLiteral(":/ICC Profiles/sRGB Profile.icc"));
    const QByteArray b = tCM_ColorResource::ICCProfileBuffer(QStringLiteral(":/ICC Profiles/sRGB_Profile.icc"));
    // Needed before the comparison: two missing files would both be empty and so count as equal.
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, b);
}

// Colorants against Debian's icc-profiles-free; their white points are defined slightly differently
// (sRGB.icc by its own measurement), hence the tolerance.
TEST(CompiledInProfiles, ColorantsAgreeWithIccProfilesFree) {
    const struct {
        P* (*factory)();
        const char* reference;
        double tolerance;
    } cases[] = {{&P::createSRGBProfile, "sRGB.icc", 5e-4},
                 {&P::createAdobeRGBProfile, "compatibleWithAdobeRGB1998.icc", 5e-5}};
    for (const auto& c : cases) {
        Profile ours(c.factory());
        Profile ref(P::createProfile(systemProfile(c.reference), false));
        ASSERT_TRUE(ours && ref) << c.reference;
        double m1[3][3], m2[3][3];
        ASSERT_TRUE(ours->getColorants(m1));
        ASSERT_TRUE(ref->getColorants(m2));
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(m1[r][col], m2[r][col], c.tolerance) << c.reference << " " << r << "," << col;
    }
}

// The profile behind "Display P3" is Display P3: D65 white and the sRGB tone curve.
TEST(CompiledInProfiles, DisplayP3HasD65WhiteAndSRGBCurve) {
    Profile p(P::createDCIP3Profile());
    ASSERT_TRUE(p);
    auto* icc = dynamic_cast<tCM_ColorProfile_MAX*>(p.get());
    ASSERT_TRUE(icc);
    // Version 4: the space's own white is what 'chad' adapts to D50.
    double chad[3][3], inverse[3][3];
    ASSERT_TRUE(p->getMatrixTag(P::tag_chad, chad));
    // 'chad' turns the display's white into D50, so its inverse applied to D50 gives that white
    // back: about X 0.950, Y 1, Z 1.089 for D65. Dividing X by the sum 3.039 gives x = 0.3127, and
    // Y likewise gives 0.3290.
    ASSERT_TRUE(tCM_ColorimetryIF::invert(chad, inverse));
    const double d50[3] = {0.9642, 1.0, 0.8249};
    double white[3];
    tCM_ColorimetryIF::mult(inverse, d50, white);
    const double sum = white[0] + white[1] + white[2];
    EXPECT_NEAR(white[0] / sum, 0.3127, 3e-4);
    EXPECT_NEAR(white[1] / sum, 0.3290, 3e-4);

    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // With relative colorimetry white has Y = 1, so for a neutral grey Y is the tone curve's value
    // itself: ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.2140. NOOPTIMIZE keeps LittleCMS from replacing
    // the pipeline with a precomputed one.
    cmsHTRANSFORM t = cmsCreateTransform(icc->iccProfile(), TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(t);
    cmsCIEXYZ out;
    // Mid grey 0.5 on the sRGB curve is 21.4 % luminance (gamma 2.6 would give 16.5 %).
    const double grey[3] = {0.5, 0.5, 0.5};
    cmsDoTransform(t, grey, &out, 1);
    EXPECT_NEAR(out.Y, 0.21404, 1e-3);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
}

TEST(Factories, NullCases) {
    EXPECT_FALSE(Profile(P::createProfile(QString(), false)));
    EXPECT_FALSE(Profile(P::createProfile(QStringLiteral(":/ICC Profiles/NoSuch.icc"), false)));
    EXPECT_FALSE(Profile(P::createProfile(QStringLiteral("/no/such/file.icc"), false)));
    EXPECT_FALSE(Profile(P::createProfile(QByteArray())));
    // Numbers cast into the enum without a profile behind them. As the test of the members shows,
    // 7 maps to the bare folder path, which has no bytes, so there is nothing to build a profile
    // from.
    EXPECT_FALSE(Profile(P::createProfile(tCM_ColorResourceIF::eICCProfile(7))));
    EXPECT_FALSE(Profile(P::createProfile(tCM_ColorResourceIF::eICCProfile(-1))));
    EXPECT_FALSE(Profile(P::createProfile(tCM_ColorResourceIF::eICCProfile(1 << 30))));
    // Only the exact prefix reaches the compiled-in folder.
    EXPECT_FALSE(Profile(P::createProfile(QStringLiteral(":/icc profiles/P3D65.icc"), false)));
    EXPECT_TRUE(Profile(P::createProfile(QStringLiteral(":/ICC Profiles/P3D65.icc"), false)));
}

TEST(Factories, UpperCaseDcpSuffixIsReadAsAnIccFile) {
    QTemporaryDir dir;
    // The content is an ICC profile, so loading it as one shows that the upper-case suffix does
    // not select the DCP road.
    const QString path = dir.filePath("copy.DCP");
    ASSERT_TRUE(writeFile(path, readFile(systemProfile("sRGB.icc"))));
    Profile p(P::createProfile(path, false));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isDCP());
    EXPECT_EQ(p->path(), path);
}

TEST(Factories, EveryMemberAndNamedFactoryMakesItsProfile) {
    const struct {
        tCM_ColorResourceIF::eICCProfile member;
        P* (*named)();
        const char* file;
    } cases[] = {{tCM_ColorResourceIF::icc_GenericLab, &P::createLabProfile, "Generic Lab Profile.icc"},
                 {tCM_ColorResourceIF::icc_GenericXYZ, &P::createXYZProfile, "Generic XYZ Profile.icc"},
                 {tCM_ColorResourceIF::icc_AdobeRGB1998, &P::createAdobeRGBProfile, "AdobeRGB1998.icc"},
                 {tCM_ColorResourceIF::icc_sRGB, &P::createSRGBProfile, "sRGB_Profile.icc"},
                 {tCM_ColorResourceIF::icc_TelvaRGB, &P::createTelvaRGBProfile, "TelvaRGB.icc"},
                 {tCM_ColorResourceIF::icc_P3DCI, &P::createDCIP3Profile, "P3DCI.icc"},
                 {tCM_ColorResourceIF::icc_WideGamutRGB, nullptr, "WideGamutRGB.icc"}};
    for (const auto& c : cases) {
        const QString path = tCM_ColorResource::ICCProfilePath(c.member);
        EXPECT_EQ(path, QStringLiteral(":/ICC Profiles/") + QLatin1String(c.file));
        Profile byMember(P::createProfile(c.member));
        ASSERT_TRUE(byMember) << c.file;
        EXPECT_EQ(byMember->buffer(), tCM_ColorResource::ICCProfileBuffer(path));
        // WideGamutRGB has no named factory in this table, and calling the null pointer would
        // crash.
        if (c.named) {
            Profile byName(c.named());
            ASSERT_TRUE(byName);
            EXPECT_EQ(byName->buffer(), byMember->buffer());
        }
    }
    // A value without a file yields the folder path alone, not an empty string, so callers cannot
    // test the path for emptiness. The buffer function gives no bytes for it, nor for a path
    // outside the compiled-in folder, even if such a file exists on disk.
    EXPECT_EQ(tCM_ColorResource::ICCProfilePath(tCM_ColorResourceIF::eICCProfile(7)), tCM_ColorResource::folder());
    EXPECT_TRUE(tCM_ColorResource::ICCProfileBuffer(tCM_ColorResourceIF::eICCProfile(7)).isEmpty());
    EXPECT_TRUE(tCM_ColorResource::ICCProfileBuffer(QStringLiteral("/usr/share/color/icc/sRGB.icc")).isEmpty());
}

TEST(Factories, CopiesFollowTheSource) {
    Profile fromBytes(P::createSRGBProfile());
    // A copy keeps the source's road: made from bytes it has the same bytes and no path, made from
    // a file it has the same path.
    Profile copy(P::createProfile(*fromBytes));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->buffer(), fromBytes->buffer());
    EXPECT_TRUE(copy->path().isEmpty());

    const QString path = systemProfile("sRGB.icc");
    Profile fromFile(P::createProfile(path, false));
    Profile fileCopy(P::createProfile(*fromFile));
    ASSERT_TRUE(fileCopy);
    EXPECT_EQ(fileCopy->path(), path);

    // Construction does not fail for bad bytes; it leaves an object that says so through
    // isValid(), and copying such an object gives null.
    tCM_ColorProfile_MAX invalid{QByteArray("not a profile")};
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE(Profile(P::createProfile(invalid)));
}

TEST(ColorSpaceHelpers, ChannelCounts) {
    // 0 stands for a space without a supported count: 1CLR, 2CLR and 3CLR give 0 as well, while
    // 4CLR already gives 4. The first character is a hexadecimal digit, so FCLR means 15. CMYK and
    // 4CLR both have four channels, but just 4CLR is a multi-channel space.
    const struct {
        P::eColorSpace space;
        int channels;
        bool multi;
    } cases[] = {{P::cs_GRAY, 1, false}, {P::cs_RGB, 3, false},  {P::cs_Lab, 3, false},  {P::cs_XYZ, 3, false},
                 {P::cs_CMY, 3, false},  {P::cs_CMYK, 4, false}, {P::cs_4CLR, 4, true},  {P::cs_MCH5, 5, true},
                 {P::cs_MCH6, 6, true},  {P::cs_8CLR, 8, true},  {P::cs_FCLR, 15, true}, {P::cs_1CLR, 0, false},
                 {P::cs_2CLR, 0, false}, {P::cs_3CLR, 0, false}, {P::cs_Luv, 0, false},  {P::cs_YCbr, 0, false},
                 {P::cs_HSV, 0, false},  {P::cs_NAME, 0, false}, {P::cs_None, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(P::colorChannelsFromSpace(c.space), c.channels) << std::hex << c.space;
        EXPECT_EQ(P::isMultiChannelSpace(c.space), c.multi) << std::hex << c.space;
    }
    // Going back, 1 is grey and 5 is 5CLR, although MCH5 has five channels as well. 3 and 4 fit
    // several spaces and give cs_None, as do counts out of range; the set version below lists the
    // candidates.
    EXPECT_EQ(P::colorSpaceFromChannels(1), P::cs_GRAY);
    for (int n : {0, 2, 3, 4, 16, -1})
        EXPECT_EQ(P::colorSpaceFromChannels(n), P::cs_None) << n;
    EXPECT_EQ(P::colorSpaceFromChannels(5), P::cs_5CLR);
    EXPECT_EQ(P::colorSpaceFromChannels(15), P::cs_FCLR);
    EXPECT_EQ(P::colorSpacesFromChannels(3), (P::ColorSpaceSet{P::cs_XYZ, P::cs_Lab, P::cs_RGB, P::cs_CMY}));
    EXPECT_EQ(P::colorSpacesFromChannels(4), (P::ColorSpaceSet{P::cs_CMYK, P::cs_4CLR}));
    EXPECT_EQ(P::colorSpacesFromChannels(6), (P::ColorSpaceSet{P::cs_MCH6, P::cs_6CLR}));
    EXPECT_EQ(P::colorSpacesFromChannels(10), (P::ColorSpaceSet{P::cs_ACLR}));
    // No match gives a set holding cs_None, not an empty set, so its size is no test for success.
    EXPECT_EQ(P::colorSpacesFromChannels(2), (P::ColorSpaceSet{P::cs_None}));
}

} // namespace
