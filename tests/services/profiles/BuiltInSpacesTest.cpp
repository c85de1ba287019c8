// Every name and value by which the services know a built-in colour space, and what each function answers for
// it: the engine profile made for a name or a record, the name of a record, the resource file of a name, the
// catalogue's built-in records and their ICC bytes. The expected answers are written out here, apart from the
// code, so that the functions keep them whatever table they are drawn from.
#include "ColorServices.h"
#include "ColorServicesV2.h"
#include "Global.h"
#include "KXDropdownItem.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "tCM_ColorProfileIF.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using CS = tCM_ColorProfileIF;
using Profile = std::unique_ptr<CS>;

// How an engine profile is expected to be made: one of the engine's factories, a compiled-in resource or a file,
// or nothing at all.
struct Maker {
    CS* (*factory)() = nullptr;
    const char* path = nullptr;

    Profile make() const {
        if (factory)
            return Profile(factory());
        return Profile(path ? CS::createProfile(QString::fromUtf8(path), false) : nullptr);
    }
};

constexpr Maker none{};
constexpr Maker srgb{&CS::createSRGBProfile};
constexpr Maker adobe{&CS::createAdobeRGBProfile};
constexpr Maker dciP3{&CS::createDCIP3Profile};
constexpr Maker lab{&CS::createLabProfile};
constexpr Maker xyz{&CS::createXYZProfile};
constexpr Maker system{&CS::createSysProfile};
constexpr Maker p3d65{nullptr, ":/ICC Profiles/P3D65.icc"};
constexpr Maker rec2020{nullptr, ":/ICC Profiles/Rec2020-Rec1886.icc"};
constexpr Maker rec709{nullptr, ":/ICC Profiles/Rec709-Rec1886.icc"};
constexpr Maker prophoto{nullptr, ":/ICC Profiles/ProPhoto RGB.icc"};
constexpr Maker wideGamut{nullptr, ":/ICC Profiles/WideGamutRGB.icc"};
const char* const cFilePath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr Maker file{nullptr, cFilePath};

// The same profile: both absent, or both present with the same ICC bytes.
void expectSameProfile(const Profile& actual, const Maker& expected, const std::string& what) {
    const Profile reference = expected.make();
    ASSERT_EQ(actual != nullptr, reference != nullptr) << what;
    if (actual) {
        EXPECT_EQ(actual->buffer(), reference->buffer()) << what;
    }
}

QByteArray resourceBytes(const char* resource) {
    if (!*resource)
        return QByteArray();
    QFile f(QString::fromUtf8(resource));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BuiltInSpacesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->profileService)
            Global::shared()->initialize();
    }
};

// Names: the engine profile by name (exact, case-sensitive; anything else is read as a path) and the resource of
// a built-in's ICC file (exact; the short P3 names have none).
TEST_F(BuiltInSpacesTest, EveryNameGivesItsProfileAndResource) {
    const struct {
        const char* name;
        Maker profile;
        const char* resource;
    } cases[] = {
        {"sRGB", srgb, ":/ICC Profiles/sRGB Profile.icc"},
        {"Adobe RGB (1998)", adobe, ":/ICC Profiles/AdobeRGB1998.icc"},
        {"Adobe RGB", adobe, ":/ICC Profiles/AdobeRGB1998.icc"},
        {"Display P3", dciP3, ":/ICC Profiles/P3DCI.icc"},
        {"P3", dciP3, ""},
        {"DCPI-P3", dciP3, ""},
        {"P3D65", p3d65, ":/ICC Profiles/P3D65.icc"},
        {"Rec. 2020", rec2020, ":/ICC Profiles/Rec2020-Rec1886.icc"},
        {"Rec. 709", rec709, ":/ICC Profiles/Rec709-Rec1886.icc"},
        {"ProPhoto RGB", prophoto, ":/ICC Profiles/ProPhoto RGB.icc"},
        {"Wide Gamut RGB", wideGamut, ":/ICC Profiles/WideGamutRGB.icc"},
        {"Lab", lab, ""},
        {"XYZ", xyz, ""},
        {"System", system, ""},
        // Other spellings are no built-in's name: read as a path, they name no file.
        {"srgb", none, ""},
        {"SRGB", none, ""},
        {"adobe rgb", none, ""},
        {"sRGB ", none, ""},
        {"Display-P3", none, ""},
        {"p3d65", none, ""},
        {"lab", none, ""},
        {"Rec 2020", none, ""},
        {"File", none, ""},
        {"None", none, ""},
        {"", none, ""},
        // A path is read as a file, a resource path as that resource.
        {cFilePath, file, ""},
        {":/ICC Profiles/P3D65.icc", p3d65, ""},
        {"/no/such/profile.icc", none, ""},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        expectSameProfile(Profile(ColorServices::createProfile(name)), c.profile, c.name);
        EXPECT_EQ(MiscServices::getResourcesID4Profile(name), QString::fromUtf8(c.resource)) << c.name;
    }
}

