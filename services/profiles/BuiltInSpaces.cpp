#include "BuiltInSpaces.h"

#include "tCM_ColorProfileIF.h"
#include "tCM_ColorResource.h"

#include <iterator>

namespace {

using CS = tCM_ColorProfileIF;

constexpr BuiltInSpace cSpaces[] = {
    {BuiltInProfile::SRgb, "sRGB", nullptr, {}, "sRGB Profile.icc", &CS::createSRGBProfile, true},
    {BuiltInProfile::DisplayP3, "Display P3", nullptr, {"P3", "DCPI-P3"}, "P3DCI.icc", &CS::createDCIP3Profile, true},
    {BuiltInProfile::AdobeRgb1998,
     "Adobe RGB (1998)",
     "Adobe RGB",
     {},
     "AdobeRGB1998.icc",
     &CS::createAdobeRGBProfile,
     true},
    {BuiltInProfile::ProPhotoRgb, "ProPhoto RGB", nullptr, {}, "ProPhoto RGB.icc", nullptr, true},
    {BuiltInProfile::WideGamutRgb, "Wide Gamut RGB", nullptr, {}, "WideGamutRGB.icc", nullptr, true},
    {BuiltInProfile::Rec2020, "Rec. 2020", nullptr, {}, "Rec2020-Rec1886.icc", nullptr, true},
    {BuiltInProfile::Rec709, "Rec. 709", nullptr, {}, "Rec709-Rec1886.icc", nullptr, true},
    {BuiltInProfile::P3D65, "P3D65", nullptr, {}, "P3D65.icc", nullptr, true},
    {BuiltInProfile::Lab, "Lab", nullptr, {}, nullptr, &CS::createLabProfile, false},
    {BuiltInProfile::Xyz, "XYZ", nullptr, {}, nullptr, &CS::createXYZProfile, false},
    {BuiltInProfile::System, "System", nullptr, {}, nullptr, &CS::createSysProfile, false},
};

constexpr BuiltInProfile cStandardList[] = {
    BuiltInProfile::SRgb,        BuiltInProfile::DisplayP3,    BuiltInProfile::AdobeRgb1998,
    BuiltInProfile::ProPhotoRgb, BuiltInProfile::WideGamutRgb, BuiltInProfile::Rec2020,
};
constexpr BuiltInProfile cDisplayGroupList[] = {
    BuiltInProfile::SRgb,        BuiltInProfile::AdobeRgb1998, BuiltInProfile::DisplayP3, BuiltInProfile::WideGamutRgb,
    BuiltInProfile::ProPhotoRgb, BuiltInProfile::Rec709,       BuiltInProfile::Rec2020,
};

bool names(const char* text, const QString& name) {
    return text && name == QLatin1String(text);
}

} // namespace

const BuiltInSpace* BuiltInSpaces::begin() {
    return std::begin(cSpaces);
}

const BuiltInSpace* BuiltInSpaces::end() {
    return std::end(cSpaces);
}

const BuiltInSpace* BuiltInSpaces::byValue(BuiltInProfile value) {
    for (const BuiltInSpace& space : cSpaces)
        if (space.value == value)
            return &space;
    return nullptr;
}

const BuiltInSpace* BuiltInSpaces::byName(const QString& name, bool engineNames) {
    for (const BuiltInSpace& space : cSpaces)
        if (names(space.name, name) || names(space.alias, name) ||
            (engineNames && (names(space.engineNames[0], name) || names(space.engineNames[1], name))))
            return &space;
    return nullptr;
}

const BuiltInSpace* BuiltInSpaces::byPrimaries(QColorSpace::Primaries primaries) {
    switch (primaries) {
    case QColorSpace::Primaries::SRgb:
        return byValue(BuiltInProfile::SRgb);
    case QColorSpace::Primaries::AdobeRgb:
        return byValue(BuiltInProfile::AdobeRgb1998);
    case QColorSpace::Primaries::DciP3D65:
        return byValue(BuiltInProfile::DisplayP3);
    case QColorSpace::Primaries::ProPhotoRgb:
        return byValue(BuiltInProfile::ProPhotoRgb);
    default:
        return nullptr;
    }
}

std::span<const BuiltInProfile> BuiltInSpaces::standardList() {
    return cStandardList;
}

std::span<const BuiltInProfile> BuiltInSpaces::displayGroupList() {
    return cDisplayGroupList;
}

QString BuiltInSpaces::name(const BuiltInSpace& space) {
    return QLatin1String(space.name);
}

QString BuiltInSpaces::resourcePath(const BuiltInSpace& space) {
    return space.resourceFile ? tCM_ColorResource::folder() + QLatin1String(space.resourceFile) : QString();
}

tCM_ColorProfileIF* BuiltInSpaces::createProfile(const BuiltInSpace& space) {
    if (space.factory)
        return space.factory();
    return CS::createProfile(resourcePath(space), false);
}
