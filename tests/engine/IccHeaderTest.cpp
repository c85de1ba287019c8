// The one reader of ICC headers: what counts as an ICC profile, and the header fields, against ExifTool's reading
// of Debian's profiles and against damaged copies of one of them.

#include "IccTestSupport.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_IccBytes.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <memory>

using namespace IccTestSupport;

namespace {

TEST(IccHeader, FieldsOfRealProfiles) {
    // exiftool -s3 -ProfileClass -ColorSpaceData -ProfileConnectionSpace FILE; the size is the file's.
    const struct {
        QString path;
        const char* deviceClass;
        const char* colorSpace;
        const char* connectionSpace;
    } cases[] = {
        {systemProfile("sRGB.icc"), "mntr", "RGB ", "XYZ "},
        {systemProfile("Gray.icc"), "mntr", "GRAY", "XYZ "},
        {systemProfile("ghostscript/default_cmyk.icc"), "prtr", "CMYK", "Lab "},
        {systemProfile("LCMSLABI.ICM"), "mntr", "Lab ", "Lab "},
        {dataFile("fogra39.icc"), "prtr", "CMYK", "Lab "},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = readFile(c.path);
        ASSERT_FALSE(bytes.isEmpty()) << c.path.toStdString();
        tCM_IccBytes::Header header;
        ASSERT_TRUE(tCM_IccBytes::readHeader(bytes, &header)) << c.path.toStdString();
        EXPECT_EQ(header.size, std::uint64_t(bytes.size())) << c.path.toStdString();
        EXPECT_EQ(tCM_IccBytes::signatureText(header.deviceClass), c.deviceClass) << c.path.toStdString();
        EXPECT_EQ(tCM_IccBytes::signatureText(header.colorSpace), c.colorSpace) << c.path.toStdString();
        EXPECT_EQ(tCM_IccBytes::signatureText(header.connectionSpace), c.connectionSpace) << c.path.toStdString();
    }
}

TEST(IccHeader, DamagedProfilesAreNoProfiles) {
    // Each a copy of compatibleWithAdobeRGB1998.icc with one field changed or the file cut (data/broken/README).
    const struct {
        const char* file;
        bool profile;
    } cases[] = {
        {"desc-count-huge.icc", true}, // a sound layout: what a tag holds is the parser's to judge
        {"empty.icc", false},
        {"no-acsp.icc", false},
        {"not-icc.png", false},
        {"short-header.icc", false},
        {"size-field-too-large.icc", false},
        {"tag-count-101.icc", false},
        {"tag-count-huge.icc", false},
        {"tag-offset-wraps.icc", false},
        {"tag-past-end.icc", false},
        {"truncated.icc", false},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = readFile(dataFile("broken/") + QLatin1String(c.file));
        EXPECT_EQ(tCM_IccBytes::readHeader(bytes), c.profile) << c.file;
        // The engine parses nothing the header refuses.
        if (!c.profile) {
            std::unique_ptr<tCM_ColorProfileIF> parsed(tCM_ColorProfileIF::createProfile(bytes));
            EXPECT_FALSE(parsed) << c.file;
        }
    }
    // A header declaring fewer bytes than the file holds is a profile of that size, followed by other bytes.
    QByteArray padded = readFile(systemProfile("sRGB.icc")) + QByteArray(64, '\0');
    tCM_IccBytes::Header header;
    ASSERT_TRUE(tCM_IccBytes::readHeader(padded, &header));
    EXPECT_EQ(header.size, std::uint64_t(padded.size() - 64));
}

// Lookup tables that their tags cannot hold, and every real profile of the system, whose tables their tags do hold.
// Before, each damaged one passed, and LittleCMS cleared its declared table (68 MB for the first) at every use.
TEST(IccHeader, LookupTablesMustLieInTheirTags) {
    const auto lut = [](const char* type, int inputs, int outputs, int grid, int size) {
        QByteArray tag(size, '\0');
        tag.replace(0, 4, type);
        tag[8] = char(inputs);
        tag[9] = char(outputs);
        tag[10] = char(grid);
        return tag;
    };
    QByteArray lut16 = lut("mft2", 4, 3, 58, 3840);
    lut16[49] = 2; // two entries in each input and output table
    lut16[51] = 2;
    QByteArray aToB = lut("mAB ", 4, 3, 0, 100);
    putBe32(aToB, 24, 32); // the table at 32: 255 grid points an input, 2 bytes an entry
    for (int i = 0; i < 4; ++i)
        aToB[32 + i] = char(255);
    aToB[48] = 2;
    const QByteArray cmyk = readFile(systemProfile("ghostscript/default_cmyk.icc"));
    ASSERT_FALSE(cmyk.isEmpty());
    const struct {
        const char* what;
        QByteArray tag;
    } damaged[] = {
        {"lut16 of 58^4 grid points in 3840 bytes", lut16},
        {"lut8 of 100^4 grid points in 1000 bytes", lut("mft1", 4, 3, 100, 1000)},
        {"lutAtoB of 255^4 grid points in 100 bytes", aToB},
        {"lut16 cut inside its header", lut("mft2", 4, 3, 2, 40)},
    };
    for (const auto& c : damaged) {
        const QByteArray bytes = withRawTags(cmyk, {{"A2B0", c.tag}});
        ASSERT_FALSE(bytes.isEmpty()) << c.what;
        EXPECT_FALSE(tCM_IccBytes::readHeader(bytes)) << c.what;
        std::unique_ptr<tCM_ColorProfileIF> parsed(tCM_ColorProfileIF::createProfile(bytes));
        EXPECT_FALSE(parsed) << c.what;
    }
    // The same tag holding the tables it declares: 4 x 2 + 2^4 x 3 + 3 x 2 entries of 2 bytes after 52.
    QByteArray sound = lut("mft2", 4, 3, 2, 52 + 2 * (8 + 48 + 6));
    sound[49] = 2;
    sound[51] = 2;
    EXPECT_TRUE(tCM_IccBytes::readHeader(withRawTags(cmyk, {{"A2B0", sound}})));
    int real = 0;
    for (QDirIterator it("/usr/share/color/icc", {"*.icc", "*.icm", "*.ICC", "*.ICM"}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        EXPECT_TRUE(tCM_IccBytes::readHeader(readFile(path))) << path.toStdString();
        ++real;
    }
    EXPECT_GT(real, 10);
}

TEST(IccHeader, BigEndianFieldsBothWays) {
    char bytes[6] = {};
    tCM_IccBytes::putBe32(bytes, 0x61637370u);
    EXPECT_EQ(QByteArray(bytes, 4), "acsp");
    EXPECT_EQ(tCM_IccBytes::be32(bytes), 0x61637370u);
    tCM_IccBytes::putBe16(bytes + 4, 0x8001u);
    EXPECT_EQ(uchar(bytes[4]), 0x80);
    EXPECT_EQ(uchar(bytes[5]), 0x01);
    EXPECT_EQ(tCM_IccBytes::be16(bytes + 4), 0x8001u);
    EXPECT_EQ(tCM_IccBytes::signatureText(tCM_Signature("KX04")), "KX04");
}

} // namespace