// Records: the name createProfile finds the record's profile by, the engine profile made for the record (the
// path is taken only for a file record), and the ICC bytes the catalogue gives for a built-in record (found by
// its value, never by its description).
TEST_F(BuiltInSpacesTest, EveryValueGivesItsNameProfileAndBytes) {
    const struct {
        int value;
        const char* name; // empty: the record's path
        Maker profile;
        const char* bytes;
    } cases[] = {
        {0, nullptr, file, ""},
        {1, "", none, ""},
        {2, "sRGB", srgb, ":/ICC Profiles/sRGB Profile.icc"},
        {3, "Adobe RGB (1998)", adobe, ":/ICC Profiles/AdobeRGB1998.icc"},
        {4, "Display P3", dciP3, ":/ICC Profiles/P3DCI.icc"},
        {5, "P3D65", p3d65, ":/ICC Profiles/P3D65.icc"},
        {6, "Rec. 2020", rec2020, ":/ICC Profiles/Rec2020-Rec1886.icc"},
        {7, "Rec. 709", rec709, ":/ICC Profiles/Rec709-Rec1886.icc"},
        {8, "ProPhoto RGB", prophoto, ":/ICC Profiles/ProPhoto RGB.icc"},
        {9, "Wide Gamut RGB", wideGamut, ":/ICC Profiles/WideGamutRGB.icc"},
        {10, "Lab", lab, ""},
        {11, "XYZ", xyz, ""},
        {12, "System", system, ""},
        {13, nullptr, file, ""},
        {-1, nullptr, file, ""},
    };
    const ProfileService& catalogue = *Global::shared()->profileService;
    for (const auto& c : cases) {
        const std::string what = "value " + std::to_string(c.value);
        ProfileData record;
        record.builtInProfile = BuiltInProfile(c.value);
        record.origin = ProfileOrigin::BuiltIn;
        record.path = QString::fromUtf8(cFilePath);
        // A description that names another space changes nothing.
        record.description = QStringLiteral("Lab");
        EXPECT_EQ(ColorServices::builtInProfileName(record), c.name ? QString::fromUtf8(c.name) : record.path) << what;
        expectSameProfile(Profile(ColorServicesV2::createEngineProfile(record)), c.profile, what);
        const QByteArray bytes = catalogue.getIccDataForProfile(record);
        EXPECT_EQ(bytes, resourceBytes(c.bytes)) << what;

        // Without a path, a file record names nothing.
        record.path.clear();
        EXPECT_EQ(ColorServices::builtInProfileName(record), c.name ? QString::fromUtf8(c.name) : QString()) << what;
        expectSameProfile(Profile(ColorServicesV2::createEngineProfile(record)), c.name ? c.profile : none, what);
    }
}

// The catalogue offers eight of the built-in spaces, each once, as a record of its own name; the flat list of
// standard spaces holds six of them in its order.
TEST_F(BuiltInSpacesTest, TheCatalogueOffersEightBuiltIns) {
    const struct {
        BuiltInProfile value;
        const char* name;
    } offered[] = {
        {BuiltInProfile::SRgb, "sRGB"},
        {BuiltInProfile::DisplayP3, "Display P3"},
        {BuiltInProfile::AdobeRgb1998, "Adobe RGB (1998)"},
        {BuiltInProfile::ProPhotoRgb, "ProPhoto RGB"},
        {BuiltInProfile::WideGamutRgb, "Wide Gamut RGB"},
        {BuiltInProfile::Rec2020, "Rec. 2020"},
        {BuiltInProfile::Rec709, "Rec. 709"},
        {BuiltInProfile::P3D65, "P3D65"},
    };
    const ProfileService& catalogue = *Global::shared()->profileService;
    std::vector<ProfileData> builtIns;
    for (const ProfileData& record : catalogue.profiles)
        if (record.origin == ProfileOrigin::BuiltIn)
            builtIns.push_back(record);
    ASSERT_EQ(builtIns.size(), std::size(offered));
    for (const auto& space : offered) {
        ProfileData expected;
        expected.builtInProfile = space.value;
        expected.origin = ProfileOrigin::BuiltIn;
        expected.type = ProfileType::Display;
        expected.colorSpace = ProfileColorSpace::Rgb;
        expected.description = QString::fromUtf8(space.name);
        expected.originalDescription = expected.description;
        EXPECT_EQ(catalogue.getProfileByName(expected.description), expected) << space.name;
    }

    const QList<KXDropdownItem*> standard = catalogue.getProfileList(ProfileListType::StandardSpaces);
    QStringList names;
    for (KXDropdownItem* item : standard) {
        names << item->text();
        EXPECT_EQ(item->variant().value<ProfileData>().origin, ProfileOrigin::BuiltIn) << item->text().toStdString();
    }
    qDeleteAll(standard);
    EXPECT_EQ(names,
              QStringList({"sRGB", "Display P3", "Adobe RGB (1998)", "ProPhoto RGB", "Wide Gamut RGB", "Rec. 2020"}));
}

} // namespace
