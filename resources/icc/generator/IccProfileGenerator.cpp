// Writes the compiled-in ICC profiles from their published definitions, using LittleCMS.
//
// Usage: vd_icc_generator <output folder>
//
// Matrix/shaper display profiles are built from the primaries, white point and tone curve of each
// standard. Version 2 profiles follow the classic convention (media white point = the space's own
// white, colorants adapted to D50 with Bradford, no 'chad'); version 4 profiles carry a D50 media
// white point and the Bradford 'chad' matrix. The creation date is fixed, so that every build
// writes the same bytes.
//
// TelvaRGB is our own wide-gamut working space: the BT.2020 primaries with a D50 white and a pure
// power curve of 563/256 (the gamma 2.2 of the classic working spaces, exact in u8Fixed8).
//
// "P3DCI.icc" is the profile the application shows as "Display P3": DCI-P3 primaries with the D65
// white and the sRGB tone curve, the space of phone photos and HEIC files. "P3D65.icc" and
// "P3D60.icc" keep the cinema gamma 2.6.

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Primaries {
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
};

void put32(Bytes& b, std::uint32_t v) {
    b.push_back(v >> 24);
    b.push_back(v >> 16);
    b.push_back(v >> 8);
    b.push_back(v);
}

void putSig(Bytes& b, const char* s) {
    b.insert(b.end(), s, s + 4);
}

// textDescriptionType with an ASCII text only (L + 91 bytes).
Bytes descTag(const std::string& text) {
    Bytes b;
    putSig(b, "desc");
    put32(b, 0);
    put32(b, std::uint32_t(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    put32(b, 0);    // Unicode language code
    put32(b, 0);    // Unicode count
    b.push_back(0); // ScriptCode code
    b.push_back(0);
    b.push_back(0);           // ScriptCode count
    b.insert(b.end(), 67, 0); // ScriptCode text
    return b;
}

// multiLocalizedUnicodeType with one en-US record; optionally counting a terminating zero.
Bytes mlucTag(const std::string& ascii, bool countTerminator) {
    std::vector<std::uint16_t> units(ascii.begin(), ascii.end());
    if (countTerminator)
        units.push_back(0);
    Bytes b;
    putSig(b, "mluc");
    put32(b, 0);
    put32(b, 1);
    put32(b, 12);
    putSig(b, "enUS");
    put32(b, std::uint32_t(units.size() * 2));
    put32(b, 28);
    for (std::uint16_t u : units) {
        b.push_back(u >> 8);
        b.push_back(u & 0xff);
    }
    return b;
}

enum class DescKind { Desc, Mluc, MlucWithZero };

bool writeDescription(cmsHPROFILE h, const std::string& text, DescKind kind) {
    // Deleted first: LittleCMS 2.14 would otherwise free the raw block with the old tag's type handler.
    cmsWriteTag(h, cmsSigProfileDescriptionTag, nullptr);
    const Bytes tag = kind == DescKind::Desc ? descTag(text) : mlucTag(text, kind == DescKind::MlucWithZero);
    return cmsWriteRawTag(h, cmsSigProfileDescriptionTag, tag.data(), cmsUInt32Number(tag.size()));
}

bool writeCopyright(cmsHPROFILE h) {
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "No copyright, use freely");
    const bool ok = cmsWriteTag(h, cmsSigCopyrightTag, mlu);
    cmsMLUfree(mlu);
    return ok;
}

// The sRGB curve of IEC 61966-2-1.
cmsToneCurve* srgbCurve() {
    const cmsFloat64Number p[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, p);
}

// The sRGB curve as a 1024-entry table, for version 2 profiles (which have no parametric curves).
cmsToneCurve* srgbTable() {
    cmsToneCurve* para = srgbCurve();
    std::vector<cmsUInt16Number> t(1024);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = cmsEvalToneCurve16(para, cmsUInt16Number(std::lround(i * 65535.0 / 1023.0)));
    cmsFreeToneCurve(para);
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(t.size()), t.data());
}

