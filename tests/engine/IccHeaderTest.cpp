// The one reader of ICC headers: what counts as an ICC profile, and the header fields, against ExifTool's reading
// of Debian's profiles and against damaged copies of one of them.

#include "IccTestSupport.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_IccBytes.h"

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
