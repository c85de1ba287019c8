#include "ProfileData.h"
#include "ImageData.h"
#include "PreviewResolution.h"
#include "ProfileListType.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {

ProfileData fileRecord() {
    ProfileData p;
    p.builtInProfile = BuiltInProfile::File;
    p.origin = ProfileOrigin::SampleFolder;
    p.type = ProfileType::Device;
    p.colorSpace = ProfileColorSpace::Rgb;
    p.path = "/profiles/tablet.icc";
    p.description = "Tablet Screen";
    p.originalDescription = "Tablet Screen v2";
    return p;
}

TEST(ProfileData, FreshRecordIsTheNoneRecord) {
    const ProfileData p;
    EXPECT_EQ(p.builtInProfile, BuiltInProfile::None);
    EXPECT_EQ(p.origin, ProfileOrigin::BuiltIn);
    EXPECT_EQ(p.type, ProfileType::Other);
    EXPECT_EQ(p.colorSpace, ProfileColorSpace::Other);
    EXPECT_TRUE(p.path.isEmpty());
    EXPECT_TRUE(p.description.isEmpty());
    EXPECT_TRUE(p.originalDescription.isEmpty());
    EXPECT_TRUE(p == ProfileData());
}

TEST(ProfileData, NoneRecordDiffersFromTheFailedLookupRecord) {
    ProfileData failed;
    failed.description = "No Profile";
    EXPECT_FALSE(ProfileData() == failed);
}

// Each row changes one field of an otherwise equal record; every change must break equality,
// including a change of letter case only.
TEST(ProfileData, EveryFieldTakesPartInEquality) {
    using Change = void (*)(ProfileData&);
    const Change changes[] = {
        [](ProfileData& p) { p.builtInProfile = BuiltInProfile::SRgb; },
        [](ProfileData& p) { p.origin = ProfileOrigin::UserColorSync; },
        [](ProfileData& p) { p.type = ProfileType::Display; },
        [](ProfileData& p) { p.colorSpace = ProfileColorSpace::Cmyk; },
        [](ProfileData& p) { p.path = "/profiles/Tablet.icc"; },
        [](ProfileData& p) { p.description = "tablet Screen"; },
        [](ProfileData& p) { p.originalDescription = "Tablet Screen V2"; },
    };
    EXPECT_TRUE(fileRecord() == fileRecord());
    for (size_t i = 0; i < std::size(changes); ++i) {
        ProfileData changed = fileRecord();
        changes[i](changed);
        EXPECT_FALSE(changed == fileRecord()) << "field " << i;
    }
}

// The numbers are written to config.json: a renumbering would misread every stored setting.
TEST(ProfileData, StoredNumbersAreStable) {
    EXPECT_EQ(static_cast<int>(BuiltInProfile::File), 0);
    EXPECT_EQ(static_cast<int>(BuiltInProfile::SRgb), 2);
    EXPECT_EQ(static_cast<int>(BuiltInProfile::DisplayP3), 4);
    EXPECT_EQ(static_cast<int>(BuiltInProfile::ProPhotoRgb), 8);
    EXPECT_EQ(static_cast<int>(BuiltInProfile::WideGamutRgb), 9);
    EXPECT_EQ(static_cast<int>(BuiltInProfile::System), 12);
    EXPECT_EQ(static_cast<int>(ProfileOrigin::UserColorSync), 5);
    EXPECT_EQ(static_cast<int>(ProfileOrigin::FilePath), 8);
    EXPECT_EQ(static_cast<int>(ProfileType::Printer), 2);
    EXPECT_EQ(static_cast<int>(ProfileColorSpace::Gray), 3);
    EXPECT_EQ(static_cast<int>(ProfileListType::WithoutOther), 2);
    EXPECT_EQ(static_cast<int>(PreviewResolution::Half), 2);
    EXPECT_EQ(static_cast<int>(PreviewResolution::Quarter), 3);
}

// Values the catalogue never makes (Lab, XYZ, System) or that a newer file holds must survive a copy
// and a trip through a QVariant unchanged.
TEST(ProfileData, TravelsInsideQVariantUnchanged) {
    EXPECT_STREQ(QMetaType::fromType<ProfileData>().name(), "ProfileData");
    EXPECT_EQ(QMetaType::fromName("ProfileData"), QMetaType::fromType<ProfileData>());
    for (const qint32 builtIn : {0, 10, 11, 12, 42}) {
        ProfileData p = fileRecord();
        p.builtInProfile = static_cast<BuiltInProfile>(builtIn);
        const QVariant v = QVariant::fromValue(p);
        ASSERT_TRUE(v.canConvert<ProfileData>());
        EXPECT_TRUE(v.value<ProfileData>() == p) << builtIn;
    }
}

TEST(ImageData, FreshRecordHoldsTheNoneProfile) {
    const ImageData d;
    EXPECT_EQ(d.status, 1);
    EXPECT_TRUE(d.image.isNull());
    EXPECT_TRUE(d.profile == ProfileData());
    EXPECT_FALSE(d.isRaw);
    EXPECT_EQ(QMetaType::fromName("ImageData"), QMetaType::fromType<ImageData>());
}

} // namespace