cmsHPROFILE matrixShaper(const Primaries& p, cmsToneCurve* curve, double version) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE h = cmsCreateRGBProfile(&p.white, &p.rgb, curves);
    cmsFreeToneCurve(curve);
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, version);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsWriteTag(h, cmsSigDeviceMfgDescTag, nullptr);
    cmsWriteTag(h, cmsSigDeviceModelDescTag, nullptr);
    if (version < 4.0) {
        // Classic version 2 convention: the media white point is the space's own white.
        cmsCIEXYZ white;
        cmsxyY2XYZ(&white, &p.white);
        cmsWriteTag(h, cmsSigMediaWhitePointTag, &white);
        cmsWriteTag(h, cmsSigChromaticAdaptationTag, nullptr);
    }
    return h;
}

// A colour-space profile whose A2B0 and B2A0 map 16-bit encoded values onto themselves.
cmsHPROFILE identitySpace(cmsColorSpaceSignature space) {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.2);
    cmsSetDeviceClass(h, cmsSigColorSpaceClass);
    cmsSetColorSpace(h, space);
    cmsSetPCS(h, space);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    const cmsUInt16Number corners[] = {0,     0, 0, 0,     0, 65535, 0,     65535, 0, 0,     65535, 65535,
                                       65535, 0, 0, 65535, 0, 65535, 65535, 65535, 0, 65535, 65535, 65535};
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, corners));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(h, tag, lut);
        cmsPipelineFree(lut);
    }
    return h;
}

int sampleTransform(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, out, 1);
    return 1;
}

// sRGB with a Lab connection space: both directions sampled on a 33-point grid.
cmsHPROFILE srgbLabSpace() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHTRANSFORM fromLab = cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.2);
    cmsSetDeviceClass(h, cmsSigColorSpaceClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    const struct {
        cmsTagSignature tag;
        cmsHTRANSFORM xform;
    } directions[] = {{cmsSigAToB0Tag, toLab}, {cmsSigBToA0Tag, fromLab}};
    for (const auto& d : directions) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 33, 3, 3, nullptr);
        cmsStageSampleCLut16bit(clut, sampleTransform, d.xform, 0);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, clut);
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(h, d.tag, lut);
        cmsPipelineFree(lut);
    }
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(fromLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return h;
}

Bytes saveToMemory(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size) || size == 0)
        return {};
    Bytes b(size);
    if (!cmsSaveProfileToMem(h, b.data(), &size))
        return {};
    b.resize(size);
    return b;
}

// The profile's bytes with a fixed creation date and, for version 4, the profile ID.
Bytes finish(cmsHPROFILE h) {
    Bytes b = saveToMemory(h);
    cmsCloseProfile(h);
    if (b.size() < 128)
        return {};
    const std::uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        b[24 + 2 * i] = date[i] >> 8;
        b[25 + 2 * i] = date[i] & 0xff;
    }
    cmsHPROFILE again = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
    if (!again)
        return {};
    if (cmsGetEncodedICCversion(again) >= 0x04000000)
        cmsMD5computeID(again);
    Bytes out = saveToMemory(again);
    cmsCloseProfile(again);
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

struct Output {
    std::vector<std::string> files;
    Bytes bytes;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyY d50{0.3457, 0.3585, 1.0};
    const cmsCIExyY aces{0.32168, 0.33767, 1.0}; // ACES white, also the D60 of the P3 cinema variants
    const cmsCIExyY dci{0.314, 0.351, 1.0};
    const cmsCIExyYTRIPLE bt709{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    const cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    const cmsCIExyYTRIPLE wide{{0.7347, 0.2653, 1}, {0.1152, 0.8264, 1}, {0.1566, 0.0177, 1}};
    const cmsCIExyYTRIPLE romm{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
    const cmsCIExyYTRIPLE ap1{{0.713, 0.293, 1}, {0.165, 0.830, 1}, {0.128, 0.044, 1}};
    const cmsCIExyYTRIPLE ap0{{0.7347, 0.2653, 1}, {0.0, 1.0, 1}, {0.0001, -0.0770, 1}};
    const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const cmsCIExyYTRIPLE bt2020{{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
    const double gamma22 = 563.0 / 256.0;
    const double gamma18 = 461.0 / 256.0;

    struct Spec {
        std::vector<std::string> files;
        Primaries primaries;
        cmsToneCurve* (*curve)(double);
        double gamma;
        double version;
        const char* description;
        DescKind kind;
    };
    auto power = [](double g) { return cmsBuildGamma(nullptr, g); };
    auto srgbV2 = [](double) { return srgbTable(); };
    auto srgbV4 = [](double) { return srgbCurve(); };
    const Spec specs[] = {
        {{"sRGB_Profile.icc", "sRGB Profile.icc"}, {d65, bt709}, srgbV2, 0, 2.1, "sRGB IEC61966-2.1", DescKind::Desc},
        {{"AdobeRGB1998.icc"}, {d65, adobe}, power, gamma22, 2.1, "Adobe RGB (1998)", DescKind::Desc},
        {{"WideGamutRGB.icc"}, {d50, wide}, power, gamma22, 2.1, "Wide Gamut RGB", DescKind::Desc},
        {{"ProPhoto RGB.icc"}, {d50, romm}, power, gamma18, 2.1, "ProPhoto RGB", DescKind::Desc},
        {{"TelvaRGB.icc"}, {d50, bt2020}, power, gamma22, 2.1, "TelvaRGB", DescKind::Desc},
        {{"ACESCG Linear.icc"}, {aces, ap1}, power, 1.0, 4.0, "ACEScg Linear", DescKind::Desc},
        {{"ACEScg.icc"}, {aces, ap1}, power, 1.0, 4.3, "ACEScg", DescKind::Mluc},
        {{"ACES2065-1.icc"}, {aces, ap0}, power, 1.0, 4.3, "ACES2065-1", DescKind::Mluc},
        {{"P3D60.icc"}, {aces, p3}, power, 2.6, 4.3, "P3D60", DescKind::MlucWithZero},
        {{"P3D65.icc"}, {d65, p3}, power, 2.6, 4.3, "P3D65", DescKind::MlucWithZero},
        {{"P3DCI.icc"}, {d65, p3}, srgbV4, 0, 4.3, "Display P3", DescKind::MlucWithZero},
        {{"Rec709-Rec1886.icc"}, {d65, bt709}, power, 2.4, 4.3, "Rec. 709 (BT.1886)", DescKind::MlucWithZero},
        {{"Rec2020-Rec1886.icc"}, {d65, bt2020}, power, 2.4, 4.3, "Rec. 2020 (BT.1886)", DescKind::MlucWithZero},
    };
    (void)dci; // DCI white is not used by any compiled-in profile: "P3DCI.icc" holds Display P3.

    std::vector<Output> outputs;
    for (const Spec& s : specs) {
        cmsHPROFILE h = matrixShaper(s.primaries, s.curve(s.gamma), s.version);
        if (!h || !writeDescription(h, s.description, s.kind) || !writeCopyright(h))
            return 1;
        outputs.push_back({s.files, finish(h)});
    }

    struct Space {
        const char* file;
        cmsHPROFILE profile;
        const char* description;
        DescKind kind;
    };
    const Space spaces[] = {
        {"Generic Lab Profile.icc", identitySpace(cmsSigLabData), "Generic Lab Profile", DescKind::Desc},
        {"Generic XYZ Profile.icc", identitySpace(cmsSigXYZData), "Generic XYZ Profile", DescKind::Desc},
        {"sRGB_v4_ICC_preference.icc", srgbLabSpace(), "sRGB v4 ICC preference", DescKind::Mluc},
    };
    for (const Space& s : spaces) {
        if (!s.profile || !writeDescription(s.profile, s.description, s.kind) || !writeCopyright(s.profile))
            return 1;
        outputs.push_back({{s.file}, finish(s.profile)});
    }

    for (const Output& o : outputs) {
        if (o.bytes.empty())
            return 1;
        for (const std::string& f : o.files)
            if (!writeFile(folder + f, o.bytes)) {
                std::fprintf(stderr, "cannot write %s\n", (folder + f).c_str());
                return 1;
            }
    }
    return 0;
}
